// What the closed loop's steps share: the solver's weights, the dimming limit and small
// predicates over solutions and faces.
#pragma once

#include <algorithm>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include "engine/looks/control/lighting_controller.h"

namespace lumora::looks::closed_loop {

inline constexpr double kInfinity = std::numeric_limits<double>::infinity();
inline constexpr double kChangeWeight = 0.002;
// How often a pass dims the lights for a face too bright for the camera.
inline constexpr int kMaxDims = 4;

inline bool Usable(const FaceSample& sample) {
  return FaceSampleUsability::Assess(sample) == FaceSampleIssue::None;
}

inline LightingSolution WithOutcome(LightingSolution solution, LightingOutcome outcome) {
  solution.Outcome = outcome;
  return solution;
}

inline bool AnyChange(const LightingController::ControllerList& lights,
                      const LightingSolution& solution) {
  return std::any_of(solution.Lights.begin(), solution.Lights.end(), [&](const LightSetting& s) {
    return LightingController::SettingChanges(lights, s);
  });
}

inline bool IsTooBright(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const UnstableFaceException& e) {
    return e.Reason() == FaceInstability::TooBright;
  } catch (...) {
    return false;
  }
}

inline ProfilePtr ReplaceInfluences(
    const ProfilePtr& profile, const std::function<InfluencePtr(const InfluencePtr&)>& replace) {
  if (!profile || !profile->Lights) return profile;
  auto copy = std::make_shared<LightingProfile>(*profile);
  std::vector<InfluencePtr> influences;
  for (const InfluencePtr& influence : *profile->Lights) {
    influences.push_back(influence ? replace(influence) : influence);
  }
  copy->Lights = std::move(influences);
  return copy;
}

}  // namespace lumora::looks::closed_loop
