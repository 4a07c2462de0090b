// One built-in look's card on the Looks page: whether the measured lights can build it, why not,
// which key sides it can take, and whether it is the look applied or being applied.
#pragma once

#include <optional>
#include <string>

#include "engine/looks/light_position.h"

namespace lumora::looks {

struct LightingPresetCard {
  std::string Id{};
  std::string Name{};
  bool IsAvailable = false;
  std::string Reason{};
  bool IsSelected = false;
  bool HasKeySide = false;
  std::optional<LightPosition> KeySide{};
  bool IsLeftAvailable = false;
  bool IsRightAvailable = false;
  bool IsApplying = false;

  friend bool operator==(const LightingPresetCard&, const LightingPresetCard&) = default;
};

}  // namespace lumora::looks
