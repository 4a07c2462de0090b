// What applying an intent left behind: the state read afterwards and every adjustment made.
#pragma once

#include <string>
#include <vector>

#include "engine/core/model/light_control_state.h"
#include "engine/core/model/resolved_intent.h"

namespace lumora::core {

struct ApplyResult {
  LightControlState State{};
  std::vector<IntentAdjustment> Adjustments{};

  std::string ToString() const;
  friend bool operator==(const ApplyResult&, const ApplyResult&) = default;
};

}  // namespace lumora::core
