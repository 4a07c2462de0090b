// The coloured backlight of a Litra Beam LX, shown as a light of its own beside the main light:
// switched, dimmed, coloured, driven by effects, asked whether a power change arrived. It keeps
// what the user set and forwards each change to its writer; only its brightness is read back.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "engine/core/links/readback_gate.h"
#include "engine/core/model/light_interfaces.h"
#include "engine/core/model/light_settings.h"
#include "engine/lights/kit/readback.h"
#include "engine/lights/litra/litra_backlight_writer.h"

namespace lumora::litra {

class LitraBacklight final : public core::IColourLight,
                             public core::ITransientOutputLight,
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

  void SetModel(std::optional<std::string> model) { model_ = std::move(model); }
  void SetIcon(core::LightIcon icon) { icon_ = icon; }
  void SetConnectivity(core::Connectivity connectivity) { connectivity_ = connectivity; }

  core::Event<std::string>& PropertyChanged() override { return property_changed_; }
  std::string Id() const override { return id_; }
  std::string Name() const override { return name_; }
  std::optional<std::string> Serial() const override { return serial_; }
  core::LightBrand Brand() const override { return core::LightBrand::Litra; }
  std::optional<std::string> Model() const override { return model_; }
  core::LightIcon Icon() const override { return icon_; }
  core::Connectivity Connectivity() const override { return connectivity_; }
  core::LightAvailability Availability() const override { return core::LightAvailability::Ready; }
  bool IsOn() const override;
  double Brightness() const override;
  util::Color Colour() const override;
  core::Task<bool> ConfirmPowerWriteAsync(bool on, core::CancellationToken token) override;
  core::Task<void> SetIsOnAsync(bool on, core::CancellationToken token) override;
  core::Task<void> SetBrightnessAsync(double brightness, core::CancellationToken token) override;
  core::Task<void> SetColourAsync(util::Color colour, core::CancellationToken token) override;
  core::Task<void> SetTransientBrightnessAsync(double brightness,
                                               core::CancellationToken token) override;
  bool ReportsFrameDelivery() const override { return true; }
  core::Task<void> EndTransientAsync(core::CancellationToken token) override;

  // For the provider.
  core::ReadbackToken CaptureReadback() const { return readback_.Capture(); }
  void ApplyDeviceState(const core::ReadbackToken& token, std::optional<double> brightness);

 private:
  static constexpr util::Color kBlack{255, 0, 0, 0};

  const std::shared_ptr<LitraBacklightWriter> writer_;
  lights::kit::Readback readback_;
  std::optional<core::LightSettings> settings_;
  mutable std::mutex mu_;
  const std::string id_;
  const std::string name_;
  const std::optional<std::string> serial_;
  std::optional<std::string> model_;
  core::LightIcon icon_ = core::LightIcon::Default;
  core::Connectivity connectivity_ = core::Connectivity::Usb;
  bool is_on_;
  double brightness_;
  util::Color colour_;
  core::Event<std::string> property_changed_;
};

}  // namespace lumora::litra
