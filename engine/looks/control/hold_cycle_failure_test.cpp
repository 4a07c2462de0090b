// How the hold's loop takes each kind of failed cycle.
#include "engine/looks/control/hold_cycle_failure.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "engine/base/runtime/cancellation.h"
#include "engine/looks/face_readings.h"

namespace lumora::looks {
namespace {

// Builds the exception from its arguments and stores it as the loop would have caught it, without
// a throw in the test.
template <class E, class... Args>
std::exception_ptr Failure(Args&&... args) {
  return std::make_exception_ptr(E(std::forward<Args>(args)...));
}

// The cancelled rows trace the rule hold_cancelled or not intervention_pending: false and true
// goes on, true and true ends, false and false ends.
TEST(HoldCycleFailureTest, AnUnreadableFacePausesACancelledCycleGoesOnAnythingElseEnds) {
  struct Case {
    std::string name;
    std::exception_ptr failure;
    bool hold_cancelled;
    bool intervention_pending;
    // The expected EndsHold; a row that pauses expects false here.
    bool ends;
    // Empty when the verdict must carry no pause text, which is different from an empty text.
    std::optional<std::string> pause;
    LightingActivityReason reason;
  };
  // The last row sets intervention_pending with a failure that is no cancellation, and still ends
  // the hold: a change elsewhere excuses a cancelled cycle, not other errors.
  const std::vector<Case> cases = {
      {"no face", Failure<NoFaceException>(), false, false, false,
       "Paused: can't see your face. Face the camera directly.", LightingActivityReason::NoFace},
      {"a face too bright", Failure<UnstableFaceException>(FaceInstability::TooBright), false,
       false, false, "Paused: your face is too bright for the camera",
       LightingActivityReason::TooBright},
      {"a moving face", Failure<UnstableFaceException>(FaceInstability::Moving), false, false,
       false, "Paused: face or camera isn't steady", LightingActivityReason::NotSteady},
      // Even while the hold is being stopped: the stop ends the loop at its next wait.
      {"no face while stopping", Failure<NoFaceException>(), true, false, false,
       "Paused: can't see your face. Face the camera directly.", LightingActivityReason::NoFace},
      {"cancelled by a change elsewhere", Failure<core::OperationCanceled>(), false, true, false,
       std::nullopt, LightingActivityReason::None},
      {"cancelled with the hold", Failure<core::OperationCanceled>(), true, true, true,
       std::nullopt, LightingActivityReason::None},
      {"cancelled without a change elsewhere", Failure<core::OperationCanceled>(), false, false,
       true, std::nullopt, LightingActivityReason::None},
      {"the camera changed", Failure<std::logic_error>("Camera changed."), false, true, true,
       std::nullopt, LightingActivityReason::None},
  };
  for (const Case& c : cases) {
    // Names the row in a failure message, since all rows share the same expectations.
    SCOPED_TRACE(c.name);
    const HoldCycleVerdict verdict =
        JudgeHoldCycleFailure(c.failure, c.hold_cancelled, c.intervention_pending);
    EXPECT_EQ(verdict.EndsHold, c.ends);
    // Compares optionals, so a missing text and an unexpected one both fail.
    EXPECT_EQ(verdict.PauseText, c.pause);
    EXPECT_EQ(verdict.PauseReason, c.reason);
  }
}

}  // namespace
}  // namespace lumora::looks
