// The 8-bit colour value that lights, swatches and settings exchange. It crosses the C interface
// packed as 0xAARRGGBB and is stored in settings as that packing read as a signed 32-bit integer.
#pragma once

#include <compare>
#include <cstdint>
#include <iosfwd>
#include <string>

namespace lumora::util {

struct Color {
  std::uint8_t A = 0;
  std::uint8_t R = 0;
  std::uint8_t G = 0;
  std::uint8_t B = 0;

  // Member order makes the defaulted comparisons order by A, then R, G, B.
  friend constexpr bool operator==(const Color&, const Color&) = default;
  friend constexpr auto operator<=>(const Color&, const Color&) = default;

  constexpr std::uint32_t ToArgb() const {
    return (std::uint32_t{A} << 24) | (std::uint32_t{R} << 16) | (std::uint32_t{G} << 8) |
           std::uint32_t{B};
  }

  static constexpr Color FromArgb(std::uint32_t argb) {
    return Color{static_cast<std::uint8_t>(argb >> 24), static_cast<std::uint8_t>(argb >> 16),
                 static_cast<std::uint8_t>(argb >> 8), static_cast<std::uint8_t>(argb)};
  }

  // The packing as settings store it: opaque white is -1.
  constexpr std::int32_t ToSignedArgb() const { return static_cast<std::int32_t>(ToArgb()); }

  static constexpr Color FromSignedArgb(std::int32_t argb) {
    return FromArgb(static_cast<std::uint32_t>(argb));
  }

  // "Color (A = 255, R = 230, G = 57, B = 70)".
  std::string ToString() const;
};

std::ostream& operator<<(std::ostream& out, const Color& colour);

}  // namespace lumora::util
