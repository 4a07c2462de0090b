/*
 * Keeps a requested light state in three places in step: the saved settings, the writer that sends
 * it on, and the listeners. The lasting setters save first, then queue the request on the writer,
 * and raise their change events last. Transient brightness goes to the writer alone. The output
 * mode is kept separately through the mode store, using one table for both its stored names and
 * the tones shown.
 */
#include "engine/lights/godox/godox_light.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <stdexcept>

#include "engine/base/text/ascii_case.h"
#include "engine/core/model/argument_error.h"

namespace lumora::godox {
namespace {

namespace prop = core::light_property;

// Equal bounds pass, so a fixture with a single temperature is valid: 5600 to 5600 is accepted,
// 6500 to 2800 throws.
core::KelvinRange CheckedRange(double min, double max) {
  if (min > max) {
    throw core::ArgumentError("max", "The temperature range's minimum exceeds its maximum.");
  }
  return {min, max};
}

// By GodoxMode: its stored name and the tone a light in it shows.
constexpr struct {
  // A row's position is its GodoxMode value. Load, Save and the tone lookup all index by it, so
  // rows must stay in the enum's order.
  std::string_view name;
  const char* tone;
} kModes[] = {
    {"Cct", lights::kit::kWhiteTone}, {"Hsi", lights::kit::kColourTone}, {"Rgbw", "rgbw"}};

}  // namespace

std::string GodoxModeStore::KeyFor(std::string_view light_id) {
  return "light." + std::string(light_id) + ".godox.mode";
}

GodoxMode GodoxModeStore::Load(GodoxMode default_mode) const {
  const std::string text = Text();
  if (text.empty()) return default_mode;
  // Accepts a name in any ASCII case or the row number as text: "hsi" and "1" both give the mode
  // of row 1.
  for (int m = 0; m < static_cast<int>(std::size(kModes)); ++m) {
    if (text::EqualsIgnoreAsciiCase(text, kModes[m].name) || text == std::to_string(m)) {
      return static_cast<GodoxMode>(m);
    }
  }
  return default_mode;
}

void GodoxModeStore::Save(GodoxMode mode) { SetText(kModes[static_cast<int>(mode)].name); }

GodoxFixtureLight::GodoxFixtureLight(GodoxLightArgs args)
    : SavedFixture(
          {.id = args.id,
           .name = std::move(args.name),
           .brand = core::LightBrand::Godox,
           .connectivity = core::Connectivity::Bluetooth,
           .serial = std::move(args.serial),
           // The Godox provider forgets a light on request and resets its node.
           .user_removable = true},
          {.is_on = args.is_on, .brightness = args.brightness, .availability = args.availability},
          args) {}

void GodoxFixtureLight::SetInitialColour(util::Color colour) {
  std::lock_guard lock(mu_);
  colour_ = colour;
}

core::Task<void> GodoxFixtureLight::SetIsOnAsync(bool on, core::CancellationToken) {
  const Changes raise = SavePower(on);
  writer_->RequestOnOff(on);
  Raise(raise);
  co_return;
}

core::Task<void> GodoxFixtureLight::SetBrightnessAsync(double brightness, core::CancellationToken) {
  // Clamped once up front so that the saved and the sent value agree: 130 is stored and requested
  // as 100.
  const double value = std::clamp(brightness, 0.0, 100.0);
  const Changes raise = SaveBrightness(value);
  writer_->RequestBrightness(value);
  Raise(raise);
  co_return;
}

core::Task<void> GodoxFixtureLight::SetTransientBrightnessAsync(double brightness,
                                                                core::CancellationToken token) {
  // Nothing is saved or raised here, so the stored brightness survives a transient run.
  writer_->RequestTransientBrightness(brightness);
  co_await writer_->WaitForIdleAsync(token);
}

core::Task<void> GodoxFixtureLight::EndTransientAsync(core::CancellationToken token) {
  writer_->EndTransient();
  co_await writer_->WaitForIdleAsync(token);
}

GodoxLight::GodoxLight(GodoxLightArgs args)
    : SavedWhiteLight(
          args, [](const GodoxLightArgs& a) { return CheckedRange(a.min_kelvin, a.max_kelvin); },
          [](const GodoxFixtureLight& l) {
            return std::string(kModes[static_cast<int>(l.Writer().Mode())].tone);
          }),
      mode_store_(args.mode_store) {}

void GodoxLight::KeepTone(const char* tone) {
  if (!mode_store_) return;
  // Tones other than the colour tone are stored as Cct. Rgbw never passes through here, because
  // SetRgbwCore saves it itself.
  mode_store_->Save(std::string_view(tone) == lights::kit::kColourTone ? GodoxMode::Hsi
                                                                       : GodoxMode::Cct);
}

void GodoxColourLight::SetInitialRgbw(core::RgbwLevels levels) {
  std::lock_guard lock(mu_);
  rgbw_ = levels;
}

core::RgbwLevels GodoxColourLight::RgbwValue() const {
  std::lock_guard lock(mu_);
  return rgbw_;
}

void GodoxColourLight::SetRgbwCore(core::RgbwLevels levels) {
  const core::RgbwLevels l = levels.Clamped();
  Changes raise;
  const bool changed = Update(rgbw_, l, prop::kRgbw, raise);
  // Unchanged levels are not written to the settings again, but the mode and the writer request
  // below still go out, since the light may have been in another mode.
  if (changed && settings_) settings_->SaveRgbw(l);
  if (mode_store_) mode_store_->Save(GodoxMode::Rgbw);
  writer_->RequestRgbw(l.Red, l.Green, l.Blue, l.White);
  SetTone("rgbw", raise);
  Raise(raise);
}

}  // namespace lumora::godox
