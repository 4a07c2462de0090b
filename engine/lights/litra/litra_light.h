// A Logitech Litra light (Glow, Beam, Beam LX): tunable white, switched, dimmed and tinted by the
// user, driven by effects through transient brightness, its state read back from the device. It
// never talks to the device itself: changes go through its writer, device reads come from the
// provider and pass the light's read-back gate.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "engine/core/links/readback_gate.h"
#include "engine/core/model/light_interfaces.h"
#include "engine/lights/kit/light_base.h"
#include "engine/lights/kit/readback.h"
#include "engine/lights/litra/litra_light_writer.h"

namespace lumora::litra {

class LitraLight final : public lights::kit::LightBase,
                         public core::ITunableWhiteLight,
                         public core::IReadableLight,
                         public core::IPowerWriteConfirmation {
 public:
  struct Init {
    std::string id;
    std::string name;
    std::shared_ptr<LitraLightWriter> writer;  // owned by the provider's entry
    bool is_on = false;
    std::optional<std::string> serial;
    std::shared_ptr<core::ReadbackGate> gate;  // required: its clock is the provider's
    double minimum_kelvin = 2700;
    double maximum_kelvin = 6500;
    double brightness = 10;
    double kelvin = 5000;
  };

  // A null writer or gate is an argument error naming "writer" or "gate".
  explicit LitraLight(Init init);
  ~LitraLight() override;

  core::Task<void> SetIsOnAsync(bool on, core::CancellationToken token) override;
  core::Task<void> SetBrightnessAsync(double brightness, core::CancellationToken token) override;

  double Temperature() const override;
  core::KelvinRange TemperatureRange() const override { return {minimum_kelvin_, maximum_kelvin_}; }
  core::Task<void> SetTemperatureAsync(double kelvin, core::CancellationToken token) override;

  // Lights the device at the percent (switching it on when the light is off) without storing it;
  // completes when the writer is idle. Cancellation ends the wait, not the write.
  core::Task<void> SetTransientBrightnessAsync(double brightness,
                                               core::CancellationToken token) override;
  // Sends the stored power and brightness again; completes when the writer is idle.
  core::Task<void> EndTransientAsync(core::CancellationToken token) override;

  core::Task<bool> ConfirmPowerWriteAsync(bool on, core::CancellationToken token) override;

  // For the provider.
  core::ReadbackToken CaptureReadback() const { return readback_.Capture(); }
  // Takes each value only when the gate accepts it and the writer has nothing of it outstanding.
  void ApplyDeviceState(const core::ReadbackToken& token, std::optional<bool> on,
                        std::optional<double> brightness, std::optional<double> kelvin);

 private:

  const std::shared_ptr<LitraLightWriter> writer_;
  lights::kit::Readback readback_;
  double temperature_;  // under the light's lock
  const double minimum_kelvin_;
  const double maximum_kelvin_;
};

// Rounds to the nearest whole number, halves to even.
int RoundHalfEven(double value);

}  // namespace lumora::litra
