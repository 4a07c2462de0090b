/*
 * Carries colours between 8-bit sRGB, linear RGB, XYZ and L*a*b*, and builds light tints on top of
 * those steps. Linear RGB is the hub: 8-bit colours enter through the decode table and leave
 * through LinearToSrgb, while Lab passes through XYZ on the way. Kelvin and Hue each yield a
 * colour of luminance 1, and Treat multiplies a colour by such a factor and normalises again. The
 * state kept between calls is the table and the 5000 K reference, both built on first use.
 */
#include "engine/util/lighting_colour.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/util/hue_colour.h"
#include "engine/util/temperature.h"

namespace lumora::util::LightingColour {
namespace {

// D65 reference white.
constexpr double kWhiteX = 0.95047;
constexpr double kWhiteZ = 1.08883;
// The cube root and the straight line of LabF meet here: epsilon * kappa is 8, so the line gives
// 24 / 116 = 6 / 29, which is also the cube root of epsilon.
constexpr double kLabEpsilon = 216.0 / 24389;
constexpr double kLabKappa = 24389.0 / 27;

LinearRgb Times(const LinearRgb& a, const LinearRgb& b) {
  return {a.R * b.R, a.G * b.G, a.B * b.B};
}

LinearRgb Over(const LinearRgb& a, const LinearRgb& b) { return {a.R / b.R, a.G / b.G, a.B / b.B}; }

std::uint8_t ToChannel(double linear) {
  const double v = std::nearbyint(LinearToSrgb(linear) * 255);
  // Converting NaN to an integer is undefined, so it is replaced before the cast.
  return std::isnan(v) ? 0 : static_cast<std::uint8_t>(v);
}

}  // namespace

const std::array<double, 256>& DecodeTable() {
  static const std::array<double, 256> kTable = [] {
    std::array<double, 256> table{};
    for (std::size_t i = 0; i < table.size(); ++i) table[i] = SrgbToLinear(i / 255.0);
    return table;
  }();
  return kTable;
}

double SrgbToLinear(double v) {
  if (v <= 0.04045) return v / 12.92;
  return std::pow((v + 0.055) / 1.055, 2.4);
}

double LinearToSrgb(double v) {
  v = std::clamp(v, 0.0, 1.0);
  if (v <= 0.0031308) return 12.92 * v;
  return 1.055 * std::pow(v, 1 / 2.4) - 0.055;
}

LinearRgb ToLinear(Color colour) {
  const auto& table = DecodeTable();
  return {table[colour.R], table[colour.G], table[colour.B]};
}

Color ToSrgb(const LinearRgb& linear) {
  return Color{255, ToChannel(linear.R), ToChannel(linear.G), ToChannel(linear.B)};
}

LinearRgb XyzToLinear(double x, double y, double z) {
  return {3.2406 * x - 1.5372 * y - 0.4986 * z, -0.9689 * x + 1.8758 * y + 0.0415 * z,
          0.0557 * x - 0.2040 * y + 1.0570 * z};
}

double LabF(double t) {
  if (t > kLabEpsilon) return std::cbrt(t);
  return (t * kLabKappa + 16) / 116;
}

double LabFInverse(double f) {
  const double f3 = f * f * f;
  // Testing the cube, not f, makes the switch fall at the same threshold as in LabF.
  if (f3 > kLabEpsilon) return f3;
  return (116 * f - 16) / kLabKappa;
}

Lab ToLab(const LinearRgb& linear) {
  const auto [r, g, b] = linear;
  const double x = (0.4124 * r + 0.3576 * g + 0.1805 * b) / kWhiteX;
  const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
  const double z = (0.0193 * r + 0.1192 * g + 0.9505 * b) / kWhiteZ;
  const double fx = LabF(x);
  const double fy = LabF(y);
  const double fz = LabF(z);
  return {116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz)};
}

LinearRgb FromLab(const Lab& lab) {
  const double fy = (lab.L + 16) / 116;
  const double x = kWhiteX * LabFInverse(fy + lab.A / 500);
  const double y = LabFInverse(fy);
  const double z = kWhiteZ * LabFInverse(fy - lab.B / 200);
  return XyzToLinear(x, y, z);
}

LinearRgb NormaliseY(const LinearRgb& linear) {
  const double y = linear.Y();
  if (y > 0) return {linear.R / y, linear.G / y, linear.B / y};
  return {1, 1, 1};
}

LinearRgb Kelvin(double kelvin) {
  // NaN stays NaN here and is refused by the locus.
  if (kelvin < 1667) kelvin = 1667;
  if (kelvin > 25000) kelvin = 25000;
  const double x = Temperature::xc(kelvin);
  const double y = Temperature::yc(kelvin);
  const LinearRgb raw = XyzToLinear(x / y, 1, (1 - x - y) / y);
  // Warm light lies outside the sRGB gamut: at 1667 K raw blue is about -0.04. Cutting it to 0
  // changes the luminance, so normalising has to come afterwards.
  return NormaliseY({std::max(raw.R, 0.0), std::max(raw.G, 0.0), std::max(raw.B, 0.0)});
}

LinearRgb Hue(double degrees) { return NormaliseY(ToLinear(HueColour::ToColour(degrees, 100))); }

LinearRgb GreyMix(const LinearRgb& linear, double k) {
  return {linear.R * k + (1 - k), linear.G * k + (1 - k), linear.B * k + (1 - k)};
}

LinearRgb Treat(std::optional<double> kelvin, std::optional<double> hue, const LinearRgb& colour) {
  const LinearRgb base = NormaliseY(colour);
  LinearRgb factor{1, 1, 1};
  // The 35 percent of white keeps every channel of the factor above zero, so a pure red tint still
  // lets some green and blue through.
  if (hue) factor = NormaliseY(GreyMix(Hue(*hue), 0.65));
  if (kelvin) {
    static const LinearRgb kReference = Kelvin(5000);
    factor = Over(Kelvin(*kelvin), kReference);
  }
  // The product of two unit-luminance colours seldom has luminance 1 itself.
  return NormaliseY(Times(base, factor));
}

}  // namespace lumora::util::LightingColour
