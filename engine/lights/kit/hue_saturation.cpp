#include "engine/lights/kit/hue_saturation.h"

#include <algorithm>
#include <cmath>

namespace lumora::lights::kit {

std::pair<int, int> HueSaturationPercent(util::Color colour) {
  const double r = colour.R / 255.0;
  const double g = colour.G / 255.0;
  const double b = colour.B / 255.0;
  const double max = std::max({r, g, b});
  const double min = std::min({r, g, b});
  const double delta = max - min;
  double hue = 0;
  if (delta > 0) {
    if (max == r) {
      hue = std::fmod((g - b) / delta, 6.0);
    } else if (max == g) {
      hue = (b - r) / delta + 2;
    } else {
      hue = (r - g) / delta + 4;
    }
    hue *= 60;
    if (hue < 0) hue += 360;
  }
  // Saturation from the unit channels, not from the bytes: the two differ in the last bit, which
  // decides a half.
  const double saturation = max > 0 ? delta / max : 0;
  return {static_cast<int>(std::nearbyint(hue)),
          static_cast<int>(std::nearbyint(saturation * 100))};
}

}  // namespace lumora::lights::kit
