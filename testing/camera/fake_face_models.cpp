#include "testing/camera/fake_face_models.h"

#include <algorithm>
#include <limits>

namespace lumora::testing {

looks::FaceBounds BoxOf(const looks::LandmarkList& landmarks) {
  float min_x = std::numeric_limits<float>::max(), min_y = min_x;
  float max_x = std::numeric_limits<float>::lowest(), max_y = max_x;
  for (const auto& p : landmarks) {
    min_x = std::min(min_x, p.X);
    max_x = std::max(max_x, p.X);
    min_y = std::min(min_y, p.Y);
    max_y = std::max(max_y, p.Y);
  }
  return {min_x, min_y, max_x - min_x, max_y - min_y};
}

}  // namespace lumora::testing
