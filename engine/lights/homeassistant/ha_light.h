// One Home Assistant light entity as a light of the engine. Set operations store the value at
// once and hand it to the light's writer; reports from the server pass the light's read-back
// gate so that a report taken before the newest write cannot undo it. The class follows the
// entity's spec: dimmable, tunable white, colour, or both.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "engine/core/links/readback_gate.h"
#include "engine/core/model/light_interfaces.h"
#include "engine/lights/homeassistant/ha_light_spec.h"
#include "engine/lights/homeassistant/ha_light_writer.h"
#include "engine/lights/kit/hub_light.h"
#include "engine/lights/kit/light_base.h"

namespace lumora::homeassistant {

class HaLight : public lights::kit::HubLight<HaLightSpec, HaLightWriter>,
                public virtual core::IReadableLight {
 public:
  // The light class for the entity's features; the writer and gate are the connection's.
  static std::shared_ptr<HaLight> Create(HaLightSpec spec, std::shared_ptr<HaLightWriter> writer,
                                         std::shared_ptr<core::ReadbackGate> gate);
  ~HaLight() override;

  core::Task<void> SetIsOnAsync(bool on, core::CancellationToken token) override;
  core::Task<void> SetBrightnessAsync(double brightness, core::CancellationToken token) override;
  core::Task<void> SetTransientBrightnessAsync(double brightness,
                                               core::CancellationToken token) override;
  core::Task<void> EndTransientAsync(core::CancellationToken token) override;

  core::KelvinRange TemperatureRange() const;

  // For the connection.
  void ApplyReport(const core::ReadbackToken& token, const HaLightState& state);

  // (255, 255, 255) for black; otherwise scaled so the brightest channel is 255.
  static HaRgb ToRgb(util::Color colour);

  // Use Create: it picks the class.
  HaLight(HaLightSpec spec, std::shared_ptr<HaLightWriter> writer,
          std::shared_ptr<core::ReadbackGate> gate);

 protected:
  void SetTemperatureCore(double kelvin);
  void SetColourCore(util::Color colour);

 private:
  // The tone to send again with a power-on; none when there is none or it is not a number.
  void ResendTone(std::optional<int>& kelvin, std::optional<HaRgb>& colour) const;

  // Under the light's lock.
  std::optional<std::string> colour_mode_;
  bool colour_active_;
};

using HaLightClasses = lights::kit::FeatureClasses<HaLight>;
using HaDimmableLight = HaLightClasses::Dimmable;
using HaTunableLight = HaLightClasses::White;
using HaColourLight = HaLightClasses::Colour;

}  // namespace lumora::homeassistant
