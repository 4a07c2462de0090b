/*
 * Checks both directions of the hue conversion with tables of cases, then joins them in a round
 * trip. The ToColour cases cover the sector boundaries, wrapped angles, clamped saturations and
 * ties in rounding. The FromColour cases read hue, saturation and HasHue from one colour, so that
 * greys are seen to report 0 for a hue they do not have.
 */
#include "engine/util/hue_colour.h"

#include <gtest/gtest.h>

#include <limits>

namespace lumora::util {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Alpha comes first in these initialisers, then red, green and blue.
constexpr Color kRed{255, 255, 0, 0};
constexpr Color kYellow{255, 255, 255, 0};
constexpr Color kGreen{255, 0, 255, 0};
constexpr Color kCyan{255, 0, 255, 255};
constexpr Color kBlue{255, 0, 0, 255};
constexpr Color kMagenta{255, 255, 0, 255};
constexpr Color kWhite{255, 255, 255, 255};

struct ToColourCase {
  double hue;
  double saturation;
  Color colour;
};

class ToColour : public testing::TestWithParam<ToColourCase> {};

TEST_P(ToColour, GivesTheFullValueColour) {
  const auto& c = GetParam();
  EXPECT_EQ(HueColour::ToColour(c.hue, c.saturation), c.colour)
      << "hue " << c.hue << " saturation " << c.saturation;
}

// In the -1e-20 case, adding 360 rounds to exactly 360, so it is the second fmod in ToColour that
// returns the angle to 0 and keeps it out of the last sector.
INSTANTIATE_TEST_SUITE_P(
    Sectors, ToColour,
    testing::Values(ToColourCase{0, 100, kRed}, ToColourCase{60, 100, kYellow},
                    ToColourCase{120, 100, kGreen}, ToColourCase{180, 100, kCyan},
                    ToColourCase{240, 100, kBlue}, ToColourCase{300, 100, kMagenta},
                    ToColourCase{360, 100, kRed},
                    // Angles outside one turn wrap, negative ones too.
                    ToColourCase{-120, 100, kBlue}, ToColourCase{780, 100, kYellow},
                    ToColourCase{-1e-20, 100, kRed},
                    // x = 0.5 puts green at 127.5.
                    ToColourCase{30, 100, {255, 255, 128, 0}},
                    ToColourCase{330, 100, {255, 255, 0, 128}}));

INSTANTIATE_TEST_SUITE_P(
    Saturation, ToColour,
    testing::Values(ToColourCase{120, 0, kWhite}, ToColourCase{0, -20, kWhite},
                    ToColourCase{0, 150, kRed}, ToColourCase{240, 50, {255, 128, 128, 255}},
                    ToColourCase{kNaN, 100, kRed}, ToColourCase{0, kNaN, kWhite},
                    // Saturations whose lower channels come out exactly at a half before
                    // rounding: 32.5 and 31.5 both go to the even 32, 23.5 to 24.
                    ToColourCase{0, 87.254901960784309, {255, 255, 32, 32}},
                    ToColourCase{0, 87.647058823529406, {255, 255, 32, 32}},
                    ToColourCase{0, 90.784313725490193, {255, 255, 24, 24}}));

struct FromColourCase {
  Color colour;
  double hue;
  double saturation;
  bool has_hue;
};

class FromColour : public testing::TestWithParam<FromColourCase> {};

TEST_P(FromColour, ReadsHueAndSaturation) {
  const auto& c = GetParam();
  EXPECT_NEAR(HueColour::FromColour(c.colour), c.hue, 1e-9) << c.colour;
  EXPECT_NEAR(HueColour::SaturationFromColour(c.colour), c.saturation, 1e-9) << c.colour;
  EXPECT_EQ(HueColour::HasHue(c.colour), c.has_hue) << c.colour;
}

// The last case is white with alpha 0: it still reads as a grey, since transparency takes no part
// in the result.
INSTANTIATE_TEST_SUITE_P(
    Colours, FromColour,
    testing::Values(FromColourCase{kBlue, 240, 100, true}, FromColourCase{kRed, 0, 100, true},
                    FromColourCase{kGreen, 120, 100, true},
                    FromColourCase{kMagenta, 300, 100, true},
                    FromColourCase{kYellow, 60, 100, true}, FromColourCase{kCyan, 180, 100, true},
                    // Red on top with blue above green: the negative remainder wraps to 359.76.
                    FromColourCase{{255, 255, 0, 1}, 360 - 60.0 / 255, 100, true},
                    // Saturation is not integer percent: 1 * 100 / 3.
                    FromColourCase{{255, 3, 2, 2}, 0, 100.0 / 3, true},
                    FromColourCase{{255, 128, 128, 128}, 0, 0, false},
                    FromColourCase{{255, 0, 0, 0}, 0, 0, false},
                    FromColourCase{{0, 255, 255, 255}, 0, 0, false}));

// Rounding a channel moves it by at most half a step, which is about 0.12 degrees of hue. At 15
// degrees green is 63.75, stored as 64, and reads back as 15.06. Saturation is compared exactly
// because at 100 percent the largest channel stays 255 and the smallest stays 0.
TEST(HueColour, HueSurvivesARoundTripThroughEightBits) {
  for (int degrees = 0; degrees < 360; degrees += 15) {
    const Color colour = HueColour::ToColour(degrees, 100);
    EXPECT_NEAR(HueColour::FromColour(colour), degrees, 0.5) << degrees;
    EXPECT_EQ(HueColour::SaturationFromColour(colour), 100) << degrees;
  }
}

}  // namespace
}  // namespace lumora::util
