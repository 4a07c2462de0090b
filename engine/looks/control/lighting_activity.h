// What the lighting controller is doing and why; both names are written into the log.
#pragma once

#include <string>

namespace lumora::looks {

enum class LightingActivity : int {
  Idle = 0,
  Measuring = 1,
  Adjusting = 2,
  Holding = 3,
  Paused = 4,
  CannotReach = 5,
};

enum class LightingActivityReason : int {
  None = 0,
  ChangedElsewhere = 1,
  NoFace = 2,
  HeadTurned = 3,
  NotSteady = 4,
  Autotune = 5,
  NeedsMeasurement = 6,
  CameraChanged = 7,
  ResponseChanged = 8,
  NoLightReachesFace = 9,
  LightsAtFull = 10,
  RoomBrighter = 11,
  TooBright = 12,
  CameraAccessDenied = 13,
};

std::string ToString(LightingActivity activity);
std::string ToString(LightingActivityReason reason);

}  // namespace lumora::looks
