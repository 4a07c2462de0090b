// What the controller learns from its own moves, and how it corrects for a camera that sets its
// exposure or white balance on its own.
#include <algorithm>
#include <cmath>

#include "engine/looks/control/lighting_controller.h"
#include "engine/looks/control/lighting_observation.h"
#include "engine/looks/face_readings.h"

namespace lumora::looks {

namespace {

constexpr int kRegions = static_cast<int>(kRegionCount);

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

std::optional<CameraControlStatus> ExposureOf(const std::optional<CameraSampleMetadata>& camera) {
  if (!camera || !camera->Controls) return std::nullopt;
  return camera->Controls->Exposure;
}

std::optional<CameraControlStatus> WhiteBalanceOf(
    const std::optional<CameraSampleMetadata>& camera) {
  if (!camera || !camera->Controls) return std::nullopt;
  return camera->Controls->WhiteBalance;
}

bool WhiteBalanceFixed(const LightingProfile& profile, const FaceSample& sample) {
  const std::optional<CameraControlStatus> white = WhiteBalanceOf(sample.Camera);
  return white ? white->IsFixed() : profile.Source == FaceSource::Simulated;
}

util::LinearRgb Scale(const util::LinearRgb& a, const util::LinearRgb& b) {
  return {a.R * b.R, a.G * b.G, a.B * b.B};
}

}  // namespace

LightingController::MoveGainResult LightingController::MoveGain(const LightingProfile& profile,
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
  if (!(s > 0) || std::sqrt(s) < 3 * profile.Noise) return {};
  return {true, std::clamp(t / s, 0.25, 4.0)};
}

LightingController::ScaledProfile LightingController::ScaleResponses(const LightingProfile& profile,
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
    const double l = std::clamp(h * f, 0.5, 2.0);
    if (l <= 0.5 || l >= 2) result.AtLimit = true;
    if (!(h > 0) || std::abs(l / h - 1) <= 0.01) continue;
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

void LightingController::LearnResponse(const ProfilePtr& profile, const FaceSample& before,
                                       const FaceSample& after, const LightingSolution& state,
                                       const LightingSolution& moved) {
  if (!profile || profile != look_.Profile) return;
  if (!ExposureFixed(*profile, ExposureOf(before.Camera)) || !WhiteBalanceFixed(*profile, before) ||
      !CalibrationHealth::SameCameraState(before.Camera, after.Camera) ||
      FaceSampleUsability::Assess(before) != FaceSampleIssue::None ||
      FaceSampleUsability::Assess(after) != FaceSampleIssue::None) {
    return;
  }
  LightIdSet moved_ids;
  for (const LightSetting& s : moved.Lights) {
    const std::optional<LightSetting> old = state.Find(s.LightId);
    if (old && *old == s) continue;
    const InfluencePtr influence = profile->Find(s.LightId);
    const double m = influence ? influence->MaxBrightnessFor(s.HueDegrees) : 100.0;
    // A light at its floor or ceiling tells nothing about its response.
    if (s.Brightness <= 0.5 || s.Brightness >= m - 0.5) return;
    moved_ids.insert(s.LightId);
  }
  const auto [s, t] = MoveSums(before, after, state, moved);
  // Without a predicted change there is no gain to learn: T / S would be NaN in a noiseless room.
  if (moved_ids.empty() || !(s > 0) || std::sqrt(s) < 3 * profile->Noise) return;
  ScaledProfile scaled = ScaleResponses(*profile, moved_ids, t / s);
  if (scaled.Profile) look_.Profile = std::move(scaled.Profile);
}

void LightingController::LearnColour(const std::string& light_id, const LightOutput& output,
                                     double gain) {
  if (!look_.Profile || !look_.Profile->Lights) return;
  const InfluencePtr influence = look_.Profile->Find(light_id);
  if (!influence) return;
  const double s = influence->SavedColourScale(output);
  const double n = std::clamp(s * ((gain - 1) * 0.2 + 1), 0.5, 2.0);
  if (n == s || !(s > 0)) return;
  auto copy = std::make_shared<LightingProfile>(*look_.Profile);
  std::vector<InfluencePtr> influences = *copy->Lights;
  for (InfluencePtr& i : influences) {
    if (i == influence) {
      i = ScaleColour(influence, output, n / s);
      break;
    }
  }
  copy->Lights = std::move(influences);
  look_.Profile = std::move(copy);
}

bool LightingController::ExposureFixed(const LightingProfile& profile,
                                       const std::optional<CameraControlStatus>& exposure) {
  if (profile.ExposureBasis != ExposureBasis::Fixed) return false;
  if (!exposure) return profile.Source == FaceSource::Simulated;
  return exposure->State != CameraControlState::Automatic;
}

bool LightingController::ResponseStateKnown(const LightingProfile& profile,
                                            const FaceSample& sample) {
  if (profile.ExposureBasis != ExposureBasis::Fixed) return false;
  std::optional<CameraControlStatusSet> pc;
  if (profile.Camera) pc = profile.Camera->Controls;
  std::optional<CameraControlStatusSet> sc;
  if (sample.Camera) sc = sample.Camera->Controls;
  if (!pc) return !sc;
  if (!sc) return false;
  const CameraControlStatus pw = pc->WhiteBalance.value_or(CameraControlStatus{});
  const CameraControlStatus sw = sc->WhiteBalance.value_or(CameraControlStatus{});
  if (pw.Value != sw.Value || pw.Unit != sw.Unit) return false;
  const CameraControlStatus pe = pc->Exposure.value_or(CameraControlStatus{});
  const CameraControlStatus se = sc->Exposure.value_or(CameraControlStatus{});
  if (pe.Value == se.Value) return true;
  return pe.Value && se.Value && *pe.Value > 0 && *se.Value > 0 && pe.Unit == "seconds" &&
         se.Unit == "seconds";
}

ProfilePtr LightingController::CameraModel(const ProfilePtr& profile, const FaceSample& sample) {
  if (!profile) return profile;
  const std::optional<CameraControlStatus> pe = ExposureOf(profile->Camera);
  const std::optional<CameraControlStatus> se = ExposureOf(sample.Camera);
  if (!ExposureFixed(*profile, se)) return profile;
  if (!pe || !se || !pe->Value || !se->Value || !(*pe->Value > 0) || pe->Unit != se->Unit ||
      pe->Unit != "seconds") {
    return profile;
  }
  // A longer exposure makes every light's response on the face that much larger.
  const double factor = std::clamp(*se->Value / *pe->Value, 0.125, 8.0);
  if (factor == 1 || !profile->Lights) return profile;
  auto copy = std::make_shared<LightingProfile>(*profile);
  std::vector<InfluencePtr> influences;
  influences.reserve(profile->Lights->size());
  for (const InfluencePtr& influence : *profile->Lights) {
    influences.push_back(influence ? ScaleResponse(influence, factor) : influence);
  }
  copy->Lights = std::move(influences);
  return copy;
}

FaceSample LightingController::FollowModelExposure(const LightingTarget& target,
                                                   const FaceSample& sample,
                                                   const ControllerList& lights) const {
  if (!look_.Profile) return sample;
  const bool exposure_fixed = ExposureFixed(*look_.Profile, ExposureOf(sample.Camera));
  const bool white_fixed = WhiteBalanceFixed(*look_.Profile, sample);
  if (exposure_fixed && white_fixed) return sample;
  const ProfilePtr model = LightingProfile::ForPreset(CameraModel(look_.Profile, sample),
                                                      target.PresetId.value_or(std::string()));
  const LightingSolution state = SolutionFromState(*model, lights);
  util::LinearRgb m;
  util::LinearRgb p;
  for (int i = 0; i < kRegions; ++i) {
    if (!target.Regions || i >= static_cast<int>(target.Regions->size()) || !(*target.Regions)[i] ||
        i >= static_cast<int>(sample.Regions.size())) {
      continue;
    }
    m = m + sample.Regions[i].Mean;
    if (state.Predicted && i < static_cast<int>(state.Predicted->size())) {
      p = p + (*state.Predicted)[i];
    }
  }
  if (m.R <= 0 || m.G <= 0 || m.B <= 0 || p.Y() <= 0) return sample;
  util::LinearRgb ratio;
  if (white_fixed) {
    const double k = p.Y() / m.Y();
    ratio = {k, k, k};
  } else {
    ratio = {p.R / m.R, p.G / m.G, p.B / m.B};
  }
  // With the exposure fixed the face keeps its measured luminance and follows only in colour.
  if (exposure_fixed) ratio = ratio * (m.Y() / Scale(m, ratio).Y());
  FaceSample followed = sample;
  for (RegionReading& reading : followed.Regions) {
    const util::LinearRgb old = reading.Mean;
    reading.Mean = Scale(old, ratio);
    const double f = old.Y() > 0 ? reading.Mean.Y() / old.Y() : ratio.Y();
    if (reading.Statistics) {
      reading.Statistics->ShadowY *= f;
      reading.Statistics->MedianY *= f;
      reading.Statistics->HighlightY *= f;
    }
  }
  return followed;
}

}  // namespace lumora::looks
