// The colour vocabulary of Hue lights: a light's gamut triangle in CIE 1931 xy, and the
// conversions between the engine's sRGB and kelvin and the bridge's xy and mirek.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>

#include "engine/lights/hue/hue_records.h"

namespace lumora::hue {

using XyPoint = std::pair<double, double>;

struct HueGamut {
  XyPoint Red;
  XyPoint Green;
  XyPoint Blue;

  static const HueGamut A;
  static const HueGamut B;
  static const HueGamut C;

  // The reported triangle when all three corners are there, else the triangle of the gamut
  // letter ("A", "B"; anything else is C).
  static HueGamut From(const std::optional<HueColourJson>& colour);
  static bool IsReported(const HueColourJson& colour);

  // NaN equals NaN, so a spec compares equal to itself.
  friend bool operator==(const HueGamut& a, const HueGamut& b);
};

struct Rgb8 {
  std::uint8_t Red = 0;
  std::uint8_t Green = 0;
  std::uint8_t Blue = 0;
  friend bool operator==(const Rgb8&, const Rgb8&) = default;
};

struct MirekRange {
  int Minimum = 0;
  int Maximum = 0;
  friend bool operator==(const MirekRange&, const MirekRange&) = default;
};

struct HueColourSpace {
  // The chromaticity of the colour, moved into the gamut; its brightness is lost.
  static XyPoint ToXy(std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                      const HueGamut& gamut);
  // The colour of that point at full brightness (its largest channel 255).
  static Rgb8 ToRgb(double x, double y);
  static XyPoint ClampToGamut(const HueGamut& gamut, double x, double y);
  // Throws std::invalid_argument for a range whose minimum exceeds its maximum.
  static int ToMirek(double kelvin, MirekRange range);
  static double ToKelvin(int mirek);
};

}  // namespace lumora::hue
