// A display as a light: the app draws a glow along its edges in the colour, brightness and size
// kept here and in its render service. No device stands behind it: it is always ready and every
// operation completes at once.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/model/i_screen_light.h"
#include "engine/core/model/light_interfaces.h"
#include "engine/core/settings/settings_service.h"
#include "engine/scenes/screen/shapes_service.h"
#include "engine/scenes/screen/virtual_light_service.h"

namespace lumora::scenes {

class ScreenLight final : public core::IIntentLight,
                          public core::ITunableWhiteLight,
                          public core::IColourLight,
                          public core::IScreenLight {
 public:
  static constexpr char kToneKey[] = "VirtualLight_Tone";
  static constexpr char kHueKey[] = "VirtualLight_Hue";
  static constexpr char kTemperatureKey[] = "VirtualLight_Temperature";
  static constexpr char kSavedShapeKey[] = "VirtualLight_SavedShapeKey";
  static constexpr double kMinKelvin = 1700;
  static constexpr double kMaxKelvin = 10000;

  // Argument-missing errors name "render", "settings" and "shapes". An empty id is "screen",
  // an empty name "Screen". Reads its tone, hue and temperature, renders once and follows the
  // render service from then on.
  ScreenLight(std::shared_ptr<VirtualLightService> render,
              std::shared_ptr<core::ISettingsService> settings,
              std::shared_ptr<IShapesService> shapes, std::string id, std::string name);
  ~ScreenLight() override;
  ScreenLight(const ScreenLight&) = delete;
  ScreenLight& operator=(const ScreenLight&) = delete;

  // ILight
  std::string Id() const override { return id_; }
  std::string Name() const override { return name_; }
  core::LightBrand Brand() const override { return core::LightBrand::Screen; }
  core::LightIcon Icon() const override { return core::LightIcon::Screen; }
  core::Connectivity Connectivity() const override { return core::Connectivity::OnScreen; }
  core::LightAvailability Availability() const override { return core::LightAvailability::Ready; }
  bool IsOn() const override { return render_->IsOn(); }
  double Brightness() const override { return render_->Brightness(); }
  util::Color Colour() const override { return render_->Colour(); }
  core::Task<void> SetIsOnAsync(bool on, core::CancellationToken cancellation) override;
  core::Task<void> SetBrightnessAsync(double brightness,
                                      core::CancellationToken cancellation) override;
  core::Event<std::string>& PropertyChanged() override { return changed_; }

  // IToneLight, IIntentLight
  std::optional<std::string> Mode() const override;
  core::LightCapabilities Capabilities() const override;
  core::Task<core::ApplyResult> ApplyAsync(core::LightIntent intent,
                                           core::CancellationToken cancellation) override;

  // ITunableWhiteLight, IColourLight
  double Temperature() const override;
  core::KelvinRange TemperatureRange() const override { return {kMinKelvin, kMaxKelvin}; }
  core::Task<void> SetTemperatureAsync(double kelvin,
                                       core::CancellationToken cancellation) override;
  core::Task<void> SetColourAsync(util::Color colour,
                                  core::CancellationToken cancellation) override;

  // IScreenLight
  double HueDegrees() const override { return Hue(); }
  double SizeFraction() const override { return render_->Size(); }
  bool IsHdrActive() const override { return render_->UseHDR(); }
  std::optional<std::string> SelectedShapeKey() const override;
  bool SavedIsOn() const override { return render_->SavedIsOn(); }
  void SetSavedPower(bool saved) override { render_->SetSavedPower(saved); }

  core::Tone Tone() const;
  void SetTone(core::Tone tone);
  double Hue() const;
  void SetHue(double hue);
  // Held to 0 to 100.
  void SetSize(double size);
  // False (the key kept as pending while no shapes are known) when no shape has the key.
  bool TrySetShape(const std::string& key);
  std::optional<std::string> PendingShapeKey() const;
  core::LightControlState State() const;
  const std::shared_ptr<VirtualLightService>& Render() const { return render_; }
  // Stops following the render service.
  void Dispose();

 private:
  void SetTemperature(double kelvin);
  void Repaint();
  void OnRenderChanged(const std::string& property);

  const std::shared_ptr<VirtualLightService> render_;
  const std::shared_ptr<core::ISettingsService> settings_;
  const std::shared_ptr<IShapesService> shapes_service_;
  const std::string id_;
  const std::string name_;

  mutable std::mutex mu_;  // guards the values below; never held while calling out
  core::Tone tone_ = core::Tone::White;
  double hue_ = 0;
  double temperature_ = 5850;
  std::vector<ScreenShape> shapes_;
  std::optional<std::string> pending_shape_;

  core::Event<std::string> changed_;
  core::Subscription render_subscription_;
};

}  // namespace lumora::scenes
