#include "engine/lights/kit/round_half_even.h"

#include <climits>
#include <cmath>

namespace lumora::lights::kit {

int RoundHalfEven(double value) {
  if (std::isnan(value)) return 0;
  const double r = std::nearbyint(value);  // the default rounding mode: to nearest, ties to even
  if (r >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (r <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(r);
}

}  // namespace lumora::lights::kit
