// What a failed cycle of the continuous hold means for its loop: a face the camera could not
// read pauses the hold with a status and the next cycle tries again, a cycle cancelled by a
// change made elsewhere lets the loop go on, and anything else ends the hold.
#pragma once

#include <exception>
#include <optional>
#include <string>

#include "engine/looks/control/lighting_activity.h"

namespace lumora::looks {

struct HoldCycleVerdict {
  bool EndsHold = false;
  // The paused status the hold shows, when the failure pauses it.
  std::optional<std::string> PauseText{};
  LightingActivityReason PauseReason = LightingActivityReason::None;
};

// `hold_cancelled`: the hold's own cancellation was asked for; `intervention_pending`: a light
// of the hold was changed elsewhere.
HoldCycleVerdict JudgeHoldCycleFailure(const std::exception_ptr& failure, bool hold_cancelled,
                                       bool intervention_pending);

}  // namespace lumora::looks
