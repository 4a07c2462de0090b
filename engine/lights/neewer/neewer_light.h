// What the engine sees of one Neewer Bluetooth LE light: the state last asked for, saved in the
// light's settings and handed to the light's writer, with the capability interfaces its model
// has. Setters (any thread) and the device's power reports (the bridge's thread) both touch the
// members, so they sit behind one small lock; events are raised after it.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "engine/core/links/readback_gate.h"
#include "engine/core/model/light_interfaces.h"
#include "engine/core/settings/settings_service.h"
#include "engine/lights/kit/hue_saturation.h"
#include "engine/lights/kit/saved_white_light.h"
#include "engine/lights/neewer/neewer_light_writer.h"

namespace lumora::neewer {

// Whether a colour-capable light was last in colour or in white mode, across runs.
class NeewerModeStore : public lights::kit::SavedMode {
 public:
  NeewerModeStore(std::shared_ptr<core::ISettingsService> settings, std::string_view light_id)
      : SavedMode(std::move(settings), KeyFor(light_id)) {}
  static std::string KeyFor(std::string_view light_id);
  bool LoadIsColour() const;
  void SaveColour();
  void SaveWhite();
};

struct NeewerLightArgs {
  std::string id;
  std::string name;
  std::shared_ptr<NeewerLightWriter> writer;  // not owned: the provider disposes it
  bool is_on = false;
  core::LightAvailability availability = core::LightAvailability::Unavailable;
  std::optional<std::string> serial;
  std::shared_ptr<core::ISettingsService> settings;  // none: nothing is saved
  double brightness = 0;
  std::shared_ptr<core::ReadbackGate> gate;
  // White classes only.
  double min_kelvin = 3200;
  double max_kelvin = 5600;
  double temperature = 5600;
  double tint = 0;
  std::shared_ptr<NeewerModeStore> mode_store;
  // Colour classes only.
  util::Color colour{255, 255, 255, 255};
};

class NeewerFixtureLight : public lights::kit::SavedFixture<NeewerLightWriter> {
 public:
  // A missing writer or gate is an argument error.
  explicit NeewerFixtureLight(NeewerLightArgs args);

  core::Task<void> SetIsOnAsync(bool on, core::CancellationToken token) override;
  core::Task<void> SetBrightnessAsync(double brightness, core::CancellationToken token) override;
  core::Task<void> SetTransientBrightnessAsync(double brightness,
                                               core::CancellationToken token) override;
  core::Task<void> EndTransientAsync(core::CancellationToken token) override;

  // The provider's side.
  // A power state the device reported; false when the gate refuses it. Nothing is sent.
  bool ApplyDevicePower(bool on, const core::ReadbackToken& token);
  core::ReadbackGate& Gate() const { return *gate_; }

  // The hue (0..360) and saturation (0..100) a colour asks for.
  static std::pair<int, int> HueSaturationOf(util::Color colour) {
    return lights::kit::HueSaturationPercent(colour);
  }

 protected:
  const std::shared_ptr<core::ReadbackGate> gate_;
};

// A fixed 5600 K light.
class NeewerDaylightLight final : public NeewerFixtureLight {
 public:
  using NeewerFixtureLight::NeewerFixtureLight;
};

class NeewerLight : public lights::kit::SavedWhiteLight<NeewerFixtureLight> {
 public:
  explicit NeewerLight(NeewerLightArgs args);

 protected:
  void KeepTone(const char* tone) override;
  void RequestTint(double tint) override;

 private:
  const std::shared_ptr<NeewerModeStore> mode_store_;
};

using NeewerTintableLight = lights::kit::SavedTintLight<NeewerLight>;

class NeewerColourLight : public NeewerLight, public virtual core::IColourLight {
 public:
  using NeewerLight::NeewerLight;
  core::Task<void> SetColourAsync(util::Color colour, core::CancellationToken token) override;
};

using NeewerTintableColourLight = lights::kit::SavedTintLight<NeewerColourLight>;

}  // namespace lumora::neewer
