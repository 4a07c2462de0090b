// One light of any maker, the on-screen light or a mock: the interface that every driver
// implements and every feature consumes. Optional abilities are the interfaces of
// light_interfaces.h, found with dynamic_cast.
#pragma once

#include <optional>
#include <string>

#include "engine/core/model/light_enums.h"
#include "engine/base/runtime/cancellation.h"
#include "engine/base/runtime/event.h"
#include "engine/base/runtime/task.h"
#include "engine/util/color.h"

namespace lumora::core {

// The property names that a light raises and the light model reacts to. An empty name means that
// any value may have changed.
namespace light_property {
inline constexpr char kIsOn[] = "IsOn";
inline constexpr char kBrightness[] = "Brightness";
inline constexpr char kColour[] = "Colour";
inline constexpr char kAvailability[] = "Availability";
inline constexpr char kTemperature[] = "Temperature";
inline constexpr char kHue[] = "Hue";
inline constexpr char kTint[] = "Tint";
inline constexpr char kRgbw[] = "Rgbw";
inline constexpr char kMode[] = "Mode";
inline constexpr char kSize[] = "Size";
inline constexpr char kSelectedShapeKey[] = "SelectedShapeKey";
inline constexpr char kSelectedShape[] = "SelectedShape";
inline constexpr char kIsHdrActive[] = "IsHdrActive";
inline constexpr char kName[] = "Name";
}  // namespace light_property

// Capability interfaces derive from ILight virtually, so one light class can implement several
// and still be one ILight.
class ILight {
 public:
  virtual ~ILight() = default;

  // Stable, unique among present lights, safe as part of a settings key (LightId).
  virtual std::string Id() const = 0;
  virtual std::string Name() const = 0;
  virtual LightBrand Brand() const = 0;
  virtual std::optional<std::string> Model() const { return std::nullopt; }
  virtual LightIcon Icon() const { return LightIcon::Default; }
  virtual core::Connectivity Connectivity() const = 0;
  virtual bool IsOn() const = 0;
  virtual double Brightness() const = 0;  // percent 0 to 100
  virtual util::Color Colour() const = 0;
  virtual LightAvailability Availability() const = 0;
  virtual std::optional<std::string> Serial() const { return std::nullopt; }
  virtual bool IsUserRemovable() const { return false; }
  virtual Task<void> SetIsOnAsync(bool on, CancellationToken cancellation) = 0;
  virtual Task<void> SetBrightnessAsync(double brightness, CancellationToken cancellation) = 0;

  // Raised with a property name whenever a readable value changes, whether a write was accepted
  // or the device reported a new state, on whichever thread made the change.
  virtual Event<std::string>& PropertyChanged() = 0;
};

}  // namespace lumora::core
