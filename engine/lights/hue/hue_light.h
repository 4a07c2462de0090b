// The lights of a paired Hue bridge, one class per feature set: dimmable only, white ambiance
// (tunable white), colour, and full colour (both, with a white or colour tone). A light never
// talks to the bridge itself: every set changes its state at once and hands the values to its
// writer; the bridge's reports come from its connection and pass the read-back gate.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "engine/base/runtime/clock.h"
#include "engine/core/links/readback_gate.h"
#include "engine/core/model/light_interfaces.h"
#include "engine/lights/hue/hue_light_spec.h"
#include "engine/lights/hue/hue_light_writer.h"
#include "engine/lights/kit/hub_light.h"
#include "engine/lights/kit/light_base.h"

namespace lumora::hue {

class HueLight : public lights::kit::HubLight<HueLightSpec, HueLightWriter>,
                 public core::IReadableLight,
                 public core::IPowerWriteConfirmation,
                 public core::IHueLight {
 public:
  // The class that the features in `spec` choose. The writer is the light's own; the gate may be
  // none (a new one on the clock, which must outlive the light).
  static std::shared_ptr<HueLight> Create(HueLightSpec spec, std::shared_ptr<HueLightWriter> writer,
                                          std::shared_ptr<core::ReadbackGate> gate,
                                          core::IClock& clock);
  ~HueLight() override;

  core::Task<void> SetIsOnAsync(bool on, core::CancellationToken token) override;
  core::Task<void> SetBrightnessAsync(double percent, core::CancellationToken token) override;
  core::Task<void> SetTransientBrightnessAsync(double percent,
                                               core::CancellationToken token) override;
  core::Task<void> EndTransientAsync(core::CancellationToken token) override;
  core::Task<bool> ConfirmPowerWriteAsync(bool on, core::CancellationToken token) override;

  core::KelvinRange TemperatureRange() const;
  // "colour" in colour mode, else "white".
  std::string ModeText() const;

  // For the connection.
  void ApplyReport(const core::ReadbackToken& token, const HueLightResource& report);

  // Use Create, which picks the class.
  HueLight(HueLightSpec spec, std::shared_ptr<HueLightWriter> writer,
           std::shared_ptr<core::ReadbackGate> gate, core::IClock& clock);

 protected:
  void SetTemperatureCore(double kelvin);
  void SetColourCore(util::Color colour);

 private:
  std::optional<double> Level(double percent) const;
  int Mirek(double kelvin) const;
  std::optional<int> ToneMirekLocked() const;
  XyPoint Xy(util::Color colour) const;
  std::optional<XyPoint> ToneXyLocked() const;

  // Under the light's lock.
  bool colour_mode_ = false;
};

class HueFullColourLight final : public lights::kit::ColourOf<lights::kit::WhiteOf<HueLight>>,
                                 public core::IToneLight {
 public:
  using ColourOf::ColourOf;
  std::optional<std::string> Mode() const override { return ModeText(); }
};

using HueLightClasses = lights::kit::FeatureClasses<HueLight, HueFullColourLight>;
using HueDimmableLight = HueLightClasses::Dimmable;
using HueAmbianceLight = HueLightClasses::White;
using HueColourLight = HueLightClasses::Colour;

}  // namespace lumora::hue
