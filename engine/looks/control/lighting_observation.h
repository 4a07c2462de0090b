// Pure readings of observations against the look and the lighting model: the output a light shows
// now, how far a face's structure is from a custom look, whether a face lacks the statistics such
// a look needs, and the face's luminance statistics with the lights' part taken away.
#pragma once

#include <optional>

#include "engine/core/model/i_light_controller.h"
#include "engine/looks/face_sample.h"
#include "engine/looks/light_output.h"
#include "engine/looks/lighting_profile.h"
#include "engine/looks/lighting_solver.h"
#include "engine/looks/lighting_target.h"

namespace lumora::looks {

struct LightingObservation {
  // From the live state and the tone whose id is the state's mode; an empty output without one.
  static LightOutput ActiveOutput(const core::ILightController& light);
  static LightOutput ActiveOutput(const core::LightCapabilities& capabilities,
                                  const core::LightControlState& state);
  // 0 for a built-in look.
  static double StructureError(const LightingTarget& target, const FaceSample& sample);
  // False for a built-in look.
  static bool MissingStructure(const LightingTarget& target, const FaceSample& sample);
  // Absent where the sample has no statistics or a lit light no measured bracket.
  static StatisticsList AmbientStatistics(const LightingProfile& profile, const FaceSample& sample,
                                          const LightingSolution& solution);
  // The output of a solved setting.
  static LightOutput OutputOf(const LightSetting& setting);
};

}  // namespace lumora::looks
