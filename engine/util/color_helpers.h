// Small colour utilities: parsing "#RRGGBB" texts and blending two colours.
#pragma once

#include <string_view>

#include "engine/util/color.h"

namespace lumora::util::ColorHelpers {

using Color = util::Color;

// "#RRGGBB" (either letter case) to an opaque colour. Throws std::invalid_argument
// "Invalid Hex format <text>" for anything else.
Color HexToRGB(std::string_view text);

// Each channel is c1 + (c2 - c1) * t truncated toward zero: t = 0 gives c1, t = 1 gives c2.
// Channels beyond 0..255 (t outside 0..1) are clamped; a NaN t gives c1.
Color InterpolateColors(Color c1, Color c2, double t);

}  // namespace lumora::util::ColorHelpers
