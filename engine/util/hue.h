// The colour of a hue angle on two fixed gradients: a soft palette for swatches and seven hard
// bands of saturated colours.
#pragma once

#include <compare>
#include <optional>
#include <span>
#include <utility>

#include "engine/util/color.h"

namespace lumora::util::Hue {

struct LinearGradientStop {
  Color colour;
  double position = 0;  // 0 to 1 along the gradient

  // Two NaN positions are equal, and NaN orders before every number, so that equality and
  // ordering agree.
  friend bool operator==(const LinearGradientStop& a, const LinearGradientStop& b);
  friend std::weak_ordering operator<=>(const LinearGradientStop& a, const LinearGradientStop& b);
};

// Seven stops from "#E63946" back to "#E63946".
std::span<const LinearGradientStop> HueGradientStops();

// Fourteen stops: seven bands of equal width with a hard edge at each seventh.
std::span<const LinearGradientStop> UltrabrightHueStops();

// The first neighbouring pair (a, b), in list order, with a.position <= t <= b.position.
std::optional<std::pair<LinearGradientStop, LinearGradientStop>> GetGradientStopsPair(
    std::span<const LinearGradientStop> stops, double t);

// The colour at `degrees` (0 to 360) along HueGradientStops.
Color GetColorFromHue(double degrees);

// The band colour at `degrees`: red, yellow, green, cyan, blue, magenta, white.
Color GetUltrabrightColorFromHue(double degrees);

}  // namespace lumora::util::Hue
