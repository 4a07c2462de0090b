#include "engine/util/color_helpers.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>
#include <string>

namespace lumora::util {
namespace {

using ColorHelpers::HexToRGB;
using ColorHelpers::InterpolateColors;

struct HexCase {
  std::string text;
  Color colour;
};

class HexToRGBValid : public testing::TestWithParam<HexCase> {};

TEST_P(HexToRGBValid, ParsesOpaqueColour) {
  EXPECT_EQ(HexToRGB(GetParam().text), GetParam().colour);
}

INSTANTIATE_TEST_SUITE_P(Texts, HexToRGBValid,
                         testing::Values(HexCase{"#E63946", {255, 230, 57, 70}},
                                         HexCase{"#000000", {255, 0, 0, 0}},
                                         HexCase{"#ffffff", {255, 255, 255, 255}},
                                         HexCase{"#0aF0b1", {255, 10, 240, 177}}));

class HexToRGBInvalid : public testing::TestWithParam<std::string> {};

TEST_P(HexToRGBInvalid, FailsNamingTheText) {
  const std::string& text = GetParam();
  try {
    HexToRGB(text);
    FAIL() << "accepted " << text;
  } catch (const std::invalid_argument& e) {
    EXPECT_EQ(std::string(e.what()), "Invalid Hex format " + text);
  }
}

INSTANTIATE_TEST_SUITE_P(Texts, HexToRGBInvalid,
                         testing::Values("E63946", "#E6394", "#E639460", "", "#", "#GG0000",
                                         "#12345 ", " #12345", "#+12345", "#-12345", "#0x1234",
                                         "FFE63946"));

TEST(InterpolateColors, EndsGiveTheEndColours) {
  const Color from{255, 10, 200, 0};
  const Color to{0, 250, 20, 255};
  EXPECT_EQ(InterpolateColors(from, to, 0), from);
  EXPECT_EQ(InterpolateColors(from, to, 1), to);
}

TEST(InterpolateColors, TruncatesTowardZeroOnEveryChannel) {
  // 127.5 both rising and falling: truncation, not rounding, gives 127 either way.
  EXPECT_EQ(InterpolateColors({0, 0, 255, 1}, {255, 255, 0, 2}, 0.5), (Color{127, 127, 127, 1}));
  EXPECT_EQ(InterpolateColors({255, 0, 0, 0}, {255, 10, 0, 0}, 0.99), (Color{255, 9, 0, 0}));
}

TEST(InterpolateColors, KeepsChannelsInRangeOutsideZeroToOne) {
  const Color from{255, 100, 0, 200};
  const Color to{255, 200, 255, 0};
  EXPECT_EQ(InterpolateColors(from, to, 2), (Color{255, 255, 255, 0}));
  EXPECT_EQ(InterpolateColors(from, to, -1), (Color{255, 0, 0, 255}));
  EXPECT_EQ(InterpolateColors(from, to, std::numeric_limits<double>::quiet_NaN()), from);
}

}  // namespace
}  // namespace lumora::util
