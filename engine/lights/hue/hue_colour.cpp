/*
 * Converts between sRGB or kelvin and the xy and mirek values of Hue lights, keeping results
 * within what a light can show. ToXy goes through linear RGB and XYZ and ends in ClampToGamut,
 * which uses the triangle helpers; ToRgb runs the other way but applies no gamut. All functions
 * are pure, and the only shared data are the three constant triangles.
 */
#include "engine/lights/hue/hue_colour.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "engine/util/lighting_colour.h"

namespace lumora::hue {

namespace {

bool Same(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }
bool Same(const XyPoint& a, const XyPoint& b) {
  return Same(a.first, b.first) && Same(a.second, b.second);
}

// Each product tells on which side of an edge the point lies. Mixed signs mean outside, so the
// corners may run in either direction, and a zero, a point on an edge, counts as inside.
bool Contains(const HueGamut& g, double px, double py) {
  const auto [rx, ry] = g.Red;
  const auto [gx, gy] = g.Green;
  const auto [bx, by] = g.Blue;
  const double d1 = (px - gx) * (ry - gy) - (rx - gx) * (py - gy);
  const double d2 = (px - bx) * (gy - by) - (gx - bx) * (py - by);
  const double d3 = (px - rx) * (by - ry) - (bx - rx) * (py - ry);
  const bool negative = d1 < 0 || d2 < 0 || d3 < 0;
  const bool positive = d1 > 0 || d2 > 0 || d3 > 0;
  return !(negative && positive);
}

XyPoint Closest(const XyPoint& a, const XyPoint& b, double px, double py) {
  const double dx = b.first - a.first;
  const double dy = b.second - a.second;
  const double length = dx * dx + dy * dy;
  // Projects the point onto the line as a fraction of the way from a to b. The clamp below keeps
  // it on the segment, and two equal corners give 0 instead of a division by zero.
  double t = length > 0 ? ((px - a.first) * dx + (py - a.second) * dy) / length : 0.0;
  t = std::clamp(t, 0.0, 1.0);
  return {a.first + t * dx, a.second + t * dy};
}

}  // namespace

const HueGamut HueGamut::A{{0.704, 0.296}, {0.2151, 0.7106}, {0.138, 0.08}};
const HueGamut HueGamut::B{{0.675, 0.322}, {0.409, 0.518}, {0.167, 0.04}};
const HueGamut HueGamut::C{{0.6915, 0.3083}, {0.17, 0.7}, {0.1532, 0.0475}};

bool HueGamut::IsReported(const HueColourJson& colour) {
  return colour.Gamut && colour.Gamut->Red && colour.Gamut->Green && colour.Gamut->Blue;
}

HueGamut HueGamut::From(const std::optional<HueColourJson>& colour) {
  if (colour && IsReported(*colour)) {
    const HueGamutJson& g = *colour->Gamut;
    return {{g.Red->X, g.Red->Y}, {g.Green->X, g.Green->Y}, {g.Blue->X, g.Blue->Y}};
  }
  // A missing colour or letter compares unequal to both letters and so ends at C.
  const std::optional<std::string> letter = colour ? colour->GamutType : std::nullopt;
  if (letter == "A") return A;
  if (letter == "B") return B;
  return C;
}

bool operator==(const HueGamut& a, const HueGamut& b) {
  return Same(a.Red, b.Red) && Same(a.Green, b.Green) && Same(a.Blue, b.Blue);
}

XyPoint HueColourSpace::ToXy(std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                             const HueGamut& gamut) {
  const auto [r, g, b] = util::LightingColour::ToLinear(util::Color{255, red, green, blue});
  const double x = 0.4124 * r + 0.3576 * g + 0.1805 * b;
  const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
  const double z = 0.0193 * r + 0.1192 * g + 0.9505 * b;
  const double s = x + y + z;
  // Black sums to 0 and has no chromaticity, so it takes the D65 white point instead of dividing
  // by zero.
  if (s <= 0) return ClampToGamut(gamut, 0.3127, 0.329);
  return ClampToGamut(gamut, x / s, y / s);
}

Rgb8 HueColourSpace::ToRgb(double x, double y) {
  const Rgb8 white{255, 255, 255};
  // Written as a negation so that NaN also returns white.
  if (!(y > 0)) return white;
  // The luminance is taken as 1, which is why the middle term of each row below stands without a
  // factor.
  const double cx = x / y;
  const double cz = (1 - x - y) / y;
  double r = cx * 3.2406 - 1.5372 - cz * 0.4986;
  double g = cx * -0.9689 + 1.8758 + cz * 0.0415;
  double b = cx * 0.0557 - 0.204 + cz * 1.057;
  // A negative channel means the point lies outside sRGB; it is cut to 0 before scaling.
  r = std::max(r, 0.0);
  g = std::max(g, 0.0);
  b = std::max(b, 0.0);
  const double m = std::max({r, g, b});
  if (!(m > 0)) return white;
  // Scaling by the largest channel keeps the ratios: linear (2, 1, 0) becomes (1, 0.5, 0).
  const util::Color shown = util::LightingColour::ToSrgb({r / m, g / m, b / m});
  return {shown.R, shown.G, shown.B};
}

XyPoint HueColourSpace::ClampToGamut(const HueGamut& gamut, double x, double y) {
  if (Contains(gamut, x, y)) return {x, y};
  const XyPoint candidates[] = {Closest(gamut.Red, gamut.Green, x, y),
                                Closest(gamut.Green, gamut.Blue, x, y),
                                Closest(gamut.Blue, gamut.Red, x, y)};
  XyPoint best = candidates[0];
  double best_distance = INFINITY;
  for (const XyPoint& c : candidates) {
    const double d = (c.first - x) * (c.first - x) + (c.second - y) * (c.second - y);
    // The strict comparison lets the earlier edge win a tie.
    if (d < best_distance) {
      best_distance = d;
      best = c;
    }
  }
  return best;
}

int HueColourSpace::ToMirek(double kelvin, MirekRange range) {
  if (range.Minimum > range.Maximum) {
    throw std::invalid_argument("The mirek range must have its minimum below its maximum.");
  }
  // Keeps the division finite: NaN, zero and negative input count as 1 kelvin, the warm end of the
  // scale.
  const double k = kelvin < 1 || std::isnan(kelvin) ? 1.0 : kelvin;
  // 6500 K gives 153.85 and rounds to 154. The limits are applied while the value is still a
  // double, so the cast only sees a number within the range.
  const double m = std::nearbyint(1'000'000.0 / k);
  if (m < range.Minimum) return range.Minimum;
  if (m > range.Maximum) return range.Maximum;
  return static_cast<int>(m);
}

// Zero or a negative mirek counts as 1, giving 1,000,000 K rather than infinity or a negative
// temperature.
double HueColourSpace::ToKelvin(int mirek) { return 1'000'000.0 / (mirek <= 0 ? 1 : mirek); }

}  // namespace lumora::hue
