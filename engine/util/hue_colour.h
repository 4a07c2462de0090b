// Conversions between a colour and the hue/saturation pair of colour lights' sliders. Colours made
// here are always at full value: saturation 0 is white.
#pragma once

#include "engine/util/color.h"

namespace lumora::util::HueColour {

// False for greys (red, green and blue all equal), whose hue cannot be read back.
bool HasHue(Color colour);

// Hue in degrees, 0 up to but not including 360; 0 for greys.
double FromColour(Color colour);

// Saturation in percent, 0 to 100; 0 for black.
double SaturationFromColour(Color colour);

// The opaque colour of `hue` degrees (any angle; NaN reads as 0) at `saturation` percent (clamped
// to 0..100; NaN reads as 0). Channels round halves to the even neighbour.
Color ToColour(double hue, double saturation);

}  // namespace lumora::util::HueColour
