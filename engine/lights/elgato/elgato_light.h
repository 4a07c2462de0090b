// Every Elgato light, over the network or USB: a tunable-white light whose state is read back
// from the device. It never talks to the device itself: changes go through its writer, device
// reports come from its provider and pass the light's read-back gate.
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "engine/base/runtime/clock.h"
#include "engine/core/links/readback_gate.h"
#include "engine/core/model/light_interfaces.h"
#include "engine/lights/elgato/elgato_light_writer.h"
#include "engine/lights/elgato/key_light_temperature.h"
#include "engine/lights/kit/readback_white_light.h"

namespace lumora::elgato {

class ElgatoLight final
    : public lights::kit::ReadbackWhiteLight<ElgatoLightWriter,
                                             lights::kit::TransientWait::kReturns>,
      public core::ILightSignalStrength {
 public:
  struct Init {
    std::string id;
    std::string name;
    std::shared_ptr<ElgatoLightWriter> writer;  // owned by the provider
    bool is_on = false;
    std::optional<std::string> serial;
    std::shared_ptr<core::ReadbackGate> gate;  // none: a new gate with default settings
    std::optional<core::LightSignalStrength> signal;
    double minimum_kelvin = KeyLightTemperature::kMinimumKelvin;
    double maximum_kelvin = KeyLightTemperature::kMaximumKelvin;
    double brightness = 0;
    double temperature = 5000;
  };

  // The clock (signal age, read-back settling) must outlive the light.
  ElgatoLight(Init init, core::IClock& clock);
  ~ElgatoLight() override;

  core::Task<void> SetBrightnessAsync(double brightness, core::CancellationToken token) override;

  // The Wi-Fi reading taken when the light was added, while it is a plausible value (-127 to
  // -1 dBm) and at most five minutes old.
  std::optional<core::LightSignalStrength> SignalStrength() const override;

  // For the provider.
  void ApplyDeviceState(const core::ReadbackToken& token, std::optional<bool> on,
                        std::optional<double> brightness, std::optional<double> kelvin);
  // The power limit the light reported; none when it reported none.
  void SetMaximumBrightness(std::optional<int> maximum);
  bool PowerLimitRead() const { return power_limit_read_.load(); }
  bool PowerLimitPresent() const { return power_limit_present_.load(); }
  double MaximumBrightness() const;
  // For tests that must know the writes asked for so far have ended: completes once nothing is
  // pending or in flight.
  core::Task<void> WaitForWritesAsync() { return writer_->WaitForIdleAsync(); }

 private:
  core::IClock& clock_;
  std::atomic<bool> power_limit_read_{false};
  std::atomic<bool> power_limit_present_{false};
  const std::optional<core::LightSignalStrength> signal_;
};

}  // namespace lumora::elgato
