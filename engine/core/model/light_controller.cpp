/*
 * Drives one light through the facets its class implements and relays its changes as a single
 * State notification. An intent goes straight to a light that takes intents itself; for other
 * lights it is resolved against the capabilities and tones set at construction, and Write then
 * sends the results in a set order. Write also remembers the chosen tone, which Mode, State and
 * ReadShare report unless the light gives its own. That memory is an atomic index for a listed
 * tone, or text under mode_mu_ for another.
 */
#include "engine/core/model/light_controller.h"

#include <boost/core/demangle.hpp>
#include <string_view>
#include <typeinfo>

#include "engine/core/model/argument_error.h"
#include "engine/core/model/light_intent_resolver.h"

namespace lumora::core {
namespace {

constexpr char kStateProperty[] = "State";
constexpr char kNoShapeReason[] =
    "This light has no selectable shape, so the shape was not changed.";

// The result points into tones, or is null for no id or an unknown one. Write turns it into an
// index by subtraction, so it must pass tones_ itself and not a copy.
const ToneOption* FindTone(const std::vector<ToneOption>& tones,
                           const std::optional<std::string>& id) {
  if (!id) return nullptr;
  for (const ToneOption& tone : tones) {
    if (tone.Id == *id) return &tone;
  }
  return nullptr;
}

// A facet's value from the light's reading, else from the facet; the default without the facet.
template <class T, class Facet>
T FacetValue(const std::optional<T>& read, const Facet* facet, T (Facet::*get)() const) {
  if (facet == nullptr) return T{};
  return read ? *read : (facet->*get)();
}

}  // namespace

void LightController::Notifier::RaiseState(const std::shared_ptr<Notifier>& self) {
  if (!dispatcher) {
    changed.Raise(kStateProperty);
    return;
  }
  // The action keeps the notifier alive while a dispatcher still holds it.
  UiNotify::Raise(dispatcher, [self] { self->changed.Raise(kStateProperty); });
}

LightController::LightController(std::shared_ptr<ILight> light,
                                 std::optional<LightCapabilities> capability_overrides,
                                 UiDispatcher dispatcher, std::shared_ptr<LightUsage> usage)
    : light_(std::move(light)), usage_(std::move(usage)), notifier_(std::make_shared<Notifier>()) {
  if (!light_) throw ArgumentNullError("light");
  id_ = light_->Id();
  ILight* l = light_.get();
  // The facets are plain pointers into the light, valid because light_ holds it. One is null when
  // the light's class lacks the interface, so it has to be tested before use.
  white_ = dynamic_cast<ITunableWhiteLight*>(l);
  tint_ = dynamic_cast<ITintableWhiteLight*>(l);
  colour_ = dynamic_cast<IColourLight*>(l);
  rgbw_ = dynamic_cast<IRgbwLight*>(l);
  intent_ = dynamic_cast<IIntentLight*>(l);
  tone_ = dynamic_cast<IToneLight*>(l);
  screen_ = dynamic_cast<IScreenLight*>(l);
  reading_ = dynamic_cast<const ILightReading*>(l);
  if (intent_ != nullptr && capability_overrides) {
    throw ArgumentError("capabilityOverrides",
                        boost::core::demangle(typeid(*l).name()) +
                            " is an IIntentLight and declares its own capabilities; overrides "
                            "would contradict the hardware's own declaration.");
  }
  capabilities_ = capability_overrides ? std::move(*capability_overrides) : CapabilitiesOf(l);
  tones_ = capabilities_.Tones();
  // The first tone counts as current until a write picks another: a light with white and colour
  // starts at index 0, white.
  if (!tones_.empty()) remembered_tone_.store(0, std::memory_order_release);
  notifier_->dispatcher = std::move(dispatcher);
  // The handler captures the notifier and not the controller, so it touches no controller member
  // even if it is still running while the controller is destroyed.
  light_subscription_ =
      light_->PropertyChanged().Subscribe([n = notifier_](const std::string& property) {
        if (Relays(property)) n->RaiseState(n);
      });
}

LightController::~LightController() { Dispose(); }

// Only the relaying of the light's own changes ends here; a later Write can still raise State.
void LightController::Dispose() { light_subscription_.Reset(); }

bool LightController::Relays(const std::string& property) {
  namespace p = light_property;
  // Views, so that a name of another length is passed over without reading its characters.
  static constexpr std::string_view kRelayed[] = {p::kIsOn,
                                                  p::kBrightness,
                                                  p::kColour,
                                                  p::kAvailability,
                                                  p::kTemperature,
                                                  p::kHue,
                                                  p::kTint,
                                                  p::kRgbw,
                                                  p::kMode,
                                                  p::kSize,
                                                  p::kSelectedShapeKey,
                                                  p::kSelectedShape,
                                                  p::kIsHdrActive};
  // An empty name does not say which property changed, so it is relayed too.
  if (property.empty()) return true;
  for (const std::string_view name : kRelayed) {
    if (property == name) return true;
  }
  return false;
}

LightCapabilities LightController::CapabilitiesOf(const ILight* light) {
  if (light == nullptr) throw ArgumentNullError("light");
  if (const auto* intent = dynamic_cast<const IIntentLight*>(light)) return intent->Capabilities();
  return LightCapabilities::FromTraits(*light);
}

std::optional<std::string> LightController::Mode() const {
  std::optional<std::string> mode;
  if (const std::string* tone = ModeRef(mode)) return *tone;
  return mode;
}

// Returns a pointer to a listed tone's id, which spares the reader a copy of the text, or fills
// mode and returns null. The light's own mode comes first, then the remembered index, then the
// remembered text. The pointer leads into tones_, so it is valid only while the controller lives
// and tones_ is unchanged.
const std::string* LightController::ModeRef(std::optional<std::string>& mode) const {
  if (tone_ != nullptr) {
    if (auto own = tone_->Mode()) {
      mode = std::move(own);
      return nullptr;
    }
  }
  if (const int index = remembered_tone_.load(std::memory_order_acquire); index >= 0) {
    return &tones_[static_cast<std::size_t>(index)].Id;
  }
  std::lock_guard lock(mode_mu_);
  mode = remembered_mode_;
  return nullptr;
}

LightControlState LightController::State() const {
  const LightReading r = ReadLight(*light_, reading_);
  // Fields in declaration order: the mode is made in place, and a facet the reading left out is
  // asked after it, as the getters always were.
  LightControlState s{
      .IsOn = r.IsOn,
      .Brightness = r.Brightness,
      .Mode = Mode(),
      .TemperatureK = FacetValue(r.Temperature, white_, &ITunableWhiteLight::Temperature),
      .Colour = r.Colour,
      .Tint = FacetValue(r.Tint, tint_, &ITintableWhiteLight::Tint),
      .Rgbw = FacetValue(r.Rgbw, rgbw_, &IRgbwLight::Rgbw),
      .Availability = r.Availability,
  };
  if (screen_ != nullptr) {
    s.Shape = screen_->SelectedShapeKey();
    // The screen gives a fraction and the state a percentage: 0.25 becomes 25.
    s.Size = screen_->SizeFraction() * 100;
    s.HueDegrees = screen_->HueDegrees();
    s.IsHdrActive = screen_->IsHdrActive();
    s.SavedIsOn = screen_->SavedIsOn();
  }
  return s;
}

LightController::ShareReading LightController::ReadShare() const {
  const LightReading r = ReadLight(*light_, reading_);
  // In State()'s order: the mode, then the facets the reading left out.
  ShareReading s{.IsOn = r.IsOn,
                 .Availability = r.Availability,
                 .Brightness = r.Brightness,
                 .Colour = r.Colour};
  // A listed tone arrives as a pointer into the controller, so the reading must not outlive it.
  // When Tone is null, the mode is in s.Mode.
  s.Tone = ModeRef(s.Mode);
  s.TemperatureK = FacetValue(r.Temperature, white_, &ITunableWhiteLight::Temperature);
  s.Tint = FacetValue(r.Tint, tint_, &ITintableWhiteLight::Tint);
  s.Rgbw = FacetValue(r.Rgbw, rgbw_, &IRgbwLight::Rgbw);
  if (screen_ != nullptr) s.HueDegrees = screen_->HueDegrees();
  return s;
}

bool LightController::SetSavedPower(bool saved) {
  if (screen_ == nullptr) return false;
  screen_->SetSavedPower(saved);
  return true;
}

Task<ApplyResult> LightController::Apply(LightIntent intent, CancellationToken cancellation) {
  // Keeps the controller alive for the apply when it is shared (the group service's are).
  const auto self = weak_from_this().lock();
  if (intent_ != nullptr) co_return co_await intent_->ApplyAsync(std::move(intent), cancellation);
  std::vector<IntentAdjustment> adjustments = co_await Write(Resolve(intent), cancellation);
  // The state is read after the writes, so the result shows what the light reports then, not what
  // was asked for.
  co_return ApplyResult{State(), std::move(adjustments)};
}

// Returns the adjustments without reading the state back. This is a plain function, not a
// coroutine: the intent is copied or resolved before it returns, so the caller's reference need
// not last until the task ends.
Task<std::vector<IntentAdjustment>> LightController::ApplyForGroupAsync(
    const LightIntent& intent, CancellationToken cancellation) {
  if (intent_ != nullptr) return ApplyOwnIntent(intent, std::move(cancellation));
  return Write(Resolve(intent), std::move(cancellation));
}

Task<std::vector<IntentAdjustment>> LightController::ApplyOwnIntent(
    LightIntent intent, CancellationToken cancellation) {
  const auto self = weak_from_this().lock();
  co_return (co_await intent_->ApplyAsync(std::move(intent), cancellation)).Adjustments;
}

ResolvedIntent LightController::Resolve(const LightIntent& intent) const {
  // A brightness or power step reads no mode.
  ResolvedIntent resolved = LightIntentResolver::Resolve(
      intent, capabilities_, tones_,
      LightIntentResolver::ReadsCurrentMode(intent) ? Mode() : std::nullopt);
  // Write has no step for a shape, so a request for one is answered with an adjustment and the
  // other changes still go through.
  if (intent.Shape) resolved.Adjustments.push_back({"Shape", kNoShapeReason});
  return resolved;
}

Task<std::vector<IntentAdjustment>> LightController::Write(ResolvedIntent resolved,
                                                           CancellationToken cancellation) {
  // An unset power equals neither true nor false, so it writes nothing. On goes before the other
  // writes and off after them.
  if (resolved.Power == true) co_await light_->SetIsOnAsync(true, cancellation);

  // A resolved tone is always one of tones_.
  const ToneOption* tone = FindTone(tones_, resolved.Mode);
  bool tint_written = false;
  if (resolved.Tint && tint_ != nullptr && tone != nullptr &&
      tone->Control == ToneControl::Temperature) {
    // A tint goes first so that the temperature lands on the tinted white.
    co_await tint_->SetTintAsync(*resolved.Tint, cancellation);
    tint_written = true;
  }
  if (tone != nullptr) {
    switch (tone->Control) {
      case ToneControl::Temperature:
        if (white_ != nullptr) {
          // Without a new value the current one is written again, so choosing the tone alone still
          // sends a write. The Hue and Rgbw cases do the same.
          co_await white_->SetTemperatureAsync(
              resolved.TemperatureK.value_or(white_->Temperature()), cancellation);
        }
        break;
      case ToneControl::Hue:
        if (colour_ != nullptr) {
          co_await colour_->SetColourAsync(resolved.Colour.value_or(light_->Colour()),
                                           cancellation);
        }
        break;
      case ToneControl::Rgbw:
        if (rgbw_ != nullptr) {
          co_await rgbw_->SetRgbwAsync(resolved.Rgbw.value_or(rgbw_->Rgbw()), cancellation);
        }
        break;
    }
  }
  // Reached with a tint when no tone was found or the tone is not a temperature one; tint_written
  // keeps the tint from being sent twice.
  if (resolved.Tint && tint_ != nullptr && !tint_written) {
    co_await tint_->SetTintAsync(*resolved.Tint, cancellation);
  }
  if (resolved.Brightness) co_await light_->SetBrightnessAsync(*resolved.Brightness, cancellation);
  if (resolved.Power == false) co_await light_->SetIsOnAsync(false, cancellation);

  // The mode is remembered after the writes, so an exception from one of them leaves the old mode
  // in place.
  if (resolved.Mode) {
    bool changed = false;
    if (tone != nullptr) {
      // The pointer difference is the tone's position in tones_: the third entry gives 2. The
      // exchange returns the old index, and State is raised only when the id differs, so picking
      // white while white is remembered raises nothing here.
      const int was = remembered_tone_.exchange(static_cast<int>(tone - tones_.data()),
                                                std::memory_order_acq_rel);
      if (was >= 0) {
        changed = tones_[static_cast<std::size_t>(was)].Id != tone->Id;
      } else {
        std::lock_guard lock(mode_mu_);
        changed = remembered_mode_ != tone->Id;
      }
    } else {
      // The index drops to -1 while the lock is held, so ModeRef, on seeing it, waits at the same
      // lock until the new text is in place.
      std::lock_guard lock(mode_mu_);
      const int was = remembered_tone_.exchange(-1, std::memory_order_acq_rel);
      changed = *resolved.Mode !=
                (was >= 0 ? tones_[static_cast<std::size_t>(was)].Id : remembered_mode_);
      remembered_mode_ = *resolved.Mode;
    }
    if (changed) notifier_->RaiseState(notifier_);
  }
  co_return std::move(resolved.Adjustments);
}

}  // namespace lumora::core
