// The whole-number hue and saturation a colour light's wire takes for a colour.
#pragma once

#include <utility>

#include "engine/util/color.h"

namespace lumora::lights::kit {

// Hue in degrees 0..360 (360 only by rounding up, standing for 0) and saturation 0..100 of the
// colour's brightest channel, both rounded halves to even; 0 and 0 for black and greys.
std::pair<int, int> HueSaturationPercent(util::Color colour);

}  // namespace lumora::lights::kit
