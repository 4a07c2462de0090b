/*
 * Compares what a move of the lights was predicted to do to the face with what was observed, and
 * corrects the profile by part of the difference. MoveGain and LearnResponse first reject samples
 * that cannot be compared, then share MoveSums, whose two sums give the gain as T / S.
 * LearnResponse passes that gain to ScaleResponses, while LearnColour takes its gain from the
 * caller. The profile passed in is not modified: a lesson builds a copy with replaced influences,
 * and an empty pointer means there is nothing to put in its place.
 */
#include "engine/looks/control/profile_learning.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "engine/looks/calibration_health.h"
#include "engine/looks/face_readings.h"

namespace lumora::looks {

namespace {

constexpr int kRegions = static_cast<int>(kRegionCount);

// A missing prediction or region counts as 0. When it is missing on both sides of a move, the
// difference is 0 and the region adds nothing to either sum.
double PredictedY(const LightingSolution& solution, int region) {
  if (!solution.Predicted || region >= static_cast<int>(solution.Predicted->size())) return 0;
  return (*solution.Predicted)[region].Y();
}

double MeanY(const FaceSample& sample, int region) {
  if (region >= static_cast<int>(sample.Regions.size())) return 0;
  return sample.Regions[region].Mean.Y();
}

// S = sum of the squared predicted changes, T = the observed changes projected on them.
std::pair<double, double> MoveSums(const FaceSample& before, const FaceSample& after,
                                   const LightingSolution& state, const LightingSolution& moved) {
  double s = 0;
  double t = 0;
  for (int i = 0; i < kRegions; ++i) {
    const double d = PredictedY(moved, i) - PredictedY(state, i);
    const double o = MeanY(after, i) - MeanY(before, i);
    s += d * d;
    t += o * d;
  }
  return {s, t};
}

std::optional<CameraControlStatus> WhiteBalanceOf(
    const std::optional<CameraSampleMetadata>& camera) {
  if (!camera || !camera->Controls) return std::nullopt;
  return camera->Controls->WhiteBalance;
}

}  // namespace

std::optional<CameraControlStatus> ProfileLearning::ExposureOf(
    const std::optional<CameraSampleMetadata>& camera) {
  if (!camera || !camera->Controls) return std::nullopt;
  return camera->Controls->Exposure;
}

bool ProfileLearning::ExposureFixed(const LightingProfile& profile,
                                    const std::optional<CameraControlStatus>& exposure) {
  // A profile measured on any other exposure basis fails, whatever the camera reports now.
  if (profile.ExposureBasis != ExposureBasis::Fixed) return false;
  if (!exposure) return profile.Source == FaceSource::Simulated;
  // Any reported state but Automatic passes here, whereas white balance below has to report itself
  // fixed.
  return exposure->State != CameraControlState::Automatic;
}

bool ProfileLearning::WhiteBalanceFixed(const LightingProfile& profile, const FaceSample& sample) {
  const std::optional<CameraControlStatus> white = WhiteBalanceOf(sample.Camera);
  return white ? white->IsFixed() : profile.Source == FaceSource::Simulated;
}

ProfileLearning::MoveGainResult ProfileLearning::MoveGain(const LightingProfile& profile,
                                                          const FaceSample& before,
                                                          const FaceSample& after,
                                                          const LightingSolution& state,
                                                          const LightingSolution& moved) {
  if (!ExposureFixed(profile, ExposureOf(before.Camera)) ||
      !ExposureFixed(profile, ExposureOf(after.Camera)) ||
      !CalibrationHealth::SameCameraState(before.Camera, after.Camera) ||
      !FaceReadings::AreSameSubject(before, after) || !FaceReadings::SamePose(before, after)) {
    return {};
  }
  const auto [s, t] = MoveSums(before, after, state, moved);
  // The predicted change, taken as a length over all regions, must reach three times the profile's
  // noise. With a noise of 1, S = 25 passes as 5 against 3, and S = 4 fails as 2. The first test
  // also refuses NaN and keeps the division below from a zero S.
  if (!(s > 0) || std::sqrt(s) < 3 * profile.Noise) return {};
  // A face that changed against the prediction has a negative T and is still reported as found,
  // with the lowest gain of 0.25.
  return {true, std::clamp(t / s, 0.25, 4.0)};
}

ProfileLearning::ScaledProfile ProfileLearning::ScaleResponses(const LightingProfile& profile,
                                                               const LightIdSet& lights,
                                                               double gain) {
  // A fifth of the way from 1 towards the observed gain.
  const double f = (std::max(gain, 0.0) - 1) * 0.2 + 1;
  ScaledProfile result;
  if (!profile.Lights) return result;
  std::vector<InfluencePtr> influences = *profile.Lights;
  bool replaced = false;
  for (InfluencePtr& influence : influences) {
    if (!influence || !lights.contains(influence->LightId)) continue;
    const double h = influence->LearnedScale;
    // The limits apply to the accumulated scale and not to this step: 1.8 times 1.2 would be 2.16
    // and stops at 2.
    const double l = std::clamp(h * f, 0.5, 2.0);
    // Noted before the skip below, so a light already resting at its limit is reported even when
    // no new profile results.
    if (l <= 0.5 || l >= 2) result.AtLimit = true;
    // Changes of one percent or less are dropped, which avoids a new profile for next to nothing.
    // The test on `h` comes first because `h` is the divisor.
    if (!(h > 0) || std::abs(l / h - 1) <= 0.01) continue;
    // The response already contains the old scale, so only the ratio of new to old is applied. The
    // copy then records the total in LearnedScale.
    auto scaled = std::make_shared<LightInfluence>(*ScaleResponse(influence, l / h));
    scaled->LearnedScale = l;
    influence = std::move(scaled);
    replaced = true;
  }
  if (!replaced) return result;
  auto copy = std::make_shared<LightingProfile>(profile);
  copy->Lights = std::move(influences);
  result.Profile = std::move(copy);
  return result;
}

ProfilePtr ProfileLearning::LearnResponse(const LightingProfile& profile, const FaceSample& before,
                                          const FaceSample& after, const LightingSolution& state,
                                          const LightingSolution& moved) {
  if (!ExposureFixed(profile, ExposureOf(before.Camera)) || !WhiteBalanceFixed(profile, before) ||
      !CalibrationHealth::SameCameraState(before.Camera, after.Camera) ||
      FaceSampleUsability::Assess(before) != FaceSampleIssue::None ||
      FaceSampleUsability::Assess(after) != FaceSampleIssue::None) {
    return nullptr;
  }
  LightIdSet moved_ids;
  for (const LightSetting& s : moved.Lights) {
    const std::optional<LightSetting> old = state.Find(s.LightId);
    // An unmoved light is skipped before the limit check, so it may sit at its floor or ceiling
    // without ending the lesson. A light absent from `state` counts as moved.
    if (old && *old == s) continue;
    const InfluencePtr influence = profile.Find(s.LightId);
    // The ceiling depends on the hue. With a ceiling of 80, a moved light at 79.5 or more ends the
    // whole lesson, as the sums cannot tell its share from the others'.
    const double m = influence ? influence->MaxBrightnessFor(s.HueDegrees) : 100.0;
    // A light at its floor or ceiling tells nothing about its response.
    if (s.Brightness <= 0.5 || s.Brightness >= m - 0.5) return nullptr;
    moved_ids.insert(s.LightId);
  }
  const auto [s, t] = MoveSums(before, after, state, moved);
  // Without a predicted change there is no gain to learn: T / S would be NaN in a noiseless room.
  if (moved_ids.empty() || !(s > 0) || std::sqrt(s) < 3 * profile.Noise) return nullptr;
  // The gain goes in without MoveGain's clamp; ScaleResponses bounds both the step and the
  // resulting scale.
  return ScaleResponses(profile, moved_ids, t / s).Profile;
}

ProfilePtr ProfileLearning::LearnColour(const LightingProfile& profile, const std::string& light_id,
                                        const LightOutput& output, double gain) {
  if (!profile.Lights) return nullptr;
  const InfluencePtr influence = profile.Find(light_id);
  if (!influence) return nullptr;
  const double s = influence->SavedColourScale(output);
  // With a saved scale of 1 and a gain of 1.5 the new scale is 1.1. A scale already at 2 with a
  // gain above 1 stays at 2, and the next line then answers none.
  const double n = std::clamp(s * ((gain - 1) * 0.2 + 1), 0.5, 2.0);
  if (n == s || !(s > 0)) return nullptr;
  auto copy = std::make_shared<LightingProfile>(profile);
  std::vector<InfluencePtr> influences = *copy->Lights;
  for (InfluencePtr& i : influences) {
    // Matched by pointer, which works because the copied list shares its influences with the
    // profile that Find searched.
    if (i == influence) {
      // ScaleColour is given the ratio of the new scale to the saved one, not the new scale
      // itself.
      i = ScaleColour(influence, output, n / s);
      break;
    }
  }
  copy->Lights = std::move(influences);
  return copy;
}

}  // namespace lumora::looks
