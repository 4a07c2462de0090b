// What the engine sees of one Key Light Chroma: a white group and a colour group shown as one
// light with three tones. Every operation becomes requests on the light's connection; the light
// keeps the values it reports and never reads the light back. One lock guards the values and
// orders the requests, so the newest operation wins; events and the connection's wake-ups go out
// after it is released.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/base/runtime/clock.h"
#include "engine/core/model/light_interfaces.h"
#include "engine/lights/kit/light_base.h"
#include "engine/lights/razer/razer_connection.h"

namespace lumora::razer {

class RazerLight final : public lights::kit::LightBase,
                         public virtual core::ITunableWhiteLight,
                         public virtual core::IIntentLight,
                         public virtual core::IColourLight {
 public:
  using Dispatcher = std::function<void(std::function<void()>)>;
  static constexpr core::Duration kDefaultSettle = std::chrono::milliseconds(400);
  static constexpr core::Duration kWakeFlushLimit = std::chrono::seconds(2);
  static constexpr core::Duration kWakeDrainLimit = std::chrono::milliseconds(1500);
  static constexpr char kWhite[] = "white";
  static constexpr char kColour[] = "colour";
  static constexpr char kPastel[] = "pastel";

  // The connection is the provider's; the dispatcher runs availability announcements.
  RazerLight(std::string id, std::string name, std::shared_ptr<RazerConnection> connection,
             Dispatcher dispatcher, core::IClock& clock, bool is_on = false,
             std::optional<std::string> serial = std::nullopt, double brightness = 10,
             double temperature = 5000, core::Duration settle = kDefaultSettle);
  ~RazerLight() override;

  // (white percent, colour percent) for a tone at a brightness.
  static std::pair<int, int> ChannelsFor(std::string_view tone, double brightness);
  static const core::LightCapabilities& SharedCapabilities();

  double Temperature() const override;
  core::KelvinRange TemperatureRange() const override;
  std::optional<std::string> Mode() const override;
  core::LightCapabilities Capabilities() const override { return SharedCapabilities(); }

  core::Task<core::ApplyResult> ApplyAsync(core::LightIntent intent,
                                           core::CancellationToken token) override;
  core::Task<void> SetIsOnAsync(bool on, core::CancellationToken token) override;
  core::Task<void> SetBrightnessAsync(double brightness, core::CancellationToken token) override;
  core::Task<void> SetTransientBrightnessAsync(double brightness,
                                               core::CancellationToken token) override;
  core::Task<void> EndTransientAsync(core::CancellationToken token) override;
  core::Task<void> SetTemperatureAsync(double kelvin, core::CancellationToken token) override;
  core::Task<void> SetColourAsync(util::Color colour, core::CancellationToken token) override;

 private:
  // The connection's state, not a stored one.
  std::optional<core::LightAvailability> LinkAvailability() const override {
    return connection_->State();
  }

  // Under the lock: what to raise and whether the connection was given requests.
  struct Pass {
    std::vector<std::string> raise;
    bool requested = false;
  };
  // A wake sequence to run after the lock, or none.
  struct Wake {
    std::uint64_t generation = 0;
    int level = 0;
  };

  void Finish(Pass& pass);
  void StoreBrightnessLocked(double value, Pass& pass);
  void ApplyBrightnessLocked(double x, Pass& pass);
  void TurnOffLocked(Pass& pass);
  void StoreTemperatureLocked(double kelvin, Pass& pass);
  double StoreColourLocked(const std::string& tone, util::Color colour, Pass& pass);
  std::optional<Wake> ApplyOrWakeLocked(bool wake, double x, Pass& pass);
  core::Task<void> WakeIntoColourAsync(Wake wake, core::CancellationToken token);
  core::Task<void> WaitIdleAtMost(core::Duration limit, core::CancellationToken token);
  core::Task<void> ApplyColourCoreAsync(std::string tone, util::Color colour,
                                        core::CancellationToken token);
  void ApplyTemperatureLocked(double kelvin, Pass& pass);

  const std::shared_ptr<RazerConnection> connection_;
  const Dispatcher dispatcher_;
  core::IClock& clock_;
  const core::Duration settle_;
  core::Subscription state_changed_;

  // Under the light's lock.
  double last_lit_;
  double temperature_;
  std::string mode_ = kWhite;
  std::uint64_t generation_ = 0;
};

}  // namespace lumora::razer
