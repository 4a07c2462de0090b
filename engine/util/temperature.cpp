/*
 * Turns a colour temperature into a display colour. The functions xc and yc approximate the
 * chromaticity of black-body light with cubic polynomials, TemperatureToColor raises that to XYZ
 * at a fixed luminance, and CIEtoRGB applies the matrix, the sRGB curve and the rounding.
 * GetColorFromTemperature clamps its input first, so that finite temperatures stay on the locus,
 * while the ultrabright variant skips all this and picks one of five fixed colours.
 */
#include "engine/util/temperature.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "engine/util/color_helpers.h"
#include "engine/util/number_text.h"

namespace lumora::util::Temperature {
namespace {

constexpr double kLocusMinK = 1667;
constexpr double kLocusMaxK = 25000;

void CheckOnLocus(double kelvin) {
  // Written as a negated range so that NaN, which fails both comparisons, is refused as well.
  if (!(kelvin >= kLocusMinK && kelvin <= kLocusMaxK)) {
    throw std::out_of_range("Value " + FormatShortest(kelvin) + "K is outside of 1667K - 25000K");
  }
}

std::uint8_t ToChannel(double linear) {
  const double v = std::clamp(sRGBInverseGamma(linear), 0.0, 1.0);
  // Adding 0.5 before truncation rounds halves up; the clamp above keeps the result within 0 to
  // 255.
  return static_cast<std::uint8_t>(v * 255 + 0.5);
}

}  // namespace

double xc(double kelvin) {
  CheckOnLocus(kelvin);
  const double t = kelvin;
  const double t2 = t * t;
  const double t3 = t2 * t;
  if (t <= 4000) {
    return -0.2661239e9 / t3 - 0.2343589e6 / t2 + 0.8776956e3 / t + 0.179910;
  }
  return -3.0258469e9 / t3 + 2.1070379e6 / t2 + 0.2226347e3 / t + 0.240390;
}

double yc(double kelvin) {
  // This call also does the range check for yc, so it has to come before the polynomials.
  const double x = xc(kelvin);
  const double x2 = x * x;
  const double x3 = x2 * x;
  if (kelvin <= 2222) {
    return -1.1063814 * x3 - 1.34811020 * x2 + 2.18555832 * x - 0.20219683;
  }
  if (kelvin <= 4000) {
    return -0.9549476 * x3 - 1.37418593 * x2 + 2.09137015 * x - 0.16748867;
  }
  return 3.0817580 * x3 - 5.87338670 * x2 + 3.75112997 * x - 0.37001483;
}

double sRGBInverseGamma(double value) {
  if (std::isnan(value)) {
    throw std::invalid_argument(FormatShortest(value) + " is invalid for sRGBInverseGamma");
  }
  if (value <= 0.0031308) return 12.92 * value;
  return 1.055 * std::pow(value, 1 / 2.4) - 0.055;
}

Color CIEtoRGB(double x, double y, double z) {
  const double r = 3.2406255 * x - 1.537208 * y - 0.4986286 * z;
  const double g = -0.9689307 * x + 1.8757561 * y + 0.0415175 * z;
  const double b = 0.0557101 * x - 0.2040211 * y + 1.0569959 * z;
  return Color{255, ToChannel(r), ToChannel(g), ToChannel(b)};
}

Color TemperatureToColor(double kelvin) {
  const double x = xc(kelvin);
  const double y = yc(kelvin);
  constexpr double kLuminance = 0.8;
  // Dividing by y turns chromaticity into XYZ: X = Y * x / y and Z = Y * (1 - x - y) / y, with Y
  // being kLuminance.
  return CIEtoRGB(kLuminance * x / y, kLuminance, kLuminance * (1 - x - y) / y);
}

Color GetColorFromTemperature(double kelvin) {
  // NaN passes both tests and is refused by the locus.
  if (kelvin <= 1700) kelvin = 1700;
  if (kelvin >= 10000) kelvin = 10000;
  return TemperatureToColor(kelvin);
}

Color GetUltrabrightColorFromTemperature(double kelvin) {
  static const Color kRed = ColorHelpers::HexToRGB("#FF0000");
  static const Color kYellow = ColorHelpers::HexToRGB("#FFFF00");
  static const Color kWhite = ColorHelpers::HexToRGB("#FFFFFF");
  static const Color kCyan = ColorHelpers::HexToRGB("#00FFFF");
  static const Color kBlue = ColorHelpers::HexToRGB("#0000FF");
  // Kept as a double so that huge values and NaN fall to the last band instead of overflowing.
  const double band = std::trunc((kelvin - 1700) / 8300 * 5);
  // A band is 8300 / 5 = 1660 K wide, counted from 1700 K. For 5000 K the quotient is 1.99,
  // truncated to 1, which is yellow; 10000 K gives 5 and reaches the final return.
  if (band == 0) return kRed;
  if (band == 1) return kYellow;
  if (band == 2) return kWhite;
  if (band == 3) return kCyan;
  return kBlue;
}

}  // namespace lumora::util::Temperature
