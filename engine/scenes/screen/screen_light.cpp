/*
 * Turns light intents and single setter calls into state on a render service, which keeps power,
 * brightness, size, shape and the painted colour. The light itself keeps tone, hue and temperature
 * under one mutex, and Repaint derives the painted colour from them and the current renderer.
 * ApplyAsync resolves an intent against the capabilities and the present mode, runs the same
 * setters in a fixed order, and returns the state it ended in with a note for what came out
 * differently. Changes made on the render service come back through OnRenderChanged, which passes
 * them on to the light's own listeners.
 */
#include "engine/scenes/screen/screen_light.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <utility>

#include "engine/core/model/argument_error.h"
#include "engine/core/model/light_intent_resolver.h"
#include "engine/core/model/number_text.h"
#include "engine/core/model/tone_option.h"
#include "engine/util/hue.h"
#include "engine/util/hue_colour.h"
#include "engine/util/temperature.h"

namespace lumora::scenes {
namespace {

constexpr char kToneColour[] = "colour";
constexpr char kToneWhite[] = "white";

std::string Hex(util::Color c) { return fmt::format("#{:02X}{:02X}{:02X}", c.R, c.G, c.B); }

// NaN never equals itself, so without the second half setting NaN over NaN would count as a change
// and store and announce it again.
bool SameNumber(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

// Runs inside the constructor's initialiser list, so a missing part throws before the constructor
// body uses it. Members are initialised in declaration order, so with several parts missing the
// error names "render" first, then "settings", then "shapes".
template <class T>
std::shared_ptr<T> Required(std::shared_ptr<T> value, const char* name) {
  if (!value) throw core::ArgumentNullError(name);
  return value;
}

}  // namespace

ScreenLight::ScreenLight(std::shared_ptr<VirtualLightService> render,
                         std::shared_ptr<core::ISettingsService> settings,
                         std::shared_ptr<IShapesService> shapes, std::string id, std::string name)
    : render_(Required(std::move(render), "render")),
      settings_(Required(std::move(settings), "settings")),
      shapes_service_(Required(std::move(shapes), "shapes")),
      id_(id.empty() ? "screen" : std::move(id)),
      name_(name.empty() ? "Screen" : std::move(name)) {
  // A number other than the one for Colour reads as White, and so does a missing value, through
  // the default 0.
  tone_ = settings_->Get(kToneKey, 0) == static_cast<int>(core::Tone::Colour) ? core::Tone::Colour
                                                                              : core::Tone::White;
  hue_ = settings_->Get(kHueKey, 0.0);
  temperature_ = settings_->Get(kTemperatureKey, 5850.0);
  shapes_ = shapes_service_->Shapes();
  // Painting comes before the subscription, so this first colour does not return through
  // OnRenderChanged.
  Repaint();
  // The callback holds a bare this, so the subscription must end before the object does; the
  // destructor sees to that through Dispose.
  render_subscription_ = render_->PropertyChanged().Subscribe(
      [this](const std::string& property) { OnRenderChanged(property); });
}

ScreenLight::~ScreenLight() { Dispose(); }

void ScreenLight::Dispose() { render_subscription_.Reset(); }

// Translates the render service's property names into the light's own; names not listed here are
// dropped.
void ScreenLight::OnRenderChanged(const std::string& property) {
  namespace p = core::light_property;
  if (property == "Renderer") {
    // The ultra-bright renderer has its own gradients, so the colour must be derived again before
    // it is announced. If the repaint changes the colour, listeners hear of it twice: once through
    // the "Colour" branch and once from the line below.
    Repaint();
    changed_.Raise(p::kColour);
  } else if (property == "IsOn") {
    changed_.Raise(p::kIsOn);
  } else if (property == "Size") {
    changed_.Raise(p::kSize);
  } else if (property == "Shape") {
    changed_.Raise(p::kSelectedShape);
  } else if (property == "Colour") {
    changed_.Raise(p::kColour);
  } else if (property == "UseHDR") {
    changed_.Raise(p::kIsHdrActive);
  } else if (property == "Brightness") {
    changed_.Raise(p::kBrightness);
  }
}

core::Task<void> ScreenLight::SetIsOnAsync(bool on, core::CancellationToken) {
  // Nothing is raised here: listeners learn of the change when the render service reports "IsOn"
  // to OnRenderChanged. Brightness takes the same path.
  render_->SetIsOn(on);
  co_return;
}

core::Task<void> ScreenLight::SetBrightnessAsync(double brightness, core::CancellationToken) {
  render_->SetBrightness(brightness);
  co_return;
}

std::optional<std::string> ScreenLight::Mode() const {
  // Tone() takes mu_, which is not recursive, so this must not be called with the mutex held.
  return Tone() == core::Tone::Colour ? kToneColour : kToneWhite;
}

core::LightCapabilities ScreenLight::Capabilities() const {
  core::LightCapabilities c;
  c.HasDiscretePower = true;
  c.HasWhite = true;
  c.HasColour = true;
  c.ColourAccurate = true;
  // These are the limits SetTemperature clamps to, so what the resolver is told and what the
  // setter accepts stay in step.
  c.MinTemperatureK = kMinKelvin;
  c.MaxTemperatureK = kMaxKelvin;
  c.HasReadback = true;
  c.HasShape = true;
  c.ReportsEmittedColour = true;
  c.HasBandedBrightness = true;
  return c;
}

core::Tone ScreenLight::Tone() const {
  std::lock_guard lock(mu_);
  return tone_;
}

void ScreenLight::SetTone(core::Tone tone) {
  {
    std::lock_guard lock(mu_);
    // Setting the present tone again ends here: no store, no repaint, no events.
    if (tone_ == tone) return;
    tone_ = tone;
  }
  settings_->Set(kToneKey, static_cast<std::int32_t>(tone));
  // Repaint locks mu_ itself, so the block above must have ended or this would deadlock.
  Repaint();
  namespace p = core::light_property;
  changed_.Raise(p::kMode);
  changed_.Raise("Tone");
  changed_.Raise(p::kColour);
}

double ScreenLight::Hue() const {
  std::lock_guard lock(mu_);
  return hue_;
}

void ScreenLight::SetHue(double hue) {
  core::Tone tone;
  {
    std::lock_guard lock(mu_);
    if (SameNumber(hue_, hue)) return;
    hue_ = hue;
    // Copied under the same lock that stores the hue, so the decision to paint belongs to this
    // change and not to a later one.
    tone = tone_;
  }
  changed_.Raise(core::light_property::kHue);
  settings_->Set(kHueKey, hue);
  // In white the hue is stored and announced but not painted; a later switch to Colour paints it
  // through SetTone.
  if (tone == core::Tone::Colour) {
    Repaint();
    changed_.Raise(core::light_property::kColour);
  }
}

double ScreenLight::Temperature() const {
  std::lock_guard lock(mu_);
  return temperature_;
}

void ScreenLight::SetTemperature(double kelvin) {
  // Clamping precedes the comparison, so asking for 1200 while the light is at 1700 is no change
  // and raises nothing.
  if (!std::isnan(kelvin)) kelvin = std::clamp(kelvin, kMinKelvin, kMaxKelvin);
  core::Tone tone;
  {
    std::lock_guard lock(mu_);
    if (SameNumber(temperature_, kelvin)) return;
    temperature_ = kelvin;
    tone = tone_;
  }
  changed_.Raise(core::light_property::kTemperature);
  settings_->Set(kTemperatureKey, kelvin);
  if (tone == core::Tone::White) {
    Repaint();
    changed_.Raise(core::light_property::kColour);
  }
}

core::Task<void> ScreenLight::SetTemperatureAsync(double kelvin, core::CancellationToken) {
  SetTemperature(kelvin);
  co_return;
}

core::Task<void> ScreenLight::SetColourAsync(util::Color colour, core::CancellationToken) {
  // Only the hue is kept: the light shows it on its own gradient.
  SetTone(core::Tone::Colour);
  // If the tone has just changed, SetTone has already painted with the old hue; this paints again
  // only when the new hue differs. Pure blue, for example, gives hue 240.
  SetHue(util::HueColour::FromColour(colour));
  co_return;
}

void ScreenLight::SetSize(double size) {
  if (std::isnan(size)) return;
  // Callers speak in percent and the render service in fractions: 150 is held to 100 and passed as
  // 1.0. State multiplies by 100 to get back.
  render_->SetSize(std::clamp(size, 0.0, 100.0) / 100.0);
}

bool ScreenLight::TrySetShape(const std::string& key) {
  const auto same = [&key](const ScreenShape& shape) {
    // The lengths must be compared first, because std::equal reads as many characters from the
    // shape's key as the caller's key has. The casts are needed since tolower is undefined for
    // negative char values.
    return shape.Key.size() == key.size() &&
           std::equal(key.begin(), key.end(), shape.Key.begin(), [](char a, char b) {
             return std::tolower(static_cast<unsigned char>(a)) ==
                    std::tolower(static_cast<unsigned char>(b));
           });
  };
  std::optional<ScreenShape> found;
  {
    std::lock_guard lock(mu_);
    const auto it = std::find_if(shapes_.begin(), shapes_.end(), same);
    if (it == shapes_.end()) {
      // The key is kept only while the list is empty. An unknown key tried against a filled list
      // leaves an earlier pending key as it was.
      if (shapes_.empty()) pending_shape_ = key;
      return false;
    }
    pending_shape_.reset();
    // Copied out so that the render service can be called after the lock is released.
    found = *it;
  }
  render_->SetShape(found);
  // Stores the spelling of the shape that matched, not the caller's, which may differ in case.
  settings_->Set(kSavedShapeKey, std::string_view(found->Key));
  return true;
}

std::optional<std::string> ScreenLight::PendingShapeKey() const {
  std::lock_guard lock(mu_);
  return pending_shape_;
}

std::optional<std::string> ScreenLight::SelectedShapeKey() const {
  if (auto shape = render_->Shape()) return shape->Key;
  return std::nullopt;
}

// Takes one consistent copy of tone, hue and temperature, then calls out without the lock. Callers
// must not hold mu_.
void ScreenLight::Repaint() {
  core::Tone tone;
  double hue = 0;
  double kelvin = 0;
  {
    std::lock_guard lock(mu_);
    tone = tone_;
    hue = hue_;
    kelvin = temperature_;
  }
  const bool ultra = render_->Renderer() == Renderer::UltraBright;
  util::Color colour;
  if (tone == core::Tone::White) {
    colour = ultra ? util::Temperature::GetUltrabrightColorFromTemperature(kelvin)
                   : util::Temperature::GetColorFromTemperature(kelvin);
  } else {
    colour = ultra ? util::Hue::GetUltrabrightColorFromHue(hue) : util::Hue::GetColorFromHue(hue);
  }
  render_->SetColour(colour);
}

core::Task<core::ApplyResult> ScreenLight::ApplyAsync(core::LightIntent intent,
                                                      core::CancellationToken) {
  const core::ResolvedIntent resolved =
      core::LightIntentResolver::Resolve(intent, Capabilities(), Mode());
  // Starts from the resolver's own adjustments; those found below are added after them, in the
  // order of the steps.
  std::vector<core::IntentAdjustment> adjustments = resolved.Adjustments;
  // On first and off last, so that an intent that switches off still stores its values.
  if (resolved.Power == true) render_->SetIsOn(true);
  if (resolved.Mode) {
    const core::Tone tone = core::ToneIds::ToTone(resolved.Mode);
    SetTone(tone);
    // A value for the other tone is passed over: a temperature counts only in white, a colour only
    // in colour.
    if (tone == core::Tone::White && resolved.TemperatureK) {
      SetTemperature(*resolved.TemperatureK);
    } else if (tone == core::Tone::Colour && resolved.Colour) {
      SetHue(util::HueColour::FromColour(*resolved.Colour));
      // Read back after the tone and hue are set, so the note names the colour really shown. The
      // gradient's colour for hue 0 differs from #FF0000, so asking for that red adds a note.
      const util::Color painted = render_->Colour();
      if (painted != *resolved.Colour) {
        adjustments.push_back(
            {"Colour",
             "The on-screen light paints colour through its own designer gradient rather than "
             "the spectral colour, so it is showing " +
                 Hex(painted) + " where " + Hex(*resolved.Colour) + " was requested."});
      }
    }
  }
  if (resolved.Brightness) render_->SetBrightness(*resolved.Brightness);
  if (intent.Shape && !TrySetShape(*intent.Shape)) {
    // TrySetShape only says no; whether the list is empty decides which of the two explanations
    // the caller gets.
    bool any_shape = false;
    {
      std::lock_guard lock(mu_);
      any_shape = !shapes_.empty();
    }
    adjustments.push_back(
        {"Shape", any_shape ? "This light has no shape '" + *intent.Shape +
                                  "', so the shape was not changed."
                            : std::string("The shape catalogue is still loading, so the shape "
                                          "will be applied when it arrives.")});
  }
  if (intent.Size) {
    const double size = *intent.Size;
    if (!std::isnan(size) && (size < 0 || size > 100)) {
      // Used for the message only, since SetSize clamps again. A size of exactly 0 or 100 adds no
      // note, while -20 reports a clamp to 0.
      const double held = std::clamp(size, 0.0, 100.0);
      adjustments.push_back({"Size", "clamped " + core::FormatDecimals(size, 2) + " → " +
                                         core::FormatDecimals(held, 2) + " (size is 0–100)"});
    }
    SetSize(size);
  }
  if (resolved.Power == false) render_->SetIsOn(false);
  // State is read after the steps above, so the result carries what the light holds now and not
  // what was asked.
  co_return core::ApplyResult{State(), std::move(adjustments)};
}

// Joins the render service's values with the light's own. Hue and temperature are both filled in
// whatever the tone, so Mode tells which of them is being shown.
core::LightControlState ScreenLight::State() const {
  core::LightControlState s;
  s.IsOn = render_->IsOn();
  s.Brightness = render_->Brightness();
  s.Mode = Mode();
  s.TemperatureK = Temperature();
  s.Colour = render_->Colour();
  s.Tint = 0;
  s.Rgbw = {};
  s.Availability = core::LightAvailability::Ready;
  s.Shape = SelectedShapeKey();
  s.Size = render_->Size() * 100;
  s.HueDegrees = Hue();
  s.IsHdrActive = render_->UseHDR();
  s.SavedIsOn = render_->SavedIsOn();
  return s;
}

}  // namespace lumora::scenes
