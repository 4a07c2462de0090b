// What the engine sees of one Godox fixture: the state last asked for, saved in the light's
// settings and handed to its writer, with the capability interfaces its catalogue row allows. A
// Godox light never reports back, so what it shows is what was last requested. Setters may come
// from any thread: the members sit behind one small lock and events are raised after it.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "engine/core/model/light_interfaces.h"
#include "engine/core/settings/settings_service.h"
#include "engine/lights/godox/godox_light_writer.h"
#include "engine/lights/kit/hue_saturation.h"
#include "engine/lights/kit/saved_white_light.h"

namespace lumora::godox {

// Which output mode a colour-capable light was last in, across runs.
class GodoxModeStore : public lights::kit::SavedMode {
 public:
  using SavedMode::SavedMode;
  static std::string KeyFor(std::string_view light_id);
  // The default for an absent or unreadable value.
  GodoxMode Load(GodoxMode default_mode) const;
  void Save(GodoxMode mode);
};

struct GodoxLightArgs {
  std::string id;
  std::string name;
  std::shared_ptr<GodoxLightWriter> writer;  // not owned: the mesh view disposes it
  bool is_on = false;
  core::LightAvailability availability = core::LightAvailability::Unavailable;
  std::optional<std::string> serial;
  std::shared_ptr<core::ISettingsService> settings;  // none: nothing is saved
  double brightness = 0;
  // White classes only.
  double min_kelvin = 2800;
  double max_kelvin = 6500;
  double temperature = 5600;
  double tint = 0;
  std::shared_ptr<GodoxModeStore> mode_store;
};

class GodoxFixtureLight : public lights::kit::SavedFixture<GodoxLightWriter> {
 public:
  // A missing writer is an argument error naming "writer".
  explicit GodoxFixtureLight(GodoxLightArgs args);

  core::Task<void> SetIsOnAsync(bool on, core::CancellationToken token) override;
  core::Task<void> SetBrightnessAsync(double brightness, core::CancellationToken token) override;
  core::Task<void> SetTransientBrightnessAsync(double brightness,
                                               core::CancellationToken token) override;
  core::Task<void> EndTransientAsync(core::CancellationToken token) override;

  // The provider's side, before the light is published (no events).
  void SetInitialColour(util::Color colour);
};

class GodoxDaylightLight final : public GodoxFixtureLight {
 public:
  using GodoxFixtureLight::GodoxFixtureLight;
};

class GodoxLight : public lights::kit::SavedWhiteLight<GodoxFixtureLight> {
 public:
  // A range whose minimum exceeds its maximum is an argument error.
  explicit GodoxLight(GodoxLightArgs args);

 protected:
  void KeepTone(const char* tone) override;
  void RequestTint(double tint) override { writer_->RequestTint(tint); }

  const std::shared_ptr<GodoxModeStore> mode_store_;
};

using GodoxTintableLight = lights::kit::SavedTintLight<GodoxLight>;

class GodoxColourLight : public GodoxLight, public virtual core::IColourLight {
 public:
  using GodoxLight::GodoxLight;
  core::Task<void> SetColourAsync(util::Color colour, core::CancellationToken token) override {
    SetColourCore(colour);
    co_return;
  }
  // Hue 0..360 (360 standing for 0) and saturation 0..100, halves to even.
  static std::pair<int, int> ToHueSaturation(util::Color colour) {
    return lights::kit::HueSaturationPercent(colour);
  }
  // The provider's side, before the light is published (no events).
  void SetInitialRgbw(core::RgbwLevels levels);

 protected:
  core::RgbwLevels RgbwValue() const;
  void SetRgbwCore(core::RgbwLevels levels);

 private:
  core::RgbwLevels rgbw_;
};

using GodoxTintableColourLight = lights::kit::SavedTintLight<GodoxColourLight>;

// A colour light with its RGBW levels settable too.
template <class Colour>
class GodoxMixer final : public Colour, public virtual core::IRgbwLight {
 public:
  using Colour::Colour;
  core::RgbwLevels Rgbw() const override { return this->RgbwValue(); }
  core::Task<void> SetRgbwAsync(core::RgbwLevels levels, core::CancellationToken) override {
    this->SetRgbwCore(levels);
    co_return;
  }
};

using GodoxMixerLight = GodoxMixer<GodoxColourLight>;
using GodoxTintableMixerLight = GodoxMixer<GodoxTintableColourLight>;

}  // namespace lumora::godox
