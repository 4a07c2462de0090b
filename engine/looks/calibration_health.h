// Watches, while a look is held, whether the face still changes the way the profile predicts,
// and after repeated confirmed mismatches says the lighting seems to have changed.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "engine/looks/camera_state.h"
#include "engine/looks/face_region.h"
#include "engine/looks/face_sample.h"

namespace lumora::looks {

class CalibrationHealth {
 public:
  static constexpr int kMaxCount = 6;

  // Not empty once more than two mismatches outweigh the matches.
  std::string Reason() const;
  int Count() const { return count_; }
  // The count kept in the settings for the profile, clamped to 0 to kMaxCount.
  void SetCount(int count) { count_ = count < 0 ? 0 : (count > kMaxCount ? kMaxCount : count); }

  // Whether the observation counted. A mismatch counts only when a confirming sample taken
  // under the same camera state also disagrees with the prediction.
  bool Observe(const FaceSample& before, const FaceSample& after, const RgbList& predicted_before,
               const RgbList& predicted_after, bool skip, const std::optional<FaceSample>& confirm,
               double noise);

  // (judged, matches): the observed change against the predicted one, with the part common to
  // all regions removed.
  static std::pair<bool, bool> Matches(const FaceSample& a, const FaceSample& b,
                                       const RgbList& predicted_a, const RgbList& predicted_b,
                                       double noise);
  static bool SameCameraState(const std::optional<CameraSampleMetadata>& a,
                              const std::optional<CameraSampleMetadata>& b);
  static double Norm(double x, double y, double z);

 private:
  int count_ = 0;
};

}  // namespace lumora::looks
