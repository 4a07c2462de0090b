// What the lights' own moves teach about the measured profile: how strongly a light's response
// really reaches the face, and how a built-in look's colour comes out on it. Each lesson answers
// the profile to use from then on, or none when the move taught nothing; the caller puts it in
// place of the one it learned from.
#pragma once

#include <optional>
#include <string>

#include "engine/looks/face_sample.h"
#include "engine/looks/lighting_presets.h"
#include "engine/looks/lighting_profile.h"
#include "engine/looks/lighting_solver.h"

namespace lumora::looks {

class ProfileLearning {
 public:
  struct MoveGainResult {
    bool Found = false;
    double Gain = 0;
  };
  struct ScaledProfile {
    ProfilePtr Profile{};  // none when no influence changed
    bool AtLimit = false;
  };

  // The observed change of the face over the predicted one, for a move from `state` to `moved`
  // between two comparable faces.
  static MoveGainResult MoveGain(const LightingProfile& profile, const FaceSample& before,
                                 const FaceSample& after, const LightingSolution& state,
                                 const LightingSolution& moved);
  // The listed lights' responses moved a fifth of the way towards `gain`, within half and twice
  // the measured response.
  static ScaledProfile ScaleResponses(const LightingProfile& profile, const LightIdSet& lights,
                                      double gain);
  // The profile with the moved lights' responses learned from the move; none when the camera or
  // the faces do not allow a comparison, a moved light sits at its floor or ceiling, or the move
  // predicted no change.
  static ProfilePtr LearnResponse(const LightingProfile& profile, const FaceSample& before,
                                  const FaceSample& after, const LightingSolution& state,
                                  const LightingSolution& moved);
  // The profile with the light's saved colour scale for `output` moved a fifth of the way
  // towards `gain`, within half and twice; none when nothing changes.
  static ProfilePtr LearnColour(const LightingProfile& profile, const std::string& light_id,
                                const LightOutput& output, double gain);

  // Whether the camera's exposure and white balance stay where the profile assumes them; with
  // no status known, only for a simulated profile.
  static bool ExposureFixed(const LightingProfile& profile,
                            const std::optional<CameraControlStatus>& exposure);
  static bool WhiteBalanceFixed(const LightingProfile& profile, const FaceSample& sample);
  static std::optional<CameraControlStatus> ExposureOf(
      const std::optional<CameraSampleMetadata>& camera);
};

}  // namespace lumora::looks
