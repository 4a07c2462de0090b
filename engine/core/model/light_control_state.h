// A snapshot of one light's current state as its controller reports it; consumers compare an old
// and a new value to find what changed.
#pragma once

#include <optional>
#include <string>

#include "engine/core/model/light_enums.h"
#include "engine/core/model/rgbw_levels.h"
#include "engine/util/color.h"

namespace lumora::core {

struct LightControlState {
  bool IsOn = false;
  double Brightness = 0;              // percent 0 to 100
  std::optional<std::string> Mode{};  // id of the active tone
  double TemperatureK = 0;            // 0 without a tunable-white tone
  util::Color Colour{};
  double Tint = 0;    // -100 green to +100 magenta; 0 without tint
  RgbwLevels Rgbw{};  // all 0 without an RGBW mixer
  LightAvailability Availability = LightAvailability::Unavailable;
  std::optional<std::string> Shape{};  // key of the selected shape
  std::optional<double> Size{};        // percent 0 to 100
  std::optional<double> HueDegrees{};
  bool IsHdrActive = false;
  std::optional<bool> SavedIsOn{};

  std::string ToString() const;
  friend bool operator==(const LightControlState& a, const LightControlState& b);
};

}  // namespace lumora::core
