// A target look: how each face region should look, scaled by an overall intensity and by
// per-region gains, and the tolerances within which a look counts as reached.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/looks/face_region.h"
#include "engine/looks/face_sample.h"
#include "engine/looks/light_position.h"
#include "engine/util/linear_rgb.h"

namespace lumora::looks {

struct LightingProfile;

struct RegionTarget {
  double Y = 0;
  std::optional<double> Kelvin{};
  std::optional<double> HueDegrees{};
  std::optional<util::LinearRgb> Chroma{};
  std::optional<double> Contrast{};
  std::optional<double> HighlightLimit{};

  std::string ToString() const;
  friend bool operator==(const RegionTarget& a, const RegionTarget& b);
};

struct LightingTarget {
  std::optional<std::string> PresetId{};
  std::optional<std::vector<std::optional<RegionTarget>>> Regions{};
  std::int32_t Version = 0;
  std::optional<LightPosition> KeySide{};
  std::optional<ValueList> IntensityFloor{};
  double IntensityPercent = 100;
  std::optional<ValueList> Gains{};

  // A custom look from the five region readings of a face sample (pixel counts unused).
  static LightingTarget Capture(std::span<const RegionReading> regions);
  // core::ArgumentError naming "percent" unless 0 <= percent <= 100.
  static LightingTarget WithIntensity(const LightingTarget& target, const LightingProfile& profile,
                                      double percent);

  // Compact JSON; throws json::JsonError for a non-finite number.
  std::string ToJson() const;
  // Read, normalised and checked; none for anything unusable. Never throws.
  static std::optional<LightingTarget> FromJson(std::string_view text);

  std::string ToString() const;
  friend bool operator==(const LightingTarget& a, const LightingTarget& b);
};

struct LightingTolerances {
  double Brightness = 0.1;  // mean relative luminance error
  double Colour = 0.1;      // root-mean-square chroma difference

  static const LightingTolerances& Default();
  std::string ToString() const;
  friend bool operator==(const LightingTolerances&, const LightingTolerances&) = default;
};

}  // namespace lumora::looks
