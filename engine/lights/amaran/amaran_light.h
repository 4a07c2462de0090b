// What the engine sees of one amaran lamp: the state last asked for, handed to the lamp's
// connection, and the lamp's status replies taken back unless a recent write of the same
// quantity makes them stale. Four classes by what the product offers: fixed white, tunable white,
// and colour with green/magenta tint. One lock guards the state; the connection is called and
// property changes are raised after it is released.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/runtime/clock.h"
#include "engine/core/links/readback_gate.h"
#include "engine/core/model/i_light.h"
#include "engine/core/model/light_interfaces.h"
#include "engine/core/model/light_settings.h"
#include "engine/lights/amaran/i_amaran_light_connection.h"
#include "engine/lights/kit/light_base.h"

namespace lumora::amaran {

using Dispatcher = std::function<void(std::function<void()>)>;

struct AmaranLightArgs {
  std::string id;
  std::string name;
  std::shared_ptr<IAmaranLightConnection> connection;  // not owned: the provider disposes it
  // Runs read-backs and availability changes; the engine's runs them at once.
  Dispatcher dispatcher;
  core::IClock* clock = nullptr;  // times the wait at the end of an effect; must outlive the light
  bool is_on = false;
  bool user_removable = false;
  std::shared_ptr<core::ReadbackGate> gate;  // none: a new one on `clock`
  double brightness = 10;
};

inline constexpr char kWhiteTone[] = "white";
inline constexpr char kColourTone[] = "colour";

class AmaranFixtureLight : public lights::kit::LightBase,
                           public virtual core::IIntentLight,
                           public virtual core::IReadableLight,
                           public core::IPowerWriteConfirmation {
 public:
  // A missing connection or clock is an argument error.
  explicit AmaranFixtureLight(AmaranLightArgs args);
  ~AmaranFixtureLight() override;

  core::Task<void> SetIsOnAsync(bool on, core::CancellationToken token) override;
  core::Task<void> SetBrightnessAsync(double percent, core::CancellationToken token) override;

  std::optional<std::string> Mode() const override { return std::string(); }
  core::LightCapabilities Capabilities() const override;
  core::Task<core::ApplyResult> ApplyAsync(core::LightIntent intent,
                                           core::CancellationToken token) override;

  core::Task<void> SetTransientBrightnessAsync(double percent,
                                               core::CancellationToken token) override;
  core::Task<void> EndTransientAsync(core::CancellationToken token) override;
  core::Task<bool> ConfirmPowerWriteAsync(bool on, core::CancellationToken token) override;

  // Percent to tenths of a percent, halves to even.
  static int ToIntensity(double percent);
  static std::pair<int, int> ToHueSaturation(util::Color colour);

 protected:
  // The connection's state, not a stored one.
  std::optional<core::LightAvailability> LinkAvailability() const override {
    return connection_->State();
  }

  // Work the connection gets once the lock is released, in order.
  using Sends = std::vector<std::function<void()>>;

  template <class Action>
  void UpdateLook(Action action);

  void StorePowerLocked(bool on, Changes& changed);
  void StoreBrightnessLocked(double percent, Changes& changed);
  virtual bool IsDaylight() const { return true; }
  virtual std::optional<Frame> ApplyToneLocked(const core::ResolvedIntent&, int, Changes&) {
    return std::nullopt;
  }
  virtual void ApplyModeStateLocked(const TelinkStatus&, Changes&) {}
  virtual void FillStateLocked(core::LightControlState&) const {}
  virtual std::optional<std::string> ToneLocked() const { return std::string(); }

  const std::shared_ptr<IAmaranLightConnection> connection_;
  const std::shared_ptr<core::ReadbackGate> gate_;

 private:
  void ApplyState(const TelinkStatus& status, const core::ReadbackToken& token);

  const Dispatcher dispatcher_;
  core::IClock& clock_;
  std::atomic<bool> transient_active_{false};
  mutable std::once_flag capabilities_once_;
  mutable core::LightCapabilities capabilities_;
  std::vector<core::Subscription> subscriptions_;
};

// A fixed-white lamp.
class AmaranDaylightLight final : public AmaranFixtureLight {
 public:
  using AmaranFixtureLight::AmaranFixtureLight;
};

class AmaranLight : public AmaranFixtureLight, public virtual core::ITunableWhiteLight {
 public:
  // `settings` none: nothing is saved.
  AmaranLight(AmaranLightArgs args, double min_kelvin, double max_kelvin, double temperature,
              std::optional<core::LightSettings> settings);

  std::optional<std::string> Mode() const override;
  double Temperature() const override;
  core::KelvinRange TemperatureRange() const override { return {min_kelvin_, max_kelvin_}; }
  core::Task<void> SetTemperatureAsync(double kelvin, core::CancellationToken token) override;

 protected:
  bool IsDaylight() const override { return false; }
  std::optional<Frame> ApplyToneLocked(const core::ResolvedIntent& resolved, int intensity,
                                       Changes& changed) override;
  void ApplyModeStateLocked(const TelinkStatus& status, Changes& changed) override;
  void FillStateLocked(core::LightControlState& state) const override;
  std::optional<std::string> ToneLocked() const override { return mode_; }
  virtual int TintOffsetLocked() const { return 0; }

  void StoreTemperatureLocked(double kelvin, Changes& changed);
  void SelectTemperatureLocked(double kelvin, Changes& changed);
  // Records the write and returns the CCT frame of the current state.
  Frame TemperatureFrameLocked(int intensity);
  // The same, handed to the connection as a CCT request once the lock is released.
  void SendTemperatureLocked(Sends& sends);
  void SetToneLocked(const char* tone, Changes& changed);

  std::optional<core::LightSettings> settings_;
  std::string mode_ = kWhiteTone;

 private:
  const double min_kelvin_;
  const double max_kelvin_;
  double temperature_;
};

class AmaranColourLight final : public AmaranLight,
                                public virtual core::IColourLight,
                                public virtual core::ITintableWhiteLight {
 public:
  AmaranColourLight(AmaranLightArgs args, double min_kelvin, double max_kelvin, double temperature,
                    double tint, std::optional<core::LightSettings> settings);

  double Tint() const override;
  core::Task<void> SetTintAsync(double tint, core::CancellationToken token) override;
  core::Task<void> SetColourAsync(util::Color colour, core::CancellationToken token) override;

  // -(tint / 10), halves to even.
  static int GreenMagentaOffset(double tint);

 protected:
  std::optional<Frame> ApplyToneLocked(const core::ResolvedIntent& resolved, int intensity,
                                       Changes& changed) override;
  void ApplyModeStateLocked(const TelinkStatus& status, Changes& changed) override;
  void FillStateLocked(core::LightControlState& state) const override;
  int TintOffsetLocked() const override { return GreenMagentaOffset(tint_); }

 private:
  std::pair<int, int> SelectColourLocked(util::Color colour, Changes& changed);
  void StoreTintLocked(double tint, Changes& changed);

  double tint_;
};

}  // namespace lumora::amaran
