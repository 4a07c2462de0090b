// What the closed loop keeps between its passes: the brightness ceiling of one look, the stall
// tracking, the face at which the look last counted as settled, the outcome and error figures,
// and the tolerances a running pass decides by.
#pragma once

#include <optional>

#include "engine/looks/control/brightness_ceiling.h"
#include "engine/looks/control/stall_tracker.h"
#include "engine/looks/face_sample.h"
#include "engine/looks/lighting_solver.h"
#include "engine/looks/lighting_target.h"

namespace lumora::looks {

struct ClosedLoopRecord {
  // Taken at the start of a pass and dropped at its end.
  std::optional<LightingTolerances> ToleranceSnapshot{};
  BrightnessCeiling Ceiling{};
  // Passes in a row without visible progress, and the face they are measured against.
  StallTracker Stall{};
  std::optional<FaceSample> SettledSample{};
  LightingOutcome Outcome = LightingOutcome::ClosestMatch;
  double BrightnessError = 0;
  double ColourError = 0;
  double StructureError = 0;
};

}  // namespace lumora::looks
