// Measuring the lights the measurement left uncertain once more, when the look needs them.
#include <algorithm>
#include <limits>

#include "engine/looks/control/lighting_controller.h"
#include "engine/looks/lighting_presets.h"

namespace lumora::looks {

bool LightingController::ShouldRecheck(const LightingTarget& target,
                                       const FaceSample& sample) const {
  if (!profile_ || !profile_->Lights) return false;
  const ControllerList controlled = ControlledLights(*profile_);
  const FaceSample followed = FollowModelExposure(target, sample, controlled);
  if (rechecked_ || WithinDeadbands(target, followed) ||
      !LightingMeasurer::CanRecheck(*profile_, followed.Camera)) {
    return false;
  }
  const bool uncertain =
      std::any_of(profile_->Lights->begin(), profile_->Lights->end(), [&](const InfluencePtr& i) {
        return i && i->Contribution == LightContribution::Uncertain &&
               !excluded_.contains(i->LightId);
      });
  if (!uncertain) return false;
  const bool has_target =
      target.Regions && std::any_of(target.Regions->begin(), target.Regions->end(),
                                    [](const auto& r) { return r.has_value(); });
  if (!has_target) return LightingPresets::IsPreset(target.PresetId.value_or(std::string()));
  ControllerList certain;
  for (const ControllerPtr& light : controlled) {
    const InfluencePtr influence = profile_->Find(light->Id());
    if (influence && influence->Contribution != LightContribution::Uncertain) {
      certain.push_back(light);
    }
  }
  ProfilePtr model = CameraModel(profile_, followed);
  model = WithResidual(model, followed, SolutionFromState(*model, certain), std::nullopt);
  const auto outputs = OutputsOf(certain);
  const LightingSolution s =
      LightingSolver::Solve(model, target, BrightnessOf(certain), &outputs, &ActiveTolerances(),
                            std::numeric_limits<double>::infinity(), 0.002);
  return s.Outcome != LightingOutcome::Reached;
}

core::Task<bool> LightingController::RecheckUncertainAsync(std::shared_ptr<IFaceSampler> sampler,
                                                           LightingTarget target, FaceSample sample,
                                                           core::CancellationToken token) {
  if (!ShouldRecheck(target, sample)) co_return false;
  // Set before measuring, so that a failed recheck is not tried again for this look either.
  rechecked_ = true;
  const ControllerList lights = IncludedLights(profile_->Source);
  LightingMeasurer measurer(owner_, clock_);
  measurer.Lights = lights;
  measurer.Sampler = sampler;
  measurer.Source = profile_->Source;
  gate_.Measuring = true;
  const ProfilePtr old = profile_;
  std::exception_ptr failure;
  try {
    profile_ = co_await measurer.RecheckUncertainAsync(old, nullptr, token);
  } catch (...) {
    failure = std::current_exception();
  }
  gate_.Measuring = false;
  gate_.RestoreFailures.insert(gate_.RestoreFailures.end(), measurer.RestoreFailures.begin(),
                               measurer.RestoreFailures.end());
  for (const ControllerPtr& light : lights) SetExpected(light->Id(), light->State());
  co_await measurer.DisposeAsync();
  if (failure) std::rethrow_exception(failure);
  if (!profile_) profile_ = old;
  if (profile_ == old) co_return false;
  RaiseChanged();
  co_return true;
}

}  // namespace lumora::looks
