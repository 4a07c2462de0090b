// The whole number a light's wire takes for a value.
#pragma once

namespace lumora::lights::kit {

// The nearest whole number, ties to the even neighbour; 0 for NaN, saturated at the int range.
int RoundHalfEven(double value);

}  // namespace lumora::lights::kit
