// An intent resolved against a light's capabilities: the values to write, and every decision the
// resolver made on the way with a reason for people.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/core/model/rgbw_levels.h"
#include "engine/util/color.h"

namespace lumora::core {

// One dropped or changed value: the intent field concerned ("TemperatureK", "Colour", "Tint",
// "Rgbw", "Mode", "Brightness" or "Shape") and why.
struct IntentAdjustment {
  std::string Property{};
  std::string Reason{};

  std::string ToString() const;
  friend bool operator==(const IntentAdjustment&, const IntentAdjustment&) = default;
};

struct ResolvedIntent {
  std::optional<bool> Power{};
  std::optional<double> Brightness{};
  std::optional<std::string> Mode{};
  std::optional<double> TemperatureK{};
  std::optional<util::Color> Colour{};
  std::optional<RgbwLevels> Rgbw{};
  std::optional<double> Tint{};
  std::vector<IntentAdjustment> Adjustments{};  // in the order they were made

  std::string ToString() const;
  friend bool operator==(const ResolvedIntent& a, const ResolvedIntent& b);
};

}  // namespace lumora::core
