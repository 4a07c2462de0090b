// The Looks page's brightness controls: one face region's lights, or every lit light of the look,
// scaled in proportion without measuring the face.
#include <algorithm>
#include <cmath>

#include "engine/looks/control/lighting_controller.h"
#include "engine/looks/control/lighting_observation.h"
#include "engine/looks/lighting_presets.h"

namespace lumora::looks {

namespace {

// A list that exists but holds only empty entries counts as having no targets, the same as a
// missing list.
bool HasRegionTargets(const LightingTarget& target) {
  if (!target.Regions) return false;
  return std::any_of(target.Regions->begin(), target.Regions->end(),
                     [](const auto& r) { return r.has_value(); });
}

// The order counts as well as the members: the same lights in another order compare as different.
bool SameLights(const LightingController::ControllerList& a,
                const LightingController::ControllerList& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

}  // namespace

// Picks the lights whose full effect on the region reaches a threshold set by its ambient level
// and the profile's noise. The list is empty for a region out of range, without a profile, or
// while the camera needs calibration, and callers take empty as nothing to control.
LightingController::ControllerList LightingController::RegionLights(FaceRegion region) const {
  const int r = static_cast<int>(region);
  if (r < 0 || r >= static_cast<int>(kRegionCount) || !look_.Profile ||
      camera_.CalibrationRequired) {
    return {};
  }
  double ambient = 0;
  if (look_.Profile->Ambient && r < static_cast<int>(look_.Profile->Ambient->size())) {
    ambient = (*look_.Profile->Ambient)[r].Y();
  }
  const double threshold = LightingMeasurer::ReachThreshold(ambient, look_.Profile->Noise);
  ControllerList result;
  for (const ControllerPtr& light : ControlledLights(*look_.Profile)) {
    const InfluencePtr influence = look_.Profile->Find(light->Id());
    // The check for a finite value comes first because an infinite maximum would pass the
    // comparison with zero.
    if (!influence || !std::isfinite(influence->MaxBrightness) || !(influence->MaxBrightness > 0)) {
      continue;
    }
    const double top = influence->TopDeltaY(r);
    // The test against zero keeps out a light without effect even if the threshold itself comes
    // out as zero.
    if (top > 0 && top >= threshold) result.push_back(light);
  }
  return result;
}

double LightingController::GetRegionIntensity(FaceRegion region) const {
  if (!look_.Profile) return 0;
  return RegionIntensity(RegionLights(region), *look_.Profile);
}

// The limit depends on the hue the light shows now, so it is looked up again for each use. A light
// the profile doesn't know gets 0.
double LightingController::MaxBrightnessOf(const LightingProfile& profile,
                                           const core::ILightController& light) {
  const InfluencePtr influence = profile.Find(light.Id());
  if (!influence) return 0;
  return influence->MaxBrightnessFor(LightingObservation::ActiveOutput(light).HueDegrees);
}

// Gives the highest share of its own maximum that a lit light has, as a percentage. Lights at 30
// of 60 and 20 of 80 have shares of 0.5 and 0.25, so the result is 50. Off lights are skipped, and
// with none lit the result is 0.
double LightingController::RegionIntensity(const ControllerList& lights,
                                           const LightingProfile& profile) {
  double highest = 0;
  bool any = false;
  for (const ControllerPtr& light : lights) {
    const core::LightControlState state = light->State();
    if (!state.IsOn) continue;
    const double m = MaxBrightnessOf(profile, *light);
    const double r = m > 0 ? std::clamp(state.Brightness / m, 0.0, 1.0) : 0.0;
    highest = any ? std::max(highest, r) : r;
    any = true;
  }
  return 100 * highest;
}

// True means at least one light was written. Cancelling through the caller's token throws, while a
// cancel that comes only from the linked source ends in false.
core::Task<bool> LightingController::SetRegionIntensityAsync(FaceRegion region, double percent,
                                                             core::CancellationToken token) {
  if (gate_.Running() || disposed_ || !std::isfinite(percent) || !look_.Profile) co_return false;
  const ControllerList lights = RegionLights(region);
  if (lights.empty()) co_return false;
  // Kept so that a profile replaced during a wait can be noticed by comparing pointers.
  const ProfilePtr profile = look_.Profile;
  percent = std::clamp(percent, 0.0, 100.0);
  const std::shared_ptr<core::CancellationSource> linked = regions_.Request(region, token);
  core::AsyncGate::Lease lease;
  bool cancelled = false;
  try {
    lease = co_await gate_.AcquireAsync(linked->Token());
  } catch (const core::OperationCanceled&) {
    cancelled = true;
  }
  // Runs after a cancelled wait as well as a successful one, which is why the catch block only
  // sets a flag.
  regions_.Settle(region, linked);
  if (cancelled) {
    token.ThrowIfCancellationRequested();
    co_return false;
  }
  token.ThrowIfCancellationRequested();
  // Everything checked before the wait may have changed during it, so it is checked again with the
  // lock held.
  if (linked->IsCancellationRequested() || gate_.Running() || disposed_ ||
      look_.Profile != profile || !SameLights(RegionLights(region), lights)) {
    co_return false;
  }

  // The record's bases and states are read by the same index as the lights, so the order of the
  // list must hold.
  RegionEdits::Edit& edit = regions_.EditFor(
      region, profile, lights, RegionIntensity(lights, *profile) / 100,
      [&profile](const core::ILightController& light) { return MaxBrightnessOf(*profile, light); });

  bool wrote = false;
  for (std::size_t k = 0; k < lights.size(); ++k) {
    if (disposed_ || gate_.Running() || look_.Profile != profile) break;
    const ControllerPtr& light = lights[k];
    // Each write suspends, so the region's lights are worked out anew and one that dropped out is
    // skipped.
    const ControllerList now = RegionLights(region);
    if (std::find(now.begin(), now.end(), light) == now.end()) continue;
    const core::LightControlState state = light->State();
    // A light changed by someone else since the record was made is left alone.
    if (RegionEdits::Differs(state, edit.States[k])) continue;
    const double m = MaxBrightnessOf(*profile, *light);
    // Scaling starts from the recorded base, not the present brightness, so repeated edits don't
    // compound. A base of 80 at 50 percent gives 40, or 30 if the light's limit is 30.
    const double target = std::min(edit.Bases[k] * percent / 100, m);
    const bool on = target > 0;
    const bool power_changes = state.IsOn != on;
    if (!power_changes && (!on || std::abs(state.Brightness - target) < 0.01)) continue;
    // Cleared just before the first write, so an edit that changes nothing leaves the pending
    // intervention in place.
    if (!wrote) SetPendingIntervention(std::nullopt);
    core::LightIntent intent;
    if (power_changes) intent.Power = on;
    intent.Brightness = target;
    co_await WriteUserActionAsync(light, intent, /*cap=*/true);
    // Stores what the light reports after the write, so that the next edit doesn't take this
    // change for someone else's.
    edit.States[k] = light->State();
    wrote = true;
  }
  co_return wrote;
}

// Scales the lit lights under the lock and returns true even if none was lit. A cancelled token
// throws here.
core::Task<bool> LightingController::SetMasterBrightnessAsync(LightingTarget target,
                                                              core::CancellationToken token,
                                                              std::function<void()> on_start,
                                                              double previous_percent,
                                                              double percent) {
  if (gate_.Running() || disposed_ || !look_.Profile) co_return false;
  const ProfilePtr profile = look_.Profile;
  core::AsyncGate::Lease lease = co_await gate_.AcquireAsync(token);
  token.ThrowIfCancellationRequested();
  if (gate_.Running() || disposed_ || look_.Profile != profile) co_return false;
  // Called only once the lock is held and the checks have passed, so a refused call never reports
  // a start.
  if (on_start) on_start();
  SetPendingIntervention(std::nullopt);
  look_.Target = RebuildEmptyTarget(target);
  const ControllerList lights = ControlledLights(*profile);
  for (const ControllerPtr& light : lights) {
    const core::LightControlState state = light->State();
    // Off lights are not touched: the look's brightness never switches a light.
    if (!state.IsOn) continue;
    // The base is asked for with the previous percentage and scaled by the new one: a base of 50
    // at 80 percent gives 40. It is then remembered together with the brightness the light
    // reports.
    const double base = regions_.MasterBase(light->Id(), state.Brightness, previous_percent);
    const double value = std::clamp(base * percent / 100, 0.0, MaxBrightnessOf(*profile, *light));
    core::LightIntent intent;
    intent.Brightness = value;
    co_await WriteUserActionAsync(light, intent, /*cap=*/true);
    regions_.RememberMaster(light->Id(), base, light->State().Brightness);
  }
  look_.AppliedSolution = SolutionFromState(*profile, lights);
  co_return true;
}

// Only a preset without region targets is rebuilt, from the lights now controlled; other targets
// come back unchanged. The rebuilt look then takes the original's intensity.
LightingTarget LightingController::RebuildEmptyTarget(const LightingTarget& target) const {
  const std::string id = target.PresetId.value_or(std::string());
  if (HasRegionTargets(target) || !LightingPresets::IsPreset(id) || !look_.Profile) return target;
  LightIdSet ids;
  for (const ControllerPtr& light : ControlledLights(*look_.Profile)) ids.insert(light->Id());
  const LightingTarget rebuilt =
      LightingPresets::Rebuild(target, look_.Profile, ids, &look_.Tolerances);
  return LightingTarget::WithIntensity(rebuilt, *look_.Profile, target.IntensityPercent);
}

}  // namespace lumora::looks
