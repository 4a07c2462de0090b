#include "engine/lights/kit/hue_saturation.h"

#include <algorithm>
#include <cmath>

#include "engine/util/hue_colour.h"

namespace lumora::lights::kit {

std::pair<int, int> HueSaturationPercent(util::Color colour) {
  const double hue = util::HueColour::FromColour(colour);
  // Saturation from the unit channels, not from the bytes as HueColour takes it: the two differ
  // in the last bit, which decides a half.
  const double max = std::max({colour.R, colour.G, colour.B}) / 255.0;
  const double min = std::min({colour.R, colour.G, colour.B}) / 255.0;
  const double saturation = max > 0 ? (max - min) / max : 0;
  return {static_cast<int>(std::nearbyint(hue)),
          static_cast<int>(std::nearbyint(saturation * 100))};
}

}  // namespace lumora::lights::kit
