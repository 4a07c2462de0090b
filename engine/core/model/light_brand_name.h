// The names of light brands as the user sees them.
#pragma once

#include <optional>
#include <string>

#include "engine/core/model/light_enums.h"

namespace lumora::core {

struct LightBrandName {
  // "Philips Hue", "Smart Life", ...; a value outside the enumeration gives its decimal number.
  static std::string For(LightBrand brand);
  // "Elgato Key Light Air", or "Elgato light" when the model is none, empty or blank.
  static std::string ForModel(LightBrand brand, const std::optional<std::string>& model);
};

}  // namespace lumora::core
