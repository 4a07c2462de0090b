/*
 * Checks the temperature-to-colour functions at the points where their answers switch: range ends,
 * joins between curve pieces, clamps and band edges. Parameterised suites feed tables of
 * temperatures through one test body, while the plain tests cover the transfer curve, the XYZ
 * conversion and the clamped lookup. The tests share no mutable state, so they can run in any
 * order.
 */
#include "engine/util/temperature.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include "engine/util/color_helpers.h"

namespace lumora::util {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

struct OffLocusCase {
  double kelvin;
  std::string message;
};

// The message is compared as a whole, so number formatting is pinned too: 1666.5 and -0.1 print
// without padding or rounding noise, and the non-finite values read "NaN" and "-Infinity" rather
// than the stream spellings "nan" and "-inf".
class OffLocus : public testing::TestWithParam<OffLocusCase> {};

TEST_P(OffLocus, BothChromaticitiesRefuseWithTheTemperatureInTheMessage) {
  const auto& c = GetParam();
  for (auto* fn : {&Temperature::xc, &Temperature::yc}) {
    try {
      fn(c.kelvin);
      // FAIL returns from the test body instead of throwing, so the catch below never sees it. An
      // exception of another type also escapes the catch, and the framework reports it as a
      // failure.
      FAIL() << "accepted " << c.kelvin;
    } catch (const std::out_of_range& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Temperatures, OffLocus,
    testing::Values(OffLocusCase{1000, "Value 1000K is outside of 1667K - 25000K"},
                    OffLocusCase{1666.5, "Value 1666.5K is outside of 1667K - 25000K"},
                    OffLocusCase{25000.25, "Value 25000.25K is outside of 1667K - 25000K"},
                    OffLocusCase{100000, "Value 100000K is outside of 1667K - 25000K"},
                    OffLocusCase{-0.1, "Value -0.1K is outside of 1667K - 25000K"},
                    OffLocusCase{kNaN, "Value NaNK is outside of 1667K - 25000K"},
                    OffLocusCase{-kInf, "Value -InfinityK is outside of 1667K - 25000K"}));

struct LocusPoint {
  double kelvin;
  double x;
  double y;
};

class PlanckianLocus : public testing::TestWithParam<LocusPoint> {};

// Published chromaticities of black-body light; the cubic fit stays within 1e-3 of them.
TEST_P(PlanckianLocus, MatchesPublishedChromaticity) {
  const auto& p = GetParam();
  EXPECT_NEAR(Temperature::xc(p.kelvin), p.x, 1e-3);
  EXPECT_NEAR(Temperature::yc(p.kelvin), p.y, 1e-3);
}

// The points fall on both sides of the joins tested below: 2000 K under 2222 K, 2856 K between
// 2222 K and 4000 K, and the last two above 4000 K.
INSTANTIATE_TEST_SUITE_P(Temperatures, PlanckianLocus,
                         testing::Values(LocusPoint{2000, 0.5267, 0.4133},
                                         LocusPoint{2856, 0.4476, 0.4074},
                                         LocusPoint{6500, 0.3135, 0.3236},
                                         LocusPoint{10000, 0.2807, 0.2884}));

TEST(PlanckianLocus, PiecesMeetAtTheirBoundaries) {
  for (double edge : {2222.0, 4000.0}) {
    // The next double above the edge is under 1e-12 K away, so a difference between the two
    // results measures the gap between the pieces, not the slope of the curve.
    const double above = std::nextafter(edge, 25000.0);
    EXPECT_NEAR(Temperature::xc(edge), Temperature::xc(above), 2e-4) << edge;
    EXPECT_NEAR(Temperature::yc(edge), Temperature::yc(above), 2e-4) << edge;
  }
  // Both limits are inclusive.
  EXPECT_NO_THROW(Temperature::yc(1667));
  EXPECT_NO_THROW(Temperature::yc(25000));
}

TEST(SRGBInverseGamma, FollowsTheTransferCurve) {
  // 0.0031308 still belongs to the linear segment. The power segment gives a slightly different
  // value there, beyond the few units in the last place that DOUBLE_EQ allows.
  EXPECT_DOUBLE_EQ(Temperature::sRGBInverseGamma(0.0031308), 12.92 * 0.0031308);
  EXPECT_DOUBLE_EQ(Temperature::sRGBInverseGamma(1), 1);
  // 1.055 * 0.5^(1/2.4) - 0.055 = 0.735357.
  EXPECT_NEAR(Temperature::sRGBInverseGamma(0.5), 0.735357, 1e-6);
  // Negative input stays on the linear segment, since a fractional power of a negative number
  // would be NaN.
  EXPECT_DOUBLE_EQ(Temperature::sRGBInverseGamma(-0.5), 12.92 * -0.5);
}

TEST(SRGBInverseGamma, RefusesNaN) {
  try {
    Temperature::sRGBInverseGamma(kNaN);
    FAIL();
  } catch (const std::invalid_argument& e) {
    EXPECT_EQ(std::string(e.what()), "NaN is invalid for sRGBInverseGamma");
  }
}

TEST(CIEtoRGB, MapsTheWhitePointToWhiteAndClampsOutOfGamut) {
  // Color lists alpha first, then red, green and blue.
  EXPECT_EQ(Temperature::CIEtoRGB(0.95047, 1, 1.08883), (Color{255, 255, 255, 255}));
  EXPECT_EQ(Temperature::CIEtoRGB(0, 0, 0), (Color{255, 0, 0, 0}));
  // Far outside the gamut: red and green beyond 1 clamp to 255, negative blue to 0.
  EXPECT_EQ(Temperature::CIEtoRGB(3, 3, 0), (Color{255, 255, 255, 0}));
}

TEST(GetColorFromTemperature, ClampsIntoSupportedRange) {
  const Color warmest = Temperature::GetColorFromTemperature(1700);
  const Color coolest = Temperature::GetColorFromTemperature(10000);
  EXPECT_EQ(Temperature::GetColorFromTemperature(1000), warmest);
  EXPECT_EQ(Temperature::GetColorFromTemperature(-kInf), warmest);
  EXPECT_EQ(Temperature::GetColorFromTemperature(20000), coolest);
  EXPECT_EQ(Temperature::GetColorFromTemperature(kInf), coolest);
  // NaN compares false with both limits, so clamping cannot bring it into range.
  EXPECT_THROW(Temperature::GetColorFromTemperature(kNaN), std::out_of_range);
}

TEST(GetColorFromTemperature, WarmIsReddishAndCoolIsBluish) {
  const Color warm = Temperature::GetColorFromTemperature(2000);
  const Color cool = Temperature::GetColorFromTemperature(10000);
  EXPECT_EQ(warm.A, 255);
  EXPECT_EQ(warm.R, 255);
  EXPECT_LT(warm.B, 60);
  EXPECT_EQ(cool.B, 255);
  EXPECT_LT(cool.R, cool.B);
  // Daylight is close to neutral.
  const Color daylight = Temperature::GetColorFromTemperature(6500);
  EXPECT_GT(std::min({daylight.R, daylight.G, daylight.B}), 220);
}

struct BandCase {
  double kelvin;
  const char* hex;
};

class UltrabrightTemperature : public testing::TestWithParam<BandCase> {};

TEST_P(UltrabrightTemperature, PicksTheBandColour) {
  EXPECT_EQ(Temperature::GetUltrabrightColorFromTemperature(GetParam().kelvin),
            ColorHelpers::HexToRGB(GetParam().hex))
      << GetParam().kelvin;
}

// Bands are (10000 - 1700) / 5 = 1660 K wide, so they start at 1700, 3360, 5020, 6680 and 8340,
// and each edge is tested with the whole kelvin below it. At 41 K, (41 - 1700) / 1660 is just
// above -1 and truncates to band 0, while 40 K gives exactly -1 and falls to blue, as do NaN and
// values too large for an integer.
INSTANTIATE_TEST_SUITE_P(
    BandEdges, UltrabrightTemperature,
    testing::Values(BandCase{1700, "#FF0000"}, BandCase{3359, "#FF0000"}, BandCase{3360, "#FFFF00"},
                    BandCase{5019, "#FFFF00"}, BandCase{5020, "#FFFFFF"}, BandCase{6679, "#FFFFFF"},
                    BandCase{6680, "#00FFFF"}, BandCase{8339, "#00FFFF"}, BandCase{8340, "#0000FF"},
                    BandCase{10000, "#0000FF"}, BandCase{1e300, "#0000FF"},
                    // Below the range the first band reaches down to just above 40 K.
                    BandCase{41, "#FF0000"}, BandCase{40, "#0000FF"}, BandCase{-1e300, "#0000FF"},
                    BandCase{kNaN, "#0000FF"}));

}  // namespace
}  // namespace lumora::util
