/*
 * Turns an activity or a reason into its enumerator's name, using one switch for each enum and no
 * shared state. A value without a case falls out of the switch and is returned as its decimal
 * number, so the result is never empty. A new enumerator therefore needs its own case here, or the
 * log shows a number in place of its name.
 */
#include "engine/looks/control/lighting_activity.h"

namespace lumora::looks {

std::string ToString(LightingActivity activity) {
  switch (activity) {
    case LightingActivity::Idle:
      return "Idle";
    case LightingActivity::Measuring:
      return "Measuring";
    case LightingActivity::Adjusting:
      return "Adjusting";
    case LightingActivity::Holding:
      return "Holding";
    case LightingActivity::Paused:
      return "Paused";
    case LightingActivity::CannotReach:
      return "CannotReach";
  }
  // Reached only without a matching case, which the enum's int type allows: a value of 6 gives
  // "6".
  return std::to_string(static_cast<int>(activity));
}

std::string ToString(LightingActivityReason reason) {
  switch (reason) {
    case LightingActivityReason::None:
      return "None";
    case LightingActivityReason::ChangedElsewhere:
      return "ChangedElsewhere";
    case LightingActivityReason::NoFace:
      return "NoFace";
    case LightingActivityReason::HeadTurned:
      return "HeadTurned";
    case LightingActivityReason::NotSteady:
      return "NotSteady";
    case LightingActivityReason::Autotune:
      return "Autotune";
    case LightingActivityReason::NeedsMeasurement:
      return "NeedsMeasurement";
    case LightingActivityReason::CameraChanged:
      return "CameraChanged";
    case LightingActivityReason::ResponseChanged:
      return "ResponseChanged";
    case LightingActivityReason::NoLightReachesFace:
      return "NoLightReachesFace";
    case LightingActivityReason::LightsAtFull:
      return "LightsAtFull";
    case LightingActivityReason::RoomBrighter:
      return "RoomBrighter";
    case LightingActivityReason::TooBright:
      return "TooBright";
    case LightingActivityReason::CameraAccessDenied:
      return "CameraAccessDenied";
  }
  // The same fallback for reasons: 14, one past the last enumerator, gives "14".
  return std::to_string(static_cast<int>(reason));
}

}  // namespace lumora::looks
