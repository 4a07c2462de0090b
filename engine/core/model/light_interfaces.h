// The optional abilities of a light. A light class implements the ones its hardware has; the
// light model finds them with dynamic_cast.
#pragma once

#include <optional>
#include <string>

#include "engine/core/model/apply_result.h"
#include "engine/core/model/i_light.h"
#include "engine/core/model/light_capabilities.h"
#include "engine/core/model/light_intent.h"
#include "engine/core/model/light_signal_strength.h"
#include "engine/core/model/rgbw_levels.h"

namespace lumora::core {

struct KelvinRange {
  double Minimum = 0;
  double Maximum = 0;
  friend bool operator==(const KelvinRange&, const KelvinRange&) = default;
};

// A colour-temperature (tunable white) tone.
class ITunableWhiteLight : public virtual ILight {
 public:
  virtual double Temperature() const = 0;  // kelvin
  virtual KelvinRange TemperatureRange() const = 0;
  virtual Task<void> SetTemperatureAsync(double kelvin, CancellationToken cancellation) = 0;
};

// A green/magenta tint on top of tunable white.
class ITintableWhiteLight : public virtual ITunableWhiteLight {
 public:
  virtual double Tint() const = 0;  // -100 full green to +100 full magenta, 0 neutral
  virtual Task<void> SetTintAsync(double tint, CancellationToken cancellation) = 0;
};

class IRgbwLight : public virtual ILight {
 public:
  virtual RgbwLevels Rgbw() const = 0;
  virtual Task<void> SetRgbwAsync(RgbwLevels levels, CancellationToken cancellation) = 0;
};

class IColourLight : public virtual ILight {
 public:
  virtual Task<void> SetColourAsync(util::Color colour, CancellationToken cancellation) = 0;
};

// Passing brightness written while an effect plays, apart from the light's own brightness.
class ITransientOutputLight : public virtual ILight {
 public:
  virtual Task<void> SetTransientBrightnessAsync(double brightness,
                                                 CancellationToken cancellation) = 0;
  // Whether the light reports that each passing frame reached the device.
  virtual bool ReportsFrameDelivery() const { return false; }
  virtual Task<void> EndTransientAsync(CancellationToken cancellation) = 0;
};

class IPowerWriteConfirmation {
 public:
  virtual ~IPowerWriteConfirmation() = default;
  // True when the light confirmed that the power state was written.
  virtual Task<bool> ConfirmPowerWriteAsync(bool on, CancellationToken cancellation) = 0;
};

class ILightSignalStrength {
 public:
  virtual ~ILightSignalStrength() = default;
  // None when nothing was observed yet.
  virtual std::optional<LightSignalStrength> SignalStrength() const = 0;
};

class IToneLight : public virtual ILight {
 public:
  // The id of the light's active tone, or none.
  virtual std::optional<std::string> Mode() const = 0;
};

// A light that declares its own capabilities and applies intents itself (the on-screen light).
class IIntentLight : public virtual IToneLight {
 public:
  virtual LightCapabilities Capabilities() const = 0;
  virtual Task<ApplyResult> ApplyAsync(LightIntent intent, CancellationToken cancellation) = 0;
};

// Marker: the light reads its real state back from the device.
class IReadableLight : public virtual ILight {};

// Markers that only the classes behind them read.
class IHueLight {
 public:
  virtual ~IHueLight() = default;
};
class ITemporaryPowerLight {
 public:
  virtual ~ITemporaryPowerLight() = default;
};
class IShapedLight {
 public:
  virtual ~IShapedLight() = default;
};
class IHdrLight {
 public:
  virtual ~IHdrLight() = default;
};

}  // namespace lumora::core
