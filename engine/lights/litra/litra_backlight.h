// The coloured backlight of a Litra Beam LX, shown as a light of its own beside the main light:
// switched, dimmed, coloured, driven by effects, asked whether a power change arrived. It keeps
// what the user set and forwards each change to its writer; only its brightness is read back.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "engine/core/links/readback_gate.h"
#include "engine/core/model/light_interfaces.h"
#include "engine/core/model/light_settings.h"
#include "engine/lights/kit/light_base.h"
#include "engine/lights/kit/readback.h"
#include "engine/lights/litra/litra_backlight_writer.h"

namespace lumora::litra {

class LitraBacklight final : public lights::kit::LightBase,
                             public core::IColourLight,
                             public core::IPowerWriteConfirmation {
 public:
  struct Init {
    std::string id;
    std::string name;
    std::shared_ptr<LitraBacklightWriter> writer;  // owned by the provider's entry
    bool is_on = false;
    util::Color colour{255, 255, 255, 255};
    std::optional<std::string> serial;
    std::optional<core::LightSettings> settings;  // none: power and colour are not kept
    double brightness = 10;
    std::shared_ptr<core::ReadbackGate> gate;  // required: its clock is the provider's
  };

  // A null writer or gate is an argument error naming "writer" or "gate".
  explicit LitraBacklight(Init init);
  ~LitraBacklight() override;

  core::Task<bool> ConfirmPowerWriteAsync(bool on, core::CancellationToken token) override;
  core::Task<void> SetIsOnAsync(bool on, core::CancellationToken token) override;
  core::Task<void> SetBrightnessAsync(double brightness, core::CancellationToken token) override;
  core::Task<void> SetColourAsync(util::Color colour, core::CancellationToken token) override;
  core::Task<void> SetTransientBrightnessAsync(double brightness,
                                               core::CancellationToken token) override;
  core::Task<void> EndTransientAsync(core::CancellationToken token) override;

  // For the provider.
  core::ReadbackToken CaptureReadback() const { return readback_.Capture(); }
  void ApplyDeviceState(const core::ReadbackToken& token, std::optional<double> brightness);

 private:
  static constexpr util::Color kBlack{255, 0, 0, 0};

  const std::shared_ptr<LitraBacklightWriter> writer_;
  lights::kit::Readback readback_;
  std::optional<core::LightSettings> settings_;
};

}  // namespace lumora::litra
