// A requested change to a light: every field optional, an absent field leaves that value as it is.
// Scenes, presets, effects, looks, agent tools and the C interface all change lights this way.
#pragma once

#include <optional>
#include <string>

#include "engine/core/model/rgbw_levels.h"
#include "engine/util/color.h"

namespace lumora::core {

struct LightIntent {
  std::optional<bool> Power{};
  std::optional<double> Brightness{};  // percent 0 to 100
  std::optional<std::string> Mode{};   // tone id: "white", "colour", "rgbw" or a light's own
  std::optional<double> TemperatureK{};
  std::optional<util::Color> Colour{};
  std::optional<double> Tint{};  // -100 green to +100 magenta
  std::optional<RgbwLevels> Rgbw{};
  std::optional<std::string> Shape{};  // shape key
  std::optional<double> Size{};        // percent 0 to 100

  std::string ToString() const;
  friend bool operator==(const LightIntent& a, const LightIntent& b);
};

}  // namespace lumora::core
