/*
 * Checks the two hue gradients from the stop lists up to the final colours. The first tests fix
 * what the look-up relies on: ordered positions, a total order of stops that copes with NaN, and
 * the choice of pair around a position. The parameterised tests then feed angles to the soft
 * gradient and the hard bands, including angles outside one turn and NaN.
 */
#include "engine/util/hue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include "engine/util/color_helpers.h"

namespace lumora::util {
namespace {

using ColorHelpers::HexToRGB;
using Hue::LinearGradientStop;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(HueStops, PositionsRunFromZeroToOneWithoutGoingBack) {
  for (const auto stops : {Hue::HueGradientStops(), Hue::UltrabrightHueStops()}) {
    ASSERT_FALSE(stops.empty());
    EXPECT_EQ(stops.front().position, 0);
    EXPECT_EQ(stops.back().position, 1);
    // The strict comparison accepts neighbours at equal positions, which the hard edges need: one
    // band ends where the next begins.
    EXPECT_TRUE(std::is_sorted(stops.begin(), stops.end(), [](const auto& a, const auto& b) {
      return a.position < b.position;
    }));
  }
  EXPECT_EQ(Hue::HueGradientStops().size(), 7u);
  EXPECT_EQ(Hue::UltrabrightHueStops().size(), 14u);
}

TEST(LinearGradientStop, ComparesColourThenPositionAndNaNEqualsNaN) {
  const Color red = HexToRGB("#FF0000");
  const Color blue = HexToRGB("#0000FF");
  EXPECT_EQ((LinearGradientStop{red, kNaN}), (LinearGradientStop{red, kNaN}));
  EXPECT_NE((LinearGradientStop{red, kNaN}), (LinearGradientStop{red, 0}));
  // Colour decides before position, so blue at 0.9 orders before red at 0.1.
  EXPECT_LT((LinearGradientStop{blue, 0.9}), (LinearGradientStop{red, 0.1}));
  EXPECT_LT((LinearGradientStop{red, 0.1}), (LinearGradientStop{red, 0.2}));
  EXPECT_LT((LinearGradientStop{red, kNaN}), (LinearGradientStop{red, -1}));
}

TEST(GetGradientStopsPair, FindsTheFirstPairAroundT) {
  const auto stops = Hue::UltrabrightHueStops();
  // At a hard edge the pair that ends there comes first in list order.
  const auto at_edge = Hue::GetGradientStopsPair(stops, 1.0 / 7);
  ASSERT_TRUE(at_edge);
  EXPECT_EQ(at_edge->first, stops[0]);
  EXPECT_EQ(at_edge->second, stops[1]);

  // 0.5 is 3.5 sevenths, the middle of the fourth band, whose two stops have indices 6 and 7.
  const auto inside = Hue::GetGradientStopsPair(stops, 0.5);
  ASSERT_TRUE(inside);
  EXPECT_EQ(inside->first, stops[6]);
  EXPECT_EQ(inside->second, stops[7]);

  const auto last = Hue::GetGradientStopsPair(stops, 1);
  ASSERT_TRUE(last);
  EXPECT_EQ(last->second, stops.back());

  for (double outside : {-0.01, 1.01, kNaN}) {
    EXPECT_FALSE(Hue::GetGradientStopsPair(stops, outside)) << outside;
  }
  // A single stop has no neighbour, so there is no pair even at its own position.
  EXPECT_FALSE(Hue::GetGradientStopsPair(stops.first(1), 0));
}

struct HueCase {
  double degrees;
  Color colour;
};

class ColorFromHue : public testing::TestWithParam<HueCase> {};

TEST_P(ColorFromHue, FollowsTheSoftGradient) {
  EXPECT_EQ(Hue::GetColorFromHue(GetParam().degrees), GetParam().colour) << GetParam().degrees;
}

// Angles outside the range are held at the ends: -30 gives the first stop, not the colour at 330.
// In the 180 case green works out near 200.8 and is expected as 200, so rounding to nearest would
// fail here.
INSTANTIATE_TEST_SUITE_P(
    Angles, ColorFromHue,
    testing::Values(HueCase{0, HexToRGB("#E63946")}, HueCase{360, HexToRGB("#E63946")},
                    HueCase{-30, HexToRGB("#E63946")}, HueCase{720, HexToRGB("#E63946")},
                    HueCase{kNaN, HexToRGB("#E63946")},
                    // Between "#17C3B2" and "#4CC9F0", 96.6% of the way, channels truncated.
                    HueCase{180, {255, 74, 200, 237}}));

class UltrabrightHue : public testing::TestWithParam<std::pair<double, const char*>> {};

TEST_P(UltrabrightHue, PicksTheBandColour) {
  const auto& [degrees, hex] = GetParam();
  EXPECT_EQ(Hue::GetUltrabrightColorFromHue(degrees), HexToRGB(hex)) << degrees;
}

// A band is 360 / 7, about 51.43 degrees, wide, so the cases take the whole degrees on either side
// of each edge: 51 and 52, then 102 and 103 around 102.86. The end of the turn stays white and
// does not wrap to red, and -10 stays red and does not wrap to white.
INSTANTIATE_TEST_SUITE_P(BandEdges, UltrabrightHue,
                         testing::Values(std::pair{-10.0, "#FF0000"}, std::pair{kNaN, "#FF0000"},
                                         std::pair{0.0, "#FF0000"}, std::pair{51.0, "#FF0000"},
                                         std::pair{52.0, "#FFFF00"}, std::pair{102.0, "#FFFF00"},
                                         std::pair{103.0, "#00FF00"}, std::pair{154.0, "#00FF00"},
                                         std::pair{155.0, "#00FFFF"}, std::pair{205.0, "#00FFFF"},
                                         std::pair{206.0, "#0000FF"}, std::pair{257.0, "#0000FF"},
                                         std::pair{258.0, "#FF00FF"}, std::pair{308.0, "#FF00FF"},
                                         std::pair{309.0, "#FFFFFF"}, std::pair{359.0, "#FFFFFF"},
                                         std::pair{360.0, "#FFFFFF"}, std::pair{1e9, "#FFFFFF"}));

}  // namespace
}  // namespace lumora::util
