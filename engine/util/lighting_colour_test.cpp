/*
 * Checks the colour maths from the bottom up: LinearRgb and Lab as values, the sRGB curve and its
 * table, the Lab curve and conversions, and finally the tints built from them. Conversions with an
 * inverse are mostly tested by going there and back, with tolerances that match the rounding of
 * their constants. Exact comparison is kept for results that must come out identical, such as
 * clamped inputs or 8-bit colours.
 */
#include "engine/util/lighting_colour.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>

namespace lumora::util {
namespace {

namespace lc = LightingColour;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

void ExpectNear(const LinearRgb& actual, const LinearRgb& expected, double tolerance) {
  EXPECT_NEAR(actual.R, expected.R, tolerance) << actual;
  EXPECT_NEAR(actual.G, expected.G, tolerance) << actual;
  EXPECT_NEAR(actual.B, expected.B, tolerance) << actual;
}

TEST(LinearRgb, ArithmeticAndLuminance) {
  const LinearRgb a{1, 0.5, 0.25};
  const LinearRgb b{0.5, 0.5, 0.5};
  EXPECT_EQ(a + b, (LinearRgb{1.5, 1, 0.75}));
  EXPECT_EQ(a - b, (LinearRgb{0.5, 0, -0.25}));
  EXPECT_EQ(a * 2, (LinearRgb{2, 1, 0.5}));
  // Scaling has to give the same result with the factor on either side.
  EXPECT_EQ(2 * a, a * 2);
  EXPECT_DOUBLE_EQ((LinearRgb{0, 1, 0}).Y(), 0.7152);
  EXPECT_DOUBLE_EQ((LinearRgb{1, 1, 1}).Y(), 1);
}

TEST(LinearRgb, NaNComponentsCompareEqual) {
  EXPECT_EQ((LinearRgb{kNaN, 0, 0}), (LinearRgb{kNaN, 0, 0}));
  EXPECT_NE((LinearRgb{kNaN, 0, 0}), (LinearRgb{0, 0, 0}));
  EXPECT_EQ((Lab{kNaN, 1, 2}), (Lab{kNaN, 1, 2}));
  EXPECT_NE((Lab{1, 2, 3}), (Lab{1, 2, 4}));
}

TEST(LinearRgb, TextForms) {
  EXPECT_EQ((LinearRgb{1, 0, 0}).ToString(), "LinearRgb { R = 1, G = 0, B = 0, Y = 0.2126 }");
  EXPECT_EQ((Lab{100, -0.5, 1e20}).ToString(), "Lab { L = 100, A = -0.5, B = 1E+20 }");
}

TEST(LightingColour, DecodeTableMatchesTheSrgbCurve) {
  const auto& table = lc::DecodeTable();
  EXPECT_EQ(table[0], 0);
  EXPECT_DOUBLE_EQ(table[255], 1);
  EXPECT_NEAR(table[128], 0.2158605, 1e-7);
  // 10 / 255 is about 0.039, just under the 0.04045 threshold, so this entry comes from the
  // division and not from the power.
  EXPECT_NEAR(table[10], 10 / 255.0 / 12.92, 1e-12);  // linear segment
}

TEST(LightingColour, LinearToSrgbClampsAndInvertsSrgbToLinear) {
  EXPECT_EQ(lc::LinearToSrgb(-0.5), 0);
  EXPECT_DOUBLE_EQ(lc::LinearToSrgb(2), 1);
  // The standard curve's two thresholds leave a seam of about 3e-8 at 0.04045.
  for (double v : {0.0, 0.002, 0.04045, 0.3, 0.73, 1.0}) {
    EXPECT_NEAR(lc::LinearToSrgb(lc::SrgbToLinear(v)), v, 1e-7) << v;
  }
}

TEST(LightingColour, EightBitColoursSurviveARoundTrip) {
  for (int level = 0; level < 256; ++level) {
    const auto v = static_cast<std::uint8_t>(level);
    const Color grey{255, v, v, v};
    // Compared exactly for all 256 levels: the decoded value must lie close enough to its origin
    // for rounding to find the same level again. The assertion stops at the first level that
    // fails.
    ASSERT_EQ(lc::ToSrgb(lc::ToLinear(grey)), grey) << level;
  }
  const Color swatch{255, 230, 57, 70};
  EXPECT_EQ(lc::ToSrgb(lc::ToLinear(swatch)), swatch);
  // Alpha plays no part: translucent in, opaque out.
  EXPECT_EQ(lc::ToSrgb(lc::ToLinear({12, 230, 57, 70})), swatch);
}

TEST(LightingColour, ToSrgbRoundsHalvesToEven) {
  // Linear values whose encoded channel is exactly 0.5, 1.5 and 2.5 before rounding.
  const LinearRgb ties{0.00015176349177441873, 0.00045529047532325625, 0.00075881745887209371};
  // These three assertions guard the test itself. If the power function gave a value slightly off
  // the half, the rounding check below would no longer be looking at ties. With real ties, 0.5
  // goes to 0 and 2.5 to 2, where rounding halves up would give 1 and 3.
  ASSERT_EQ(lc::LinearToSrgb(ties.R) * 255, 0.5);
  ASSERT_EQ(lc::LinearToSrgb(ties.G) * 255, 1.5);
  ASSERT_EQ(lc::LinearToSrgb(ties.B) * 255, 2.5);
  EXPECT_EQ(lc::ToSrgb(ties), (Color{255, 0, 2, 2}));
}

TEST(LightingColour, ToSrgbClampsOutOfRangeAndNaNChannels) {
  EXPECT_EQ(lc::ToSrgb({-1, 2, kNaN}), (Color{255, 0, 255, 0}));
}

TEST(LightingColour, LabFunctionsAreInversesAcrossBothPieces) {
  for (double t : {0.0, 0.001, 216.0 / 24389, 0.009, 0.2, 1.0}) {
    EXPECT_NEAR(lc::LabFInverse(lc::LabF(t)), t, 1e-12) << t;
  }
  // The two pieces of the curve meet at the threshold.
  const double edge = 216.0 / 24389;
  EXPECT_NEAR(lc::LabF(edge), lc::LabF(std::nextafter(edge, 1.0)), 1e-9);
}

TEST(LightingColour, ToLabOfWhiteAndRed) {
  const Lab white = lc::ToLab({1, 1, 1});
  EXPECT_NEAR(white.L, 100, 1e-9);
  // White is not exactly neutral, because the matrix rows sum to 0.9505 and 1.0890 while the
  // reference white is 0.95047 and 1.08883. That leaves A near 0.005 and B near -0.01. The
  // luminance row sums to 1, so L can be held to a much tighter bound.
  EXPECT_NEAR(white.A, 0, 0.02);
  EXPECT_NEAR(white.B, 0, 0.02);
  // Published L*a*b* of sRGB red.
  const Lab red = lc::ToLab({1, 0, 0});
  EXPECT_NEAR(red.L, 53.24, 0.05);
  EXPECT_NEAR(red.A, 80.09, 0.1);
  EXPECT_NEAR(red.B, 67.20, 0.1);
  const Lab black = lc::ToLab({0, 0, 0});
  EXPECT_NEAR(black.L, 0, 1e-12);
}

TEST(LightingColour, LabRoundTripReturnsTheColour) {
  // Includes colours dark enough to use the linear piece of the curve.
  for (const LinearRgb c : {LinearRgb{1, 1, 1}, LinearRgb{1, 0, 0}, LinearRgb{0.2, 0.5, 0.9},
                            LinearRgb{0.004, 0.002, 0.001}, LinearRgb{0, 0, 0}}) {
    // The matrices to and from XYZ are rounded to four decimals and are not exact inverses, which
    // is why the tolerance is this wide.
    ExpectNear(lc::FromLab(lc::ToLab(c)), c, 1e-3);
  }
}

TEST(LightingColour, NormaliseYGivesUnitLuminanceOrWhite) {
  const LinearRgb green = lc::NormaliseY({0, 0.5, 0});
  EXPECT_DOUBLE_EQ(green.Y(), 1);
  EXPECT_EQ(green.R, 0);
  // The second colour has luminance -0.2126. Dividing by it would turn the negative red into a
  // positive one, so it must take the white fallback as black does.
  for (const LinearRgb dark : {LinearRgb{0, 0, 0}, LinearRgb{-1, 0, 0}}) {
    EXPECT_EQ(lc::NormaliseY(dark), (LinearRgb{1, 1, 1})) << dark;
  }
}

TEST(LightingColour, KelvinIsUnitLuminanceAndClamped) {
  for (double kelvin : {1667.0, 2700.0, 5000.0, 6500.0, 25000.0}) {
    const LinearRgb c = lc::Kelvin(kelvin);
    EXPECT_NEAR(c.Y(), 1, 1e-12) << kelvin;
    // No channel may be negative, even at the warm end where blue is cut to 0.
    EXPECT_GE(std::min({c.R, c.G, c.B}), 0) << kelvin;
  }
  EXPECT_EQ(lc::Kelvin(1000), lc::Kelvin(1667));
  EXPECT_EQ(lc::Kelvin(100000), lc::Kelvin(25000));
  EXPECT_GT(lc::Kelvin(2700).R, lc::Kelvin(2700).B);
  EXPECT_LT(lc::Kelvin(10000).R, lc::Kelvin(10000).B);
  EXPECT_THROW(lc::Kelvin(kNaN), std::out_of_range);
}

TEST(LightingColour, HueIsTheSaturatedColourAtUnitLuminance) {
  // Pure red has luminance 0.2126, so scaling it to 1 puts its red channel at 1 / 0.2126, about
  // 4.7. Linear channels may exceed 1.
  ExpectNear(lc::Hue(0), {1 / 0.2126, 0, 0}, 1e-9);
  ExpectNear(lc::Hue(-120), {0, 0, 1 / 0.0722}, 1e-9);
}

TEST(LightingColour, GreyMixBlendsTowardWhite) {
  const LinearRgb c{2, 0, 0.5};
  EXPECT_EQ(lc::GreyMix(c, 1), c);
  EXPECT_EQ(lc::GreyMix(c, 0), (LinearRgb{1, 1, 1}));
  // Red is 2 * 0.5 + 0.5 = 1.5. The numbers are exact in binary, so equality is a fair test.
  EXPECT_EQ(lc::GreyMix(c, 0.5), (LinearRgb{1.5, 0.5, 0.75}));
}

TEST(Treat, UsesTemperatureOverHue) {
  const LinearRgb colour{0.3, 0.4, 0.5};
  const LinearRgb plain = lc::Treat(std::nullopt, std::nullopt, colour);
  const LinearRgb warm = lc::Treat(2700, std::nullopt, colour);
  // The 0 here is a hue that is present, namely red, and differs from std::nullopt.
  const LinearRgb red = lc::Treat(std::nullopt, 0, colour);

  EXPECT_EQ(lc::Treat(2700, 240, colour), warm);
  ExpectNear(plain, lc::NormaliseY(colour), 1e-12);
  // 5000 K is the neutral reference.
  ExpectNear(lc::Treat(5000, std::nullopt, colour), plain, 1e-12);
  // Tints are judged by channel ratios, since every result is scaled to the same luminance and
  // single channels say little.
  EXPECT_GT(warm.R / warm.B, plain.R / plain.B);
  EXPECT_GT(red.R / red.G, plain.R / plain.G);
  for (const LinearRgb& c : {plain, warm, red}) EXPECT_NEAR(c.Y(), 1, 1e-12) << c;
}

TEST(Treat, BlackStartsFromWhite) {
  // NormaliseY turns black into white before the factor is applied, and without a tint the factor
  // is 1 in each channel.
  ExpectNear(lc::Treat(std::nullopt, std::nullopt, {0, 0, 0}), {1, 1, 1}, 1e-12);
}

}  // namespace
}  // namespace lumora::util
