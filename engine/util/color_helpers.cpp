#include "engine/util/color_helpers.h"

#include <cmath>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include "engine/base/text/hex_digits.h"

namespace lumora::util::ColorHelpers {
namespace {

std::uint8_t Blend(std::uint8_t from, std::uint8_t to, double t) {
  const double value = std::trunc(from + (to - from) * t);
  // Keeps an out-of-range t from wrapping a channel (or converting a NaN).
  if (!(value > 0)) return 0;
  if (value > 255) return 255;
  return static_cast<std::uint8_t>(value);
}

}  // namespace

Color HexToRGB(std::string_view text) {
  const auto fail = [&] {
    return std::invalid_argument("Invalid Hex format " + std::string(text));
  };
  if (text.size() != 7 || text[0] != '#') throw fail();
  std::uint8_t channels[3];
  for (int i = 0; i < 3; ++i) {
    const int high = text::HexDigitValue(text[1 + 2 * i]);
    const int low = text::HexDigitValue(text[2 + 2 * i]);
    if (high < 0 || low < 0) throw fail();
    channels[i] = static_cast<std::uint8_t>(high * 16 + low);
  }
  return Color{255, channels[0], channels[1], channels[2]};
}

Color InterpolateColors(Color c1, Color c2, double t) {
  if (std::isnan(t)) return c1;
  return Color{Blend(c1.A, c2.A, t), Blend(c1.R, c2.R, t), Blend(c1.G, c2.G, t),
               Blend(c1.B, c2.B, t)};
}

}  // namespace lumora::util::ColorHelpers
