/*
 * Checks the arithmetic on light outputs, samples and brackets with small hand-worked cases.
 * Tables cover interpolation, the test for one colour line and the brightness bands, where the
 * edges matter most. The sample cases go through Reflected directly and then through AtLook, which
 * is built on it. The rest covers empty brackets, distances and the intent made from an output.
 */
#include "engine/looks/light_output.h"

#include <gtest/gtest.h>

#include "engine/looks/looks_fixture_for_test.h"

namespace lumora::looks {
namespace {

using namespace testing;
using util::LinearRgb;

// From 350 to 10 the middle is 360, written as 0, while from 10 to 350 it is 180. The mixed case
// gives 3000 + 2000 × 0.25 = 3500 K and keeps the first output's mode, tint and levels, although
// the second has others or none.
TEST(LightOutputTest, Interpolate) {
  struct Case {
    LightOutput a, b;
    double x;
    LightOutput expected;
  } cases[] = {
      {Hue(350), Hue(10), 0.5, Hue(0)},
      {Hue(10), Hue(350), 0.5, Hue(180)},  // hues always move upwards
      {{.Mode = "white", .TemperatureK = 3000, .Tint = 5, .Rgbw = core::RgbwLevels{1, 2, 3, 4}},
       {.Mode = "other", .TemperatureK = 5000},
       0.25,
       {.Mode = "white", .TemperatureK = 3500, .Tint = 5, .Rgbw = core::RgbwLevels{1, 2, 3, 4}}},
      {Kelvin(3000), Kelvin(5000), 0, Kelvin(3000)},
      {Kelvin(3000), Kelvin(5000), 1, Kelvin(5000)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LightOutput::Interpolate(c.a, c.b, c.x), c.expected) << c.a.ToString();
  }
}

TEST(LightOutputTest, DistanceTo) {
  LightOutput other_mode = Kelvin(4000);
  other_mode.Mode = "rgbw";
  EXPECT_EQ(Kelvin(4000).DistanceTo(other_mode), 100000);
  LightOutput with_levels = Kelvin(4000);
  with_levels.Rgbw = core::RgbwLevels{};
  // Having levels on one side only costs 10000, whatever their values are, so default levels are
  // enough here.
  EXPECT_GE(Kelvin(4000).DistanceTo(with_levels), 10000);
  EXPECT_EQ(Hue(350).DistanceTo(Hue(10)), 20);
}

TEST(LightOutputTest, CanInterpolate) {
  // With both a temperature and a hue it lies on neither colour line, so it cannot be interpolated
  // even with itself.
  LightOutput both = Kelvin(3000);
  both.HueDegrees = 30;
  LightOutput tinted = Kelvin(3000);
  tinted.Tint = 3;
  struct Case {
    LightOutput a, b;
    bool expected;
  } cases[] = {{Kelvin(3000), Kelvin(6000), true},
               {Hue(10), Hue(200), true},
               {Kelvin(3000), Hue(30), false},
               {both, both, false},
               {Kelvin(3000), tinted, false}};
  for (const auto& c : cases) EXPECT_EQ(LightOutput::CanInterpolate(c.a, c.b), c.expected);
}

// 30 still belongs to the lowest band and 100 already to the highest. Without banded brightness
// the answer is 0 at full brightness too.
TEST(LightResponseSampleTest, BrightnessBand) {
  core::LightCapabilities banded;
  banded.HasBandedBrightness = true;
  struct Case {
    bool banded;
    double brightness;
    int band;
  } cases[] = {{true, 30, 0}, {true, 30.1, 1}, {true, 99.9, 1}, {true, 100, 2}, {false, 100, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(LightResponseSample::BrightnessBand(c.banded ? banded : core::LightCapabilities{},
                                                  c.brightness),
              c.band)
        << c.brightness;
  }
}

TEST(LightResponseSampleTest, ReflectedFillsFaintChannelsWithTheMean) {
  // Green has no chroma, and blue at 0.005 is under the 0.01 limit. Only red is known, 0.5 / 1,
  // and the other two take it over.
  EXPECT_EQ(LightResponseSample::Reflected({0.5, 0.2, 0.1}, {1, 0, 0.005}),
            (LinearRgb{0.5, 0.5, 0.5}));
  // With no usable channel there is no mean either, so the result is zero instead of a division by
  // zero.
  EXPECT_EQ(LightResponseSample::Reflected({0.5, 0.2, 0.1}, {0, 0, 0}), (LinearRgb{0, 0, 0}));
}

TEST(LightResponseSampleTest, AtLookOntoItsOwnOutputKeepsTheDeltas) {
  const LightResponseSample s = *Sample(Kelvin(4000), 50, 0.04);
  const LightResponseSample same = s.AtLook(Kelvin(4000));
  for (std::size_t j = 0; j < kRegionCount; ++j) {
    // Dividing and multiplying by the same chroma may cost a last digit, hence the tolerance
    // instead of equality.
    EXPECT_NEAR(same.Delta->at(j).R, s.Delta->at(j).R, 1e-12);
    EXPECT_NEAR(same.Delta->at(j).B, s.Delta->at(j).B, 1e-12);
    EXPECT_NEAR(same.ShadowDelta->at(j), s.ShadowDelta->at(j), 1e-12);
  }
  // A pure red output has faint green and blue: those channels take the red reflectance.
  LightResponseSample red = s;
  red.Output = LightOutput{.Mode = "rgbw", .Rgbw = core::RgbwLevels{100, 0, 0, 0}};
  red.Delta = Five({0.3, 0.2, 0.1});
  const LinearRgb chroma = red.Output->NominalChroma();
  const LightResponseSample back = red.AtLook(*red.Output);
  EXPECT_NEAR(back.Delta->at(0).R, 0.3, 1e-12);
  // The measured green of 0.2 is not kept. It is rebuilt from the red reflectance, 0.3 / chroma.R,
  // times the green chroma.
  EXPECT_NEAR(back.Delta->at(0).G, 0.3 / chroma.R * chroma.G, 1e-12);
}

TEST(LightResponseBracketTest, DefaultBracketIsZeroAndUnmeasured) {
  const LightResponseBracket b;
  EXPECT_FALSE(b.IsMeasured());
  // The default ranges hold no samples, and missing samples count as zero in a region that exists.
  EXPECT_EQ(b.Delta(3), LinearRgb{});
  EXPECT_EQ(b.Shadow(3), 0);
  EXPECT_EQ(b.Highlight(3), 0);
  const LightInfluence none = WhiteLight();
  EXPECT_FALSE(none.ResponseBracket(Hue(10), std::nullopt, 50).IsMeasured());
}

TEST(LightOutputTest, IntentCarriesTheOutput) {
  const core::LightIntent intent = Hue(120).Intent(0);
  // Brightness 0 switches the power off, but the intent still carries the mode and colour.
  EXPECT_EQ(intent.Power, false);
  EXPECT_EQ(intent.Brightness, 0);
  EXPECT_EQ(intent.Mode, "colour");
  EXPECT_TRUE(intent.Colour.has_value());
  EXPECT_FALSE(Kelvin(3000).Intent(10).Colour.has_value());
  EXPECT_THROW((void)LightOutput{}.ColourValue(), std::logic_error);
  // Negative hues are brought into the circle: -30 + 360 = 330.
  EXPECT_EQ(Hue(-30).ColourValue(), 330);
}

}  // namespace
}  // namespace lumora::looks
