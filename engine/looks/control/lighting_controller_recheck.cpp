// Measuring the lights the measurement left uncertain once more, when the look needs them.
#include <algorithm>
#include <limits>

#include "engine/looks/control/lighting_controller.h"
#include "engine/looks/lighting_presets.h"

namespace lumora::looks {

// Decides whether uncertain lights may be keeping the look from its target and, if so, measures
// them again and installs the resulting profile. ShouldRecheck rules out the simple cases first,
// then solves with the certain lights alone; if those reach the target, no recheck is needed.
// RecheckUncertainAsync sets look_.Rechecked, which blocks another attempt while it stays set.
bool LightingController::ShouldRecheck(const LightingTarget& target,
                                       const FaceSample& sample) const {
  if (!look_.Profile || !look_.Profile->Lights) return false;
  const ControllerList controlled = ControlledLights(*look_.Profile);
  const FaceSample followed = FollowModelExposure(target, sample, controlled);
  if (look_.Rechecked || WithinDeadbands(target, followed) ||
      !LightingMeasurer::CanRecheck(*look_.Profile, followed.Camera)) {
    return false;
  }
  const bool uncertain = std::any_of(
      look_.Profile->Lights->begin(), look_.Profile->Lights->end(), [&](const InfluencePtr& i) {
        return i && i->Contribution == LightContribution::Uncertain &&
               !excluded_.contains(i->LightId);
      });
  if (!uncertain) return false;
  const bool has_target =
      target.Regions && std::any_of(target.Regions->begin(), target.Regions->end(),
                                    [](const auto& r) { return r.has_value(); });
  // With no target region there is nothing to solve for, so a preset justifies the recheck by
  // itself.
  if (!has_target) return LightingPresets::IsPreset(target.PresetId.value_or(std::string()));
  ControllerList certain;
  for (const ControllerPtr& light : controlled) {
    const InfluencePtr influence = look_.Profile->Find(light->Id());
    if (influence && influence->Contribution != LightContribution::Uncertain) {
      certain.push_back(light);
    }
  }
  ProfilePtr model = CameraModel(look_.Profile, followed);
  model = WithResidual(model, followed, SolutionFromState(*model, certain), std::nullopt);
  const auto outputs = OutputsOf(certain);
  const LightingSolution s =
      LightingSolver::Solve(model, target, BrightnessOf(certain), &outputs, &ActiveTolerances(),
                            std::numeric_limits<double>::infinity(), 0.002);
  return s.Outcome != LightingOutcome::Reached;
}

// Returns true only when the profile was replaced, which tells the caller to rebuild its target
// and read the face again.
core::Task<bool> LightingController::RecheckUncertainAsync(std::shared_ptr<IFaceSampler> sampler,
                                                           LightingTarget target, FaceSample sample,
                                                           core::CancellationToken token) {
  if (!ShouldRecheck(target, sample)) co_return false;
  // Set before measuring, so that a failed recheck is not tried again for this look either.
  look_.Rechecked = true;
  const ControllerList lights = IncludedLights(look_.Profile->Source);
  LightingMeasurer measurer(owner_, clock_);
  measurer.Lights = lights;
  measurer.Sampler = sampler;
  measurer.Source = look_.Profile->Source;
  run_.Measuring = true;
  const ProfilePtr old = look_.Profile;
  // The failure is kept until the measuring flag, the restore failures and the expected states are
  // up to date and the measurer is disposed.
  std::exception_ptr failure;
  try {
    look_.Profile = co_await measurer.RecheckUncertainAsync(old, nullptr, token);
  } catch (...) {
    failure = std::current_exception();
  }
  run_.Measuring = false;
  run_.RestoreFailures.insert(run_.RestoreFailures.end(), measurer.RestoreFailures.begin(),
                              measurer.RestoreFailures.end());
  // Done after a failed recheck too, so that the expected states match the lights as the measurer
  // left them.
  for (const ControllerPtr& light : lights) SetExpected(light->Id(), light->State());
  co_await measurer.DisposeAsync();
  if (failure) std::rethrow_exception(failure);
  // A null result falls back to the old profile, and getting the same object back counts as no
  // change.
  if (!look_.Profile) look_.Profile = old;
  if (look_.Profile == old) co_return false;
  RaiseChanged();
  co_return true;
}

}  // namespace lumora::looks
