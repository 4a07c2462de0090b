/*
 * Pins down the colour arithmetic of the Hue lights with worked values: RGB to xy within a gamut,
 * xy back to RGB, and kelvin to mirek and back. The last test covers how a gamut is picked from a
 * bridge's colour data. The cases concentrate on edges, such as black, out-of-gamut points,
 * reversed ranges and missing fields, because callers rely on a usable result there.
 */
#include "engine/lights/hue/hue_colour.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

namespace lumora::hue {
namespace {

TEST(HueColourSpaceTest, WhiteAndBlackLandOnD65AndMoveIntoGamutB) {
  struct Case {
    const char* name;
    const HueGamut& gamut;
    double x;
    double y;
  };
  const Case cases[] = {
      {"A keeps D65", HueGamut::A, 0.3127, 0.329},
      {"C keeps D65", HueGamut::C, 0.3127, 0.329},
      {"B moves it onto the green-blue edge", HueGamut::B, 0.3132, 0.3288},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Black has no chromaticity of its own, so it must share the white point instead of coming out
    // as 0 / 0.
    for (const Rgb8 rgb : {Rgb8{0, 0, 0}, Rgb8{255, 255, 255}}) {
      const auto [x, y] = HueColourSpace::ToXy(rgb.Red, rgb.Green, rgb.Blue, c.gamut);
      EXPECT_NEAR(x, c.x, 1e-4);
      EXPECT_NEAR(y, c.y, 1e-4);
    }
  }
}

TEST(HueColourSpaceTest, RedIsInsideEveryGamutAndBlueIsMovedOntoAnEdge) {
  for (const HueGamut* g : {&HueGamut::A, &HueGamut::B, &HueGamut::C}) {
    const auto [rx, ry] = HueColourSpace::ToXy(255, 0, 0, *g);
    EXPECT_NEAR(rx, 0.6401, 1e-4);
    EXPECT_NEAR(ry, 0.33, 1e-4);
    const auto [bx, by] = HueColourSpace::ToXy(0, 0, 255, *g);
    // Clamping a second time must change nothing, which shows that ToXy has already clamped its
    // result.
    const auto [cx, cy] = HueColourSpace::ClampToGamut(*g, bx, by);
    EXPECT_DOUBLE_EQ(bx, cx);  // already on the triangle
    EXPECT_DOUBLE_EQ(by, cy);
    EXPECT_GT(std::hypot(bx - 0.15002, by - 0.06001), 1e-3);  // the raw point lies outside
  }
  // A corner and a point on an edge stay as they are.
  const auto corner = HueColourSpace::ClampToGamut(HueGamut::C, 0.17, 0.7);
  EXPECT_EQ(corner, XyPoint(0.17, 0.7));
}

TEST(HueColourSpaceTest, ToRgbIsAlwaysFullyBright) {
  EXPECT_EQ(HueColourSpace::ToRgb(0.3127, 0.329), (Rgb8{255, 255, 255}));
  // A y of zero or less cannot be divided by, so white is the expected answer.
  EXPECT_EQ(HueColourSpace::ToRgb(0.3, 0), (Rgb8{255, 255, 255}));
  EXPECT_EQ(HueColourSpace::ToRgb(0.3, -1), (Rgb8{255, 255, 255}));
  // The xy pair carries no brightness: the dim 40, 10, 5 comes back scaled until its largest
  // channel is 255.
  const auto [x, y] = HueColourSpace::ToXy(40, 10, 5, HueGamut::C);
  const Rgb8 back = HueColourSpace::ToRgb(x, y);
  EXPECT_EQ(std::max({back.Red, back.Green, back.Blue}), 255);
}

TEST(HueColourSpaceTest, KelvinAndMirek) {
  struct Case {
    double kelvin;
    int mirek;
  };
  // 1,000,000 / 6500 is 153.8 and rounds to 154. 0 K ends at the upper limit 500, and 100000 K,
  // which is 10 mirek, is raised to 153.
  const Case cases[] = {{6500, 154}, {2000, 500}, {2700, 370}, {0, 500}, {100000, 153}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kelvin);
    EXPECT_EQ(HueColourSpace::ToMirek(c.kelvin, {153, 500}), c.mirek);
  }
  EXPECT_THROW(HueColourSpace::ToMirek(3000, {500, 153}), std::invalid_argument);
  EXPECT_DOUBLE_EQ(HueColourSpace::ToKelvin(0), 1'000'000.0);
  EXPECT_DOUBLE_EQ(HueColourSpace::ToKelvin(-5), 1'000'000.0);
  EXPECT_DOUBLE_EQ(HueColourSpace::ToKelvin(500), 2000.0);
}

TEST(HueGamutTest, FromTakesTheReportedTriangleElseTheLetter) {
  HueColourJson full;
  full.GamutType = "A";
  full.Gamut = HueGamutJson{HueXy{0.7, 0.3}, HueXy{0.2, 0.7}, HueXy{0.1, 0.05}};
  EXPECT_EQ(HueGamut::From(full), (HueGamut{{0.7, 0.3}, {0.2, 0.7}, {0.1, 0.05}}));
  HueColourJson two = full;
  // With one corner missing the whole triangle is dropped and the letter "A" decides.
  two.Gamut->Blue.reset();
  EXPECT_EQ(HueGamut::From(two), HueGamut::A);
  struct Case {
    std::optional<std::string> letter;
    const HueGamut& gamut;
  };
  const Case cases[] = {{"A", HueGamut::A}, {"B", HueGamut::B}, {"C", HueGamut::C},
                        {"c", HueGamut::C}, {"D", HueGamut::C}, {std::nullopt, HueGamut::C}};
  for (const Case& c : cases) {
    HueColourJson colour;
    colour.GamutType = c.letter;
    EXPECT_EQ(HueGamut::From(colour), c.gamut);
  }
  EXPECT_EQ(HueGamut::From(std::nullopt), HueGamut::C);
  // NaN differs from itself under plain double comparison, so this needs an equality that treats
  // two NaN corners as the same.
  const HueGamut nan{{NAN, 0}, {0, 0}, {0, 0}};
  EXPECT_EQ(nan, nan);
}

}  // namespace
}  // namespace lumora::hue
