#include "engine/util/hue.h"

#include <array>
#include <cmath>

#include "engine/util/color_helpers.h"

namespace lumora::util::Hue {
namespace {

using ColorHelpers::HexToRGB;

std::weak_ordering ComparePositions(double a, double b) {
  const bool a_nan = std::isnan(a);
  const bool b_nan = std::isnan(b);
  if (a_nan || b_nan) return b_nan <=> a_nan;
  if (a < b) return std::weak_ordering::less;
  if (a > b) return std::weak_ordering::greater;
  return std::weak_ordering::equivalent;
}

}  // namespace

bool operator==(const LinearGradientStop& a, const LinearGradientStop& b) {
  return a.colour == b.colour && ComparePositions(a.position, b.position) == 0;
}

std::weak_ordering operator<=>(const LinearGradientStop& a, const LinearGradientStop& b) {
  if (const auto by_colour = a.colour <=> b.colour; by_colour != 0) return by_colour;
  return ComparePositions(a.position, b.position);
}

std::span<const LinearGradientStop> HueGradientStops() {
  static const std::array<LinearGradientStop, 7> kStops{{
      {HexToRGB("#E63946"), 0},
      {HexToRGB("#FFCF8E"), 0.1615},
      {HexToRGB("#17C3B2"), 0.329},
      {HexToRGB("#4CC9F0"), 0.5061},
      {HexToRGB("#7089FF"), 0.6744},
      {HexToRGB("#FF87B2"), 0.83866},
      {HexToRGB("#E63946"), 1.0},
  }};
  return kStops;
}

std::span<const LinearGradientStop> UltrabrightHueStops() {
  static const std::array<LinearGradientStop, 14> kStops{{
      {HexToRGB("#FF0000"), 0},
      {HexToRGB("#FF0000"), 1.0 / 7},
      {HexToRGB("#FFFF00"), 1.0 / 7},
      {HexToRGB("#FFFF00"), 2.0 / 7},
      {HexToRGB("#00FF00"), 2.0 / 7},
      {HexToRGB("#00FF00"), 3.0 / 7},
      {HexToRGB("#00FFFF"), 3.0 / 7},
      {HexToRGB("#00FFFF"), 4.0 / 7},
      {HexToRGB("#0000FF"), 4.0 / 7},
      {HexToRGB("#0000FF"), 5.0 / 7},
      {HexToRGB("#FF00FF"), 5.0 / 7},
      {HexToRGB("#FF00FF"), 6.0 / 7},
      {HexToRGB("#FFFFFF"), 6.0 / 7},
      {HexToRGB("#FFFFFF"), 1.0},
  }};
  return kStops;
}

std::optional<std::pair<LinearGradientStop, LinearGradientStop>> GetGradientStopsPair(
    std::span<const LinearGradientStop> stops, double t) {
  for (std::size_t i = 0; i + 1 < stops.size(); ++i) {
    if (stops[i].position <= t && t <= stops[i + 1].position) {
      return std::pair{stops[i], stops[i + 1]};
    }
  }
  return std::nullopt;
}

Color GetColorFromHue(double degrees) {
  const auto stops = HueGradientStops();
  if (!(degrees > 0)) return stops.front().colour;
  if (degrees >= 360) return stops.back().colour;
  const double t = degrees / 360;
  const auto pair = GetGradientStopsPair(stops, t);
  if (!pair) return stops.front().colour;
  const auto& [a, b] = *pair;
  return ColorHelpers::InterpolateColors(a.colour, b.colour,
                                         (t - a.position) / (b.position - a.position));
}

Color GetUltrabrightColorFromHue(double degrees) {
  static const std::array<Color, 7> kBands{
      HexToRGB("#FF0000"), HexToRGB("#FFFF00"), HexToRGB("#00FF00"), HexToRGB("#00FFFF"),
      HexToRGB("#0000FF"), HexToRGB("#FF00FF"), HexToRGB("#FFFFFF"),
  };
  // NaN reads as the start of the wheel, as it does on the soft gradient.
  if (!(degrees > 0)) return kBands.front();
  if (degrees >= 360) return kBands.back();
  const auto band = static_cast<std::size_t>(degrees / 360 * 7);
  return kBands[band < kBands.size() ? band : kBands.size() - 1];
}

}  // namespace lumora::util::Hue
