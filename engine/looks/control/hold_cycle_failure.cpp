/*
 * Sorts a stored exception by rethrowing it and matching its type, then returns a verdict that
 * sets only what differs from the defaults, so a pause leaves EndsHold false.
 */
#include "engine/looks/control/hold_cycle_failure.h"

#include "engine/base/runtime/cancellation.h"
#include "engine/looks/control/lighting_controller.h"
#include "engine/looks/face_readings.h"

namespace lumora::looks {

HoldCycleVerdict JudgeHoldCycleFailure(const std::exception_ptr& failure, bool hold_cancelled,
                                       bool intervention_pending) {
  try {
    // The pointer must hold an exception: rethrowing a null one is undefined.
    std::rethrow_exception(failure);
  } catch (const NoFaceException&) {
    return {.PauseText = "Paused: can't see your face. Face the camera directly.",
            .PauseReason = LightingActivityReason::NoFace};
  } catch (const UnstableFaceException& e) {
    // Text and reason come from the same instability, so they agree.
    return {.PauseText = "Paused: " + LightingController::UnsteadyText(e.Reason()),
            .PauseReason = LightingController::UnsteadyReason(e.Reason())};
  } catch (const core::OperationCanceled&) {
    // A change made elsewhere cancelled the cycle: the loop goes on.
    return {.EndsHold = hold_cancelled || !intervention_pending};
  } catch (...) {
    return {.EndsHold = true};
  }
}

}  // namespace lumora::looks
