// A light's shown values handed over in one go: a light that keeps them behind one lock takes it
// once for a whole state instead of once per getter.
#pragma once

#include <optional>

#include "engine/core/model/i_light.h"
#include "engine/core/model/rgbw_levels.h"

namespace lumora::core {

struct LightReading {
  bool IsOn = false;
  double Brightness = 0;
  util::Color Colour{};
  LightAvailability Availability = LightAvailability::Unavailable;
  // A facet's value when the light reads it in the same go; none: ask the facet.
  std::optional<double> Temperature{};
  std::optional<double> Tint{};
  std::optional<RgbwLevels> Rgbw{};
};

// Found with dynamic_cast, like the abilities of light_interfaces.h. Each value is the one its
// getter answers at that moment, so a light that computes a getter's value must read it here too.
class ILightReading {
 public:
  virtual ~ILightReading() = default;
  virtual LightReading Read() const = 0;
};

// The light's own reading when it gives one, else its getters one by one.
inline LightReading ReadLight(const ILight& light, const ILightReading* reading) {
  if (reading != nullptr) return reading->Read();
  return {.IsOn = light.IsOn(),
          .Brightness = light.Brightness(),
          .Colour = light.Colour(),
          .Availability = light.Availability()};
}

}  // namespace lumora::core
