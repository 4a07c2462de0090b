// What the controller learns from its own moves, and how it corrects for a camera that sets its
// exposure or white balance on its own.
#include <algorithm>
#include <cmath>

#include "engine/looks/control/lighting_controller.h"
#include "engine/looks/control/lighting_observation.h"
#include "engine/looks/control/profile_learning.h"

namespace lumora::looks {

namespace {

// Uses the gap between the profile's prediction and the camera's reading in two ways.
// LearnResponse and LearnColour store an improved profile, while CameraModel adapts the profile to
// the exposure and FollowModelExposure adapts a sample to the model, both working on copies.
// FollowModelExposure builds on CameraModel, so its prediction already allows for a known exposure
// change. Profiles are replaced as whole shared objects, so code still holding an older pointer is
// not disturbed.
constexpr int kRegions = static_cast<int>(kRegionCount);

util::LinearRgb Scale(const util::LinearRgb& a, const util::LinearRgb& b) {
  return {a.R * b.R, a.G * b.G, a.B * b.B};
}

}  // namespace

// The move must belong to the very profile object now in use. A result for a replaced profile is
// dropped, and so is one for a scaled copy from CameraModel. A null result leaves the profile as
// it is.
void LightingController::LearnResponse(const ProfilePtr& profile, const FaceSample& before,
                                       const FaceSample& after, const LightingSolution& state,
                                       const LightingSolution& moved) {
  if (!profile || profile != look_.Profile) return;
  if (ProfilePtr learned = ProfileLearning::LearnResponse(*profile, before, after, state, moved)) {
    look_.Profile = std::move(learned);
  }
}

void LightingController::LearnColour(const std::string& light_id, const LightOutput& output,
                                     double gain) {
  if (!look_.Profile) return;
  if (ProfilePtr learned = ProfileLearning::LearnColour(*look_.Profile, light_id, output, gain)) {
    look_.Profile = std::move(learned);
  }
}

// Tells whether the sample's camera settings can be related to the profile's. Control data missing
// on both sides passes, on one side fails. White balance must match exactly, but exposures may
// differ if both are positive and in seconds: 0.01 against 0.02 passes, 0 against 0.02 fails.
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

// Returns the same pointer when there is nothing to scale, so callers must not take the result for
// a private copy.
ProfilePtr LightingController::CameraModel(const ProfilePtr& profile, const FaceSample& sample) {
  if (!profile) return profile;
  const std::optional<CameraControlStatus> pe = ProfileLearning::ExposureOf(profile->Camera);
  const std::optional<CameraControlStatus> se = ProfileLearning::ExposureOf(sample.Camera);
  if (!ProfileLearning::ExposureFixed(*profile, se)) return profile;
  // Writing the test as !(x > 0) rejects NaN as well as zero and negative values, which protects
  // the division below.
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

// Sums the measured and predicted light over the targeted regions, and applies the resulting ratio
// to every region of a copy. The sample comes back unchanged when both camera controls are fixed
// or the sums give no usable ratio.
FaceSample LightingController::FollowModelExposure(const LightingTarget& target,
                                                   const FaceSample& sample,
                                                   const ControllerList& lights) const {
  if (!look_.Profile) return sample;
  const bool exposure_fixed =
      ProfileLearning::ExposureFixed(*look_.Profile, ProfileLearning::ExposureOf(sample.Camera));
  const bool white_fixed = ProfileLearning::WhiteBalanceFixed(*look_.Profile, sample);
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
  // The measured sums are divisors below, and a prediction without luminance would turn the face
  // black. With no targeted region the sums stay zero, so that case ends here too.
  if (m.R <= 0 || m.G <= 0 || m.B <= 0 || p.Y() <= 0) return sample;
  util::LinearRgb ratio;
  // One factor for all channels keeps the colour: a measured luminance of 0.2 against a predicted
  // 0.3 scales each channel by 1.5.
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
    // The statistics hold luminance only, so they follow the region's change in luminance. A black
    // region has no such quotient and uses the luminance of the ratio itself.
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
