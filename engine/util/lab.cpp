/*
 * Compares and prints Lab colours component by component; Same treats two NaNs as equal because
 * the built-in comparison would make a colour with a NaN component differ from itself.
 */
#include "engine/util/lab.h"

#include <cmath>
#include <ostream>

#include "engine/util/number_text.h"

namespace lumora::util {
namespace {

bool Same(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

}  // namespace

bool operator==(const Lab& a, const Lab& b) {
  return Same(a.L, b.L) && Same(a.A, b.A) && Same(a.B, b.B);
}

std::string Lab::ToString() const {
  return "Lab { L = " + FormatShortest(L) + ", A = " + FormatShortest(A) +
         ", B = " + FormatShortest(B) + " }";
}

std::ostream& operator<<(std::ostream& out, const Lab& colour) { return out << colour.ToString(); }

}  // namespace lumora::util
