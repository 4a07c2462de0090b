/*
 * Checks RoundHalfEven against a table of ties, near-ties, NaN and values beyond the int range.
 */
#include "engine/lights/kit/round_half_even.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

namespace lumora::lights::kit {
namespace {

TEST(RoundHalfEvenTest, HalvesGoToTheEvenNeighbourAndOutOfRangeValuesSaturate) {
  struct Case {
    double value;
    int rounded;
  };
  // 2.4999 and 2.5001 show that only an exact half goes to the even side; the infinities saturate
  // just as 1e12 does.
  const Case cases[] = {
      {2.5, 2},
      {3.5, 4},
      {-2.5, -2},
      {-3.5, -4},
      {2.4999, 2},
      {2.5001, 3},
      {0.5, 0},
      {-0.5, 0},
      {std::nan(""), 0},
      {1e12, INT_MAX},
      {-1e12, INT_MIN},
      {std::numeric_limits<double>::infinity(), INT_MAX},
      {-std::numeric_limits<double>::infinity(), INT_MIN},
  };
  for (const Case& c : cases) EXPECT_EQ(RoundHalfEven(c.value), c.rounded) << c.value;
}

}  // namespace
}  // namespace lumora::lights::kit
