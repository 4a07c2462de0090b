/*
 * Gives face regions and their luminance statistics a text form, compares statistics field by
 * field, and works out contrast on demand from the shadow and highlight levels.
 */
#include "engine/looks/face_region.h"

#include <algorithm>

#include "engine/core/model/record_text.h"

namespace lumora::looks {

std::string ToString(FaceRegion region) {
  switch (region) {
    case FaceRegion::Forehead:
      return "Forehead";
    case FaceRegion::LeftCheek:
      return "LeftCheek";
    case FaceRegion::RightCheek:
      return "RightCheek";
    case FaceRegion::Nose:
      return "Nose";
    case FaceRegion::Chin:
      return "Chin";
  }
  // A value outside the named regions, such as 7 cast to the enum, comes out as its number.
  return std::to_string(static_cast<int>(region));
}

double RegionStatistics::Contrast() const {
  // Shadows at 0.2 and highlights at 0.6 give 0.4 / 0.8 = 0.5. The 0.001 floor makes an all-black
  // region give 0 instead of dividing zero by zero.
  return (HighlightY - ShadowY) / std::max(HighlightY + ShadowY, 0.001);
}

bool operator==(const RegionStatistics& a, const RegionStatistics& b) {
  using core::SameDouble;
  return SameDouble(a.ShadowY, b.ShadowY) && SameDouble(a.MedianY, b.MedianY) &&
         SameDouble(a.HighlightY, b.HighlightY) &&
         SameDouble(a.DarkClippedFraction, b.DarkClippedFraction) &&
         SameDouble(a.BrightClippedFraction, b.BrightClippedFraction) &&
         SameDouble(a.Coverage, b.Coverage);
}

std::string RegionStatistics::ToString() const {
  return core::RecordText("RegionStatistics")
      .Field("ShadowY", ShadowY)
      .Field("MedianY", MedianY)
      .Field("HighlightY", HighlightY)
      .Field("DarkClippedFraction", DarkClippedFraction)
      .Field("BrightClippedFraction", BrightClippedFraction)
      .Field("Coverage", Coverage)
      .Field("Contrast", Contrast())
      .Done();
}

}  // namespace lumora::looks
