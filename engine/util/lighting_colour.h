// Measurement-grade colour conversions of the Looks features: 8-bit sRGB, linear RGB, CIE XYZ and
// CIE L*a*b* (D65), and the colour treatments that temperature and hue apply to a light.
#pragma once

#include <array>
#include <optional>

#include "engine/util/color.h"
#include "engine/util/lab.h"
#include "engine/util/linear_rgb.h"

namespace lumora::util::LightingColour {

// Entry i is SrgbToLinear(i / 255); built once, so 8-bit decoding costs three look-ups.
const std::array<double, 256>& DecodeTable();

double SrgbToLinear(double v);
// Clamps v to 0..1 first.
double LinearToSrgb(double v);

// Alpha is ignored.
LinearRgb ToLinear(Color colour);
// Opaque; channels round halves to even, and a NaN channel becomes 0.
Color ToSrgb(const LinearRgb& linear);

LinearRgb XyzToLinear(double x, double y, double z);

double LabF(double t);
double LabFInverse(double f);
Lab ToLab(const LinearRgb& linear);
LinearRgb FromLab(const Lab& lab);

// The colour scaled to luminance 1; (1, 1, 1) when it has no positive luminance.
LinearRgb NormaliseY(const LinearRgb& linear);

// The unit-luminance colour of black-body light at `kelvin` (clamped into 1667-25000 K; NaN throws
// std::out_of_range).
LinearRgb Kelvin(double kelvin);

// The unit-luminance, fully saturated colour of a hue angle.
LinearRgb Hue(double degrees);

// Mixes the colour toward white: linear * k + (1 - k).
LinearRgb GreyMix(const LinearRgb& linear, double k);

// The colour as a light tinted by a temperature or a hue would render it, at unit luminance. A
// temperature, shifting from 5000 K, wins over a hue; with neither only the luminance changes.
LinearRgb Treat(std::optional<double> kelvin, std::optional<double> hue, const LinearRgb& colour);

}  // namespace lumora::util::LightingColour
