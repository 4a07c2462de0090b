/*
 * Works on the six 60-degree sectors of the colour wheel. Reading takes the largest channel,
 * offsets the hue from that primary and measures saturation by the gap to the smallest channel.
 * ToColour goes the other way: it picks the sector, builds the saturated colour and blends it
 * toward white. Brightness is not carried across, so a dark red read and rebuilt comes back as
 * full red.
 */
#include "engine/util/hue_colour.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace lumora::util::HueColour {
namespace {

// Halves to even needs the default rounding mode, which the engine never changes.
std::uint8_t ToChannel(double unit) {
  return static_cast<std::uint8_t>(std::nearbyint(std::clamp(unit, 0.0, 1.0) * 255));
}

}  // namespace

bool HasHue(Color colour) { return !(colour.R == colour.G && colour.G == colour.B); }

double FromColour(Color colour) {
  const double r = colour.R / 255.0;
  const double g = colour.G / 255.0;
  const double b = colour.B / 255.0;
  const double max = std::max({r, g, b});
  const double min = std::min({r, g, b});
  const double d = max - min;
  if (d <= 0) return 0;
  double h;
  if (max == r) {
    h = std::fmod((g - b) / d, 6);  // keeps the dividend's sign; corrected below
  } else if (max == g) {
    h = (b - r) / d + 2;
  } else {
    h = (r - g) / d + 4;
  }
  const double degrees = h * 60;
  return degrees < 0 ? degrees + 360 : degrees;
}

double SaturationFromColour(Color colour) {
  const int largest = std::max({colour.R, colour.G, colour.B});
  const int smallest = std::min({colour.R, colour.G, colour.B});
  if (largest == 0) return 0;
  return (largest - smallest) * 100.0 / largest;
}

Color ToColour(double hue, double saturation) {
  const double s = (saturation > 0 ? std::min(saturation, 100.0) : 0.0) / 100;
  // The inner fmod keeps the sign of the angle, so a turn is added and the outer one brings the
  // sum back below 360: -120 becomes 240, and 780 becomes 420, then 60.
  double h = std::fmod(std::fmod(hue, 360) + 360, 360);
  if (std::isnan(h)) h = 0;  // NaN or infinite angle
  const double x = 1 - std::abs(std::fmod(h / 60, 2) - 1);
  double pure[3];
  switch (static_cast<int>(h / 60)) {
    case 0:
      pure[0] = 1, pure[1] = x, pure[2] = 0;
      break;
    case 1:
      pure[0] = x, pure[1] = 1, pure[2] = 0;
      break;
    case 2:
      pure[0] = 0, pure[1] = 1, pure[2] = x;
      break;
    case 3:
      pure[0] = 0, pure[1] = x, pure[2] = 1;
      break;
    case 4:
      pure[0] = x, pure[1] = 0, pure[2] = 1;
      break;
    default:
      pure[0] = 1, pure[1] = 0, pure[2] = x;
      break;
  }
  // Saturation pulls each channel from 1 toward its pure value: blue at 50 percent has red at 1 -
  // 0.5 * 1 = 0.5.
  const auto channel = [s](double c) { return ToChannel(1 - s * (1 - c)); };
  return Color{255, channel(pure[0]), channel(pure[1]), channel(pure[2])};
}

}  // namespace lumora::util::HueColour
