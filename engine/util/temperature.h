// The black-body colour of a colour temperature, from the Planckian locus (cubic approximation of
// its chromaticity, valid from 1667 K to 25000 K) through CIE XYZ to 8-bit sRGB.
#pragma once

#include "engine/util/color.h"

namespace lumora::util::Temperature {

// Chromaticity x and y of the locus at `kelvin`. Outside 1667-25000 K (or NaN) both throw
// std::out_of_range "Value <kelvin>K is outside of 1667K - 25000K".
double xc(double kelvin);
double yc(double kelvin);

// The sRGB transfer curve for a linear value; NaN throws std::invalid_argument.
double sRGBInverseGamma(double value);

// CIE XYZ to an opaque colour, each channel clamped to 0..1 and rounded half up.
Color CIEtoRGB(double x, double y, double z);

// The locus colour at `kelvin` with luminance 0.8; throws as xc does.
Color TemperatureToColor(double kelvin);

// The locus colour with `kelvin` clamped into 1700-10000 K (only NaN throws).
Color GetColorFromTemperature(double kelvin);

// Five hard bands of saturated colours over 1700-10000 K: red, yellow, white, cyan, blue.
Color GetUltrabrightColorFromTemperature(double kelvin);

}  // namespace lumora::util::Temperature
