// A colour in linear light (sRGB primaries), the form in which light contributions are added and
// scaled.
#pragma once

#include <iosfwd>
#include <string>

namespace lumora::util {

struct LinearRgb {
  double R = 0;
  double G = 0;
  double B = 0;

  // Relative luminance.
  constexpr double Y() const { return 0.2126 * R + 0.7152 * G + 0.0722 * B; }

  friend constexpr LinearRgb operator+(const LinearRgb& a, const LinearRgb& b) {
    return {a.R + b.R, a.G + b.G, a.B + b.B};
  }
  friend constexpr LinearRgb operator-(const LinearRgb& a, const LinearRgb& b) {
    return {a.R - b.R, a.G - b.G, a.B - b.B};
  }
  friend constexpr LinearRgb operator*(const LinearRgb& a, double k) {
    return {a.R * k, a.G * k, a.B * k};
  }
  friend constexpr LinearRgb operator*(double k, const LinearRgb& a) { return a * k; }

  // Component-wise; two NaN components count as equal.
  friend bool operator==(const LinearRgb& a, const LinearRgb& b);

  // "LinearRgb { R = 1, G = 1, B = 1, Y = 1 }".
  std::string ToString() const;
};

std::ostream& operator<<(std::ostream& out, const LinearRgb& colour);

}  // namespace lumora::util
