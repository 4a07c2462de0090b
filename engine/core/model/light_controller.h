// The controller of one real light: fixes its capabilities once, reports a fresh state on every
// read, relays the light's changes as one "State" change, and applies intents by resolving them
// and writing the light in a fixed order (power on, tone, tint, brightness, power off).
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/model/i_light.h"
#include "engine/core/model/i_light_controller.h"
#include "engine/core/model/i_screen_light.h"
#include "engine/core/model/light_interfaces.h"
#include "engine/core/model/light_reading.h"
#include "engine/core/model/ui_notify.h"

namespace lumora::core {

class LightUsage;

class LightController final : public ILightController,
                              public std::enable_shared_from_this<LightController> {
 public:
  // A null light is an argument error naming "light"; overrides for a light that declares its own
  // capabilities (IIntentLight) are an argument error naming "capabilityOverrides".
  explicit LightController(std::shared_ptr<ILight> light,
                           std::optional<LightCapabilities> capability_overrides = std::nullopt,
                           UiDispatcher dispatcher = {}, std::shared_ptr<LightUsage> usage = {});
  ~LightController() override;
  LightController(const LightController&) = delete;
  LightController& operator=(const LightController&) = delete;

  std::string Id() const override { return id_; }
  // The id itself, for a caller that keeps the controller alive and needs no copy.
  const std::string& IdRef() const { return id_; }
  std::string Name() const override { return light_->Name(); }
  LightCapabilities Capabilities() const override { return capabilities_; }
  LightControlState State() const override;
  // Takes no lock: overlapping applies interleave their writes, and each driver keeps the newest
  // value per quantity. A failing write fails the apply; earlier writes stay made.
  Task<ApplyResult> ApplyAsync(LightIntent intent, CancellationToken cancellation) override {
    return Apply(std::move(intent), std::move(cancellation));
  }
  // The same apply for a group, which reads its members' states itself: answers only the
  // adjustments, and no state is read. Resolves the intent at the call, so the caller awaits the
  // task at once; the intent need not outlive the call. The caller keeps the controller alive
  // until the task ends (a group holds its member list), so a member's write counts no owner.
  Task<std::vector<IntentAdjustment>> ApplyForGroupAsync(const LightIntent& intent,
                                                         CancellationToken cancellation);
  Event<std::string>& PropertyChanged() override { return notifier_->changed; }

  // The light's own tone when it reports one, else the tone last applied through here.
  std::optional<std::string> Mode() const;
  // The same mode as a reference to one of the light's tones when it is one (alive as long as the
  // controller), so that a reader compares it without copying; else null, with the mode in `mode`.
  const std::string* ModeRef(std::optional<std::string>& mode) const;

  // What a group derives its state from: State()'s values read the same way, without the shape,
  // size, HDR and saved power, and with the mode as ModeRef gives it.
  struct ShareReading {
    bool IsOn = false;
    LightAvailability Availability = LightAvailability::Unavailable;
    double Brightness = 0;
    double TemperatureK = 0;
    double Tint = 0;
    util::Color Colour{};
    std::optional<double> HueDegrees{};
    RgbwLevels Rgbw{};
    const std::string* Tone = nullptr;  // the mode when it is one of the light's tones
    std::optional<std::string> Mode{};  // else the mode
  };
  ShareReading ReadShare() const;
  // For the on-screen light: stores the saved power and answers true; false for any other light.
  bool SetSavedPower(bool saved);
  // Stops relaying the light's changes.
  void Dispose();

  const std::shared_ptr<ILight>& Light() const { return light_; }
  // Carried for the user actions, which record usage with it; may be null.
  const std::shared_ptr<LightUsage>& Usage() const { return usage_; }

  // The light's own capabilities when it declares them, else those of its interfaces.
  static LightCapabilities CapabilitiesOf(const ILight* light);

 private:
  // On a line of its own: a relay reads the event and whether a dispatcher was given.
  struct alignas(64) Notifier {
    Event<std::string> changed;
    UiDispatcher dispatcher;
    void RaiseState(const std::shared_ptr<Notifier>& self);
  };

  static bool Relays(const std::string& property);
  Task<ApplyResult> Apply(LightIntent intent, CancellationToken cancellation);
  // The adjustments of a light that applies intents itself.
  Task<std::vector<IntentAdjustment>> ApplyOwnIntent(LightIntent intent,
                                                     CancellationToken cancellation);
  // The intent resolved against this light, with every adjustment the apply answers.
  ResolvedIntent Resolve(const LightIntent& intent) const;
  // Writes a resolved intent in the fixed order and answers its adjustments. Holds only the
  // resolved values across its awaits, so that its frame stays small enough for Asio to recycle;
  // the caller keeps the controller alive.
  Task<std::vector<IntentAdjustment>> Write(ResolvedIntent resolved,
                                            CancellationToken cancellation);

  // What a group's reading of the state (ReadShare, ModeRef) and a write read come first, side
  // by side, so that a member read after a write touches a line or two of its controller.
  std::shared_ptr<ILight> light_;
  const ILightReading* reading_ = nullptr;
  IIntentLight* intent_ = nullptr;
  IToneLight* tone_ = nullptr;
  ITunableWhiteLight* white_ = nullptr;
  ITintableWhiteLight* tint_ = nullptr;
  IRgbwLight* rgbw_ = nullptr;
  IScreenLight* screen_ = nullptr;
  // The remembered mode is one of tones_ (a resolved tone always is), read without a lock as its
  // index; below zero it is remembered_mode_ under mode_mu_, empty for a light without tones.
  std::atomic<int> remembered_tone_{-1};
  std::vector<ToneOption> tones_;  // capabilities_.Tones(), fixed with them
  IColourLight* colour_ = nullptr;
  // A capture reads the usage and the id together.
  std::shared_ptr<LightUsage> usage_;
  std::string id_;  // a light's id never changes; read once so that lookups call no light
  LightCapabilities capabilities_;
  std::shared_ptr<Notifier> notifier_;
  mutable std::mutex mode_mu_;
  std::string remembered_mode_;
  Subscription light_subscription_;
};

}  // namespace lumora::core
