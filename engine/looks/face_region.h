// The five face regions every per-region array is indexed by, and the luminance statistics of
// one region's pixels.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "engine/util/linear_rgb.h"

namespace lumora::looks {

// Left and right are the subject's.
enum class FaceRegion : int { Forehead = 0, LeftCheek = 1, RightCheek = 2, Nose = 3, Chin = 4 };

inline constexpr std::size_t kRegionCount = 5;

std::string ToString(FaceRegion region);

// Linear luminance values 0 to 1 of one region.
struct RegionStatistics {
  double ShadowY = 0;     // 10th percentile
  double MedianY = 0;     // 50th percentile
  double HighlightY = 0;  // 90th percentile
  double DarkClippedFraction = 0;
  double BrightClippedFraction = 0;
  double Coverage = 0;

  double Contrast() const;
  std::string ToString() const;
  friend bool operator==(const RegionStatistics& a, const RegionStatistics& b);
};

// Per-region lists as documents hold them: a list that is absent stands for null, and a list of
// the wrong length is refused by the completeness checks rather than by the type.
using RgbList = std::vector<util::LinearRgb>;
using StatisticsList = std::vector<std::optional<RegionStatistics>>;
using ValueList = std::vector<double>;

}  // namespace lumora::looks
