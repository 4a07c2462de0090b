/*
 * Compares and prints linear colours; the text adds the luminance Y, which is computed from the
 * channels on each call, so equality does not need to look at it.
 */
#include "engine/util/linear_rgb.h"

#include <cmath>
#include <ostream>

#include "engine/util/number_text.h"

namespace lumora::util {
namespace {

bool Same(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

}  // namespace

bool operator==(const LinearRgb& a, const LinearRgb& b) {
  return Same(a.R, b.R) && Same(a.G, b.G) && Same(a.B, b.B);
}

std::string LinearRgb::ToString() const {
  return "LinearRgb { R = " + FormatShortest(R) + ", G = " + FormatShortest(G) +
         ", B = " + FormatShortest(B) + ", Y = " + FormatShortest(Y()) + " }";
}

std::ostream& operator<<(std::ostream& out, const LinearRgb& colour) {
  return out << colour.ToString();
}

}  // namespace lumora::util
