// A Logitech Litra light (Glow, Beam, Beam LX): tunable white, switched, dimmed and tinted by the
// user, driven by effects through transient brightness, its state read back from the device. It
// never talks to the device itself: changes go through its writer, device reads come from the
// provider and pass the light's read-back gate.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "engine/core/links/readback_gate.h"
#include "engine/core/model/light_interfaces.h"
#include "engine/lights/kit/readback_white_light.h"
#include "engine/lights/litra/litra_light_writer.h"

namespace lumora::litra {

class LitraLight final
    : public lights::kit::ReadbackWhiteLight<LitraLightWriter,
                                             lights::kit::TransientWait::kThrows> {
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

  core::Task<void> SetBrightnessAsync(double brightness, core::CancellationToken token) override;

  // For the provider. Takes each value only when the gate accepts it and the writer has nothing
  // of it outstanding.
  void ApplyDeviceState(const core::ReadbackToken& token, std::optional<bool> on,
                        std::optional<double> brightness, std::optional<double> kelvin);
};

using lights::kit::RoundHalfEven;

}  // namespace lumora::litra
