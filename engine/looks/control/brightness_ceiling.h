// The closed loop's brightness ceiling: once the camera has seen a face too bright for it, the
// look it was adjusting is asked no brighter than the brightest usable face seen since. The
// ceiling belongs to one target; a new look starts without one.
#pragma once

#include <optional>
#include <vector>

#include "engine/looks/face_sample.h"
#include "engine/looks/lighting_target.h"

namespace lumora::looks {

class BrightnessCeiling {
 public:
  // The target with every region's brightness (and highlight limit) scaled down so that their
  // mean is the ceiling; the target itself when the ceiling is another target's or not lower.
  LightingTarget Capped(const LightingTarget& target) const;
  // The ceiling of this target becomes the brightest usable face of the samples over the
  // target's regions; it only comes down while the target stays the same. Samples without a
  // usable face leave it alone.
  void Lower(const LightingTarget& target, const std::vector<FaceSample>& samples);
  void Forget() { target_.reset(); }

 private:
  std::optional<LightingTarget> target_{};
  double ceiling_ = 0;
};

}  // namespace lumora::looks
