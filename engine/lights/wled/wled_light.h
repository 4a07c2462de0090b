// One WLED device in the light list. The class is chosen by the device's LED channels; all
// behaviour lives in WledLight, the subclasses only expose more of it. Changes go through the
// light's writer; the device's own state comes from the provider's polls through the light's
// read-back gate, so a stale reading never undoes a change just made.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "engine/base/runtime/clock.h"
#include "engine/core/links/readback_gate.h"
#include "engine/core/model/light_interfaces.h"
#include "engine/lights/kit/light_base.h"
#include "engine/lights/kit/readback.h"
#include "engine/lights/wled/wled_light_writer.h"
#include "engine/lights/wled/wled_records.h"
#include "engine/lights/wled/wled_wire.h"

namespace lumora::wled {

class WledLight : public lights::kit::LightBase, public core::IReadableLight {
 public:
  struct Init {
    std::string id;
    std::string name;
    std::shared_ptr<WledLightWriter> writer;  // owned by the provider
    WledChannels channels;
    bool is_on = false;
    std::optional<std::string> serial;
    std::shared_ptr<core::ReadbackGate> gate;  // none: a gate with default settings
    double brightness = 10;
  };

  // The class the channels call for. The clock (the default gate) must outlive the light.
  static std::shared_ptr<WledLight> Create(Init init, core::IClock& clock);
  // Use Create, which picks the class.
  WledLight(Init init, core::IClock& clock);
  ~WledLight() override;

  core::Task<void> SetIsOnAsync(bool on, core::CancellationToken token) override;
  core::Task<void> SetBrightnessAsync(double percent, core::CancellationToken token) override;
  core::Task<void> SetTransientBrightnessAsync(double percent,
                                               core::CancellationToken token) override;
  core::Task<void> EndTransientAsync(core::CancellationToken token) override;

  const WledChannels& Channels() const { return channels_; }
  core::RgbwLevels RgbwValue() const;
  double TemperatureValue() const;

  // For the provider.
  core::ReadbackToken CaptureReadback() const { return readback_.Capture(); }
  void ApplyDeviceState(const core::ReadbackToken& token, const WledState& state);
  void ResetReadback();
  // For tests: completes once nothing is pending or in flight in the writer.
  core::Task<void> WaitForWritesAsync() { return writer_->WaitForIdleAsync(); }

 protected:
  core::Task<void> DoSetTemperature(double kelvin);
  core::Task<void> DoSetColour(util::Color colour);
  core::Task<void> DoSetRgbw(core::RgbwLevels levels);

 private:
  enum class ColourWrite { kNone, kColour, kRgbw, kWhite };

  std::shared_ptr<WledLightWriter> writer_;
  lights::kit::Readback readback_;
  const WledChannels channels_;
  // Under the light's lock.
  std::optional<core::RgbwLevels> rgbw_;
  double temperature_ = 5000;
  ColourWrite last_colour_write_ = ColourWrite::kNone;
};

// Adds a tunable white temperature to a WLED light class.
template <class Light>
class WledTunable : public Light, public core::ITunableWhiteLight {
 public:
  using Light::Light;
  double Temperature() const override { return this->TemperatureValue(); }
  core::KelvinRange TemperatureRange() const override {
    return this->Channels().TemperatureRange();
  }
  core::Task<void> SetTemperatureAsync(double kelvin, core::CancellationToken) override {
    return this->DoSetTemperature(kelvin);
  }
};

class WledColourLight : public WledLight, public core::IColourLight {
 public:
  using WledLight::WledLight;
  core::Task<void> SetColourAsync(util::Color colour, core::CancellationToken) override {
    return DoSetColour(colour);
  }
};

class WledRgbwLight : public WledColourLight, public core::IRgbwLight {
 public:
  using WledColourLight::WledColourLight;
  core::RgbwLevels Rgbw() const override { return RgbwValue(); }
  core::Task<void> SetRgbwAsync(core::RgbwLevels levels, core::CancellationToken) override {
    return DoSetRgbw(levels);
  }
};

// White with a tunable temperature, no RGB.
using WledTunableLight = WledTunable<WledLight>;
// RGB without a white channel: white temperatures are mixed from RGB unless the device has CCT.
using WledTunableColourLight = WledTunable<WledColourLight>;
using WledTunableRgbwLight = WledTunable<WledRgbwLight>;

}  // namespace lumora::wled
