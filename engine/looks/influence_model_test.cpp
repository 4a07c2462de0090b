/*
 * Checks what a light influence answers for an asked output and brightness, and how scaling
 * changes it. Each case builds an influence from the shared fixtures, replaces the part under
 * test, and compares the answers with numbers worked out by hand. The scaling functions take and
 * return shared pointers to const objects, so several checks compare pointers to show that nothing
 * was rebuilt. Two cases also send a whole profile through JSON to show what is kept there.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/looks/lighting_profile.h"
#include "engine/looks/looks_fixture_for_test.h"

namespace lumora::looks {
namespace {

using namespace testing;
using util::LinearRgb;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

InfluencePtr Ptr(LightInfluence l) { return std::make_shared<const LightInfluence>(std::move(l)); }

// Replaces the fixture's samples and empties its saved colour scales, so the expected numbers in a
// test follow from the samples listed there.
LightInfluence WithSamples(SampleList samples) {
  LightInfluence l = ColourLight();
  l.Responses = std::move(samples);
  l.ColourScales = ColourScaleList{};
  return l;
}

TEST(InfluenceColourScaleTest, ScalesKeptPerBucket) {
  const InfluencePtr plain = Ptr(WithSamples({}));
  EXPECT_EQ(plain->SavedColourScale(Hue(40)), 1);
  EXPECT_EQ(plain->ColourScale(Hue(40)), 1);
  const InfluencePtr once = ScaleColour(plain, Hue(122), 1.1);
  // Hue 118 falls into the bucket that 122 opened, so the factors multiply to 1.1 × 1.1 = 1.21 in
  // one entry, and that entry takes over the later output. Hue 40 lies in another bucket and stays
  // at 1.
  const InfluencePtr twice = ScaleColour(once, Hue(118), 1.1);
  ASSERT_EQ(twice->ColourScales->size(), 1u);
  EXPECT_DOUBLE_EQ(twice->ColourScales->at(0)->Scale, 1.21);
  EXPECT_EQ(twice->ColourScales->at(0)->Output, Hue(118));
  EXPECT_DOUBLE_EQ(twice->SavedColourScale(Hue(121)), 1.21);
  EXPECT_EQ(twice->SavedColourScale(Hue(40)), 1);
  EXPECT_TRUE(plain->ColourScales->empty());  // the original is untouched
}

TEST(InfluenceColourScaleTest, CycleScalesMultiplyButAreNeverStored) {
  const InfluencePtr saved = ScaleColour(Ptr(WithSamples({})), Hue(240), 1.2);
  const InfluencePtr cycled = ScaleCycleColour(saved, Hue(241), 1.5);
  EXPECT_EQ(*cycled->ColourScales, *saved->ColourScales);
  // ColourScale combines both factors, 1.2 × 1.5 = 1.8, while SavedColourScale reads the stored
  // one alone.
  EXPECT_DOUBLE_EQ(cycled->ColourScale(Hue(240)), 1.8);
  EXPECT_DOUBLE_EQ(cycled->SavedColourScale(Hue(240)), 1.2);

  LightingProfile p = FullProfile();
  (*p.Lights)[0] = cycled;
  // The trip through JSON drops the cycle factor, so the same question gives 1.2 afterwards
  // instead of 1.8.
  const ProfilePtr read = LightingProfile::FromJson(p.ToJson());
  ASSERT_NE(read, nullptr);
  EXPECT_TRUE((*read->Lights)[0]->CycleColourScales.empty());
  EXPECT_DOUBLE_EQ((*read->Lights)[0]->ColourScale(Hue(240)), 1.2);
}

TEST(InfluenceScaleResponseTest, OneIsTheSameObjectAndOtherFactorsKeepSettings) {
  const InfluencePtr l = Ptr(ColourLight());
  // This compares pointers: a factor of 1 must hand back the very object it was given, not an
  // equal copy.
  EXPECT_EQ(ScaleResponse(l, 1), l);
  const InfluencePtr scaled = ScaleResponse(l, 0.8);
  ASSERT_NE(scaled, l);
  for (std::size_t i = 0; i < l->Responses->size(); ++i) {
    const auto& before = *(*l->Responses)[i];
    const auto& after = *(*scaled->Responses)[i];
    EXPECT_EQ(after.Brightness, before.Brightness);
    EXPECT_EQ(after.Confidence, before.Confidence);
    EXPECT_DOUBLE_EQ(after.Delta->at(2).G, before.Delta->at(2).G * 0.8);
    EXPECT_DOUBLE_EQ(after.Noise, before.Noise * 0.8);
    EXPECT_DOUBLE_EQ(after.Statistics->at(0)->MedianY, before.Statistics->at(0)->MedianY * 0.8);
    EXPECT_EQ(after.Statistics->at(0)->Coverage, before.Statistics->at(0)->Coverage);
  }
  EXPECT_DOUBLE_EQ(scaled->Strength, l->Strength * 0.8);
  EXPECT_DOUBLE_EQ(scaled->PeakDeltaY->at(1), l->PeakDeltaY->at(1) * 0.8);
  EXPECT_DOUBLE_EQ(scaled->KnotDeltaY->at(4)->at(2), l->KnotDeltaY->at(4)->at(2) * 0.8);
  EXPECT_EQ(scaled->KnotBrightness, l->KnotBrightness);
  EXPECT_EQ(scaled->ColourSteps, l->ColourSteps);
}

TEST(InfluenceScaleResponseTest, UnusableFactorsLeaveTheInfluenceAndKeepTheProfileStorable) {
  const InfluencePtr l = Ptr(ColourLight());
  for (double factor : {kNaN, kInf, -kInf, 0.0, -0.5}) {
    // Pointer equality again: a factor that is not finite and above zero must return the input
    // object from all three functions.
    EXPECT_EQ(ScaleResponse(l, factor), l) << factor;
    EXPECT_EQ(ScaleColour(l, Hue(120), factor), l) << factor;
    EXPECT_EQ(ScaleCycleColour(l, Hue(120), factor), l) << factor;
  }
  LightingProfile p = FullProfile();
  (*p.Lights)[0] = ScaleColour(ScaleResponse(l, kNaN), Hue(120), kNaN);
  EXPECT_NE(LightingProfile::FromJson(p.ToJson()), nullptr);
}

TEST(InfluenceMaxBrightnessTest, NearestHueGroupsOnBothSides) {
  const LightInfluence l = WithSamples(
      {Sample(Hue(0), 40, 0.02), Sample(Hue(0), 60, 0.03), Sample(Hue(120), 100, 0.05)});
  // Hue 359.5 is only 0.5 degrees from the group at 0, across the wrap. Hue 60 is equally far from
  // both groups and gets the lower of their maxima, 60 rather than 100. Without a hue the highest
  // sample counts.
  struct Case {
    std::optional<double> hue;
    double expected;
  } cases[] = {{0.5, 60}, {60, 60}, {359.5, 60}, {119.5, 100}, {std::nullopt, 100}};
  for (const auto& c : cases) EXPECT_EQ(l.MaxBrightnessFor(c.hue), c.expected);
  const LightInfluence white = WhiteLight();
  EXPECT_EQ(white.MaxBrightnessFor(200), white.MaxBrightness);
}

TEST(InfluenceContributionTest, BrightnessEdges) {
  const LightInfluence l = WithSamples({Sample(Hue(120), 40, 0.04), Sample(Hue(120), 80, 0.08)});
  // Below the lowest sample the change falls in a line to zero, so 20 gives half of the 0.04 at
  // 40. Between samples it is linear, 0.06 at 60, and above the highest it stays at 0.08.
  struct Case {
    double brightness;
    double expected;  // R of the change of region 0
  } cases[] = {{0, 0}, {-5, 0}, {20, 0.02}, {40, 0.04}, {60, 0.06}, {80, 0.08}, {100, 0.08}};
  for (const auto& c : cases) {
    EXPECT_NEAR(l.ContributionAt(0, Hue(120), c.brightness).R, c.expected, 1e-12) << c.brightness;
  }
  EXPECT_THROW(l.ContributionAt(5, Hue(120), 50), std::out_of_range);
}

TEST(InfluenceContributionTest, WithoutSamplesFromTheCurve) {
  LightInfluence l = WhiteLight();
  l.Responses = SampleList{};
  // Curve total (0, 0.3, 0.4) at knots (0, 50, 100).
  l.KnotDeltaY = std::vector<std::optional<ValueList>>{ValueList{0, 0.3, 0.4}, ValueList{0, 0, 0},
                                                       ValueList{0, 0, 0}, ValueList{0, 0, 0},
                                                       ValueList{0, 0, 0}};
  // The share at 50 is 0.3 / 0.4 = 0.75 of the curve's top, and past the last knot it is held at
  // 1. A contribution is chroma × share × top, so red is 1 × 0.75 × 0.4 = 0.3 and blue 0.24.
  EXPECT_DOUBLE_EQ(l.OutputAt(50), 0.75);
  EXPECT_DOUBLE_EQ(l.OutputAt(120), 1);
  EXPECT_DOUBLE_EQ(l.TopDeltaY(0), 0.4);
  const LinearRgb c = l.ContributionAt(0, Kelvin(3000), 50);
  EXPECT_DOUBLE_EQ(c.R, 1 * 0.75 * 0.4);
  EXPECT_DOUBLE_EQ(c.B, 0.8 * 0.75 * 0.4);
}

TEST(InfluenceChromaTest, TemperatureStepsInterpolateAndClamp) {
  const LightInfluence l = WhiteLight();
  // 4500 K lies midway between the two steps and gives their mean. Temperatures outside the steps
  // take the nearest end without extrapolation.
  EXPECT_EQ(l.ChromaAt(0, 4500), (LinearRgb{0.9, 0.9, 0.9}));
  EXPECT_EQ(l.ChromaAt(0, 2000), (LinearRgb{1, 0.9, 0.8}));
  EXPECT_EQ(l.ChromaAt(0, 7000), (LinearRgb{0.8, 0.9, 1}));
}

TEST(InfluenceChromaTest, HueStepsWrapRound) {
  LightInfluence l = ColourLight();
  l.ColourSteps = std::vector<std::optional<ColourStep>>{ColourStep{0, Five({1, 0, 0})},
                                                         ColourStep{240, Five({0, 0, 1})}};
  const LinearRgb mid = l.ChromaAt(0, 300);  // halfway from 240 up through 360
  EXPECT_DOUBLE_EQ(mid.R, 0.5);
  EXPECT_DOUBLE_EQ(mid.B, 0.5);
  // Going up from 0 to 240, hue 60 is a quarter of the way to blue, which leaves 0.75 of the red.
  EXPECT_DOUBLE_EQ(l.ChromaAt(0, 60).R, 0.75);
}

TEST(InfluenceBracketTest, HueAcrossZero) {
  const LightInfluence l = WithSamples({Sample(Hue(340), 50, 0.04), Sample(Hue(20), 50, 0.08)});
  const LightResponseBracket b = l.ResponseBracket(Hue(350), std::nullopt, 50);
  ASSERT_TRUE(b.IsMeasured());
  EXPECT_EQ(b.FromColour.Upper->Output, Hue(340));
  EXPECT_EQ(b.ToColour.Upper->Output, Hue(20));
  // From 340 up to 20 is 40 degrees and 350 is 10 of them, hence 0.25. The mixed change is 0.03 +
  // 0.02 = 0.05.
  EXPECT_DOUBLE_EQ(b.ColourWeight, 0.25);
  EXPECT_DOUBLE_EQ(b.Delta(1).G, 0.04 * 0.75 + 0.08 * 0.25);
}

TEST(InfluenceBracketTest, OtherModesAndUnsureSamplesNeverTakePart) {
  LightOutput other_mode = Hue(120);
  other_mode.Mode = "rgbw";
  const LightInfluence l =
      WithSamples({Sample(other_mode, 50, 0.5), Sample(Hue(120), 50, 0.9, 0.49)});
  const LightResponseBracket b = l.ResponseBracket(Hue(120), std::nullopt, 50);
  EXPECT_FALSE(b.IsMeasured());
  EXPECT_EQ(b.Delta(0), LinearRgb{});
  EXPECT_EQ(l.ContributionAt(0, Hue(120), 50), LinearRgb{});
  // One sure sample in the right mode is enough. The result is exactly its 0.1, so neither the 0.5
  // nor the 0.9 beside it is mixed in.
  const LightInfluence with_one = WithSamples(
      {Sample(other_mode, 50, 0.5), Sample(Hue(120), 50, 0.9, 0.49), Sample(Hue(120), 50, 0.1)});
  EXPECT_DOUBLE_EQ(with_one.ContributionAt(0, Hue(120), 50).R, 0.1);
}

TEST(InfluenceBracketTest, RegionFilterNeedsStatisticsOfThatRegion) {
  const LightInfluence l = WithSamples({Sample(Hue(120), 50, 0.04)});
  EXPECT_TRUE(l.ResponseBracket(Hue(120), 0, 50).IsMeasured());
  // The same sample answers for region 0 but is passed over when region 2 is asked for, which
  // leaves the bracket unmeasured.
  EXPECT_FALSE(l.ResponseBracket(Hue(120), 2, 50).IsMeasured());
}

}  // namespace
}  // namespace lumora::looks
