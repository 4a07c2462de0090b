/*
 * These tests pin down how LightingSolver turns brightness samples of a light into linear pieces
 * and how those pieces are then narrowed. Small builders make a light, samples and pieces, and
 * table-driven cases compare ranges, colours and costs with hand-computed numbers. A piece starts
 * at its low brightness with Start and changes by Slope over its whole width. A piece with an
 * EndOutput also spans colours. Later tests feed the result of Segments into ConstrainColour and
 * ScaleColours, the order in which the solve uses them too.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/looks/lighting_solver.h"
#include "engine/looks/looks_fixture_for_test.h"

namespace lumora::looks {
namespace {

using testing::Hue;
using testing::Kelvin;
using testing::Sample;
using Segment = LightingSolver::Segment;
constexpr double kInf = std::numeric_limits<double>::infinity();

// The cap of 100 lets the expected ranges run up to 100 without the light's own limit cutting
// them.
LightInfluence Plain(core::LightCapabilities caps = testing::ColourCaps()) {
  LightInfluence l = testing::BaseInfluence("l", std::move(caps));
  l.MaxBrightness = 100;
  return l;
}

// Confidence is fixed at 0.9 so that the band is the only thing that differs from an ordinary
// sample.
SamplePtr Banded(LightOutput output, double brightness, double y, int band) {
  return Sample(std::move(output), brightness, y, 0.9, band);
}

TEST(SolverSegmentsTest, PlainPiecesFromSamplePairs) {
  const LightInfluence light = Plain();
  struct Case {
    const char* name;
    SampleList samples;
    double current, window;
    std::vector<std::pair<double, double>> ranges;
  };
  // A lone band-0 sample is joined to darkness, giving 0..60, while a lone band-1 sample gives no
  // piece. Each further sample begins a new piece at the one before. The window cuts on both sides
  // of the current brightness: 45 with a window of 10 leaves 35..55, split at the sample at 50.
  const Case cases[] = {
      {"one band-0 sample", {Sample(Kelvin(4000), 60, 0.1)}, 30, kInf, {{0, 60}}},
      {"one band-1 sample", {Banded(Kelvin(4000), 60, 0.1, 1)}, 30, kInf, {}},
      {"two samples",
       {Sample(Kelvin(4000), 100, 0.2), Sample(Kelvin(4000), 50, 0.1)},
       30,
       kInf,
       {{0, 50}, {50, 100}}},
      {"window of 10",
       {Sample(Kelvin(4000), 100, 0.2), Sample(Kelvin(4000), 50, 0.1)},
       45,
       10,
       {{35, 50}, {50, 55}}},
      {"window 0",
       {Sample(Kelvin(4000), 100, 0.2), Sample(Kelvin(4000), 50, 0.1)},
       70,
       0,
       {{70, 70}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto segments =
        LightingSolver::Segments(light, c.samples, Kelvin(4000), c.current, c.window);
    // The size has to match before the loop, since it indexes both lists with the same i.
    ASSERT_EQ(segments.size(), c.ranges.size());
    for (std::size_t i = 0; i < segments.size(); ++i) {
      EXPECT_DOUBLE_EQ(segments[i].Low, c.ranges[i].first);
      EXPECT_DOUBLE_EQ(segments[i].High, c.ranges[i].second);
      EXPECT_FALSE(segments[i].EndOutput);
    }
  }
  // The piece's contribution runs along the line between its samples.
  const auto segments = LightingSolver::Segments(
      light, {Sample(Kelvin(4000), 100, 0.2), Sample(Kelvin(4000), 50, 0.1)}, Kelvin(4000), 45, 10);
  // Start belongs to the cut low end, not to the sample: 35/50 of 0.1 is 0.07.
  EXPECT_NEAR(segments[0].Start[0], 0.07, 1e-12);  // Y at 35 % on the 0..50 line
  // Slope is the change over the whole cut piece, so Start plus Slope is the value at its high
  // end, here the sample at 50.
  EXPECT_NEAR(segments[0].Start[0] + segments[0].Slope[0], 0.1, 1e-12);
  EXPECT_NEAR(segments[0].Start[4], 0.035, 1e-12);  // shadow is half of the change
}

// Without room to move, a light may change neither brightness nor colour, although a 3000 K sample
// is at hand. Both ends of each piece therefore sit at 40 and no colour span is left.
TEST(SolverSegmentsTest, WindowZeroKeepsOnlyTheCurrentOutput) {
  const LightInfluence light = Plain();
  const SampleList samples{Sample(Kelvin(4000), 100, 0.2), Sample(Kelvin(3000), 100, 0.2)};
  const auto segments = LightingSolver::Segments(light, samples, Kelvin(4000), 40, 0);
  ASSERT_FALSE(segments.empty());
  for (const Segment& s : segments) {
    EXPECT_EQ(s.Low, 40);
    EXPECT_EQ(s.High, 40);
    // Plain pieces of the current output only; a colour piece is pinned at the current colour.
    EXPECT_NEAR(*s.Output.TemperatureK, 4000, 1e-9);
    if (s.EndOutput) EXPECT_NEAR(*s.EndOutput->TemperatureK, 4000, 1e-9);
    EXPECT_EQ(s.ColourSpan, 0);
  }
  // The plain piece comes first and carries the current output exactly, not an interpolated one.
  EXPECT_EQ(segments[0].Output, Kelvin(4000));
  EXPECT_FALSE(segments[0].EndOutput);
}

TEST(SolverSegmentsTest, TwoHuesGiveBothArcs) {
  const LightInfluence light = Plain();
  const SampleList samples{Sample(Hue(30), 100, 0.1), Sample(Hue(210), 100, 0.1)};
  const auto segments = LightingSolver::Segments(light, samples, Hue(30), 50, kInf);
  std::vector<std::pair<double, double>> arcs;
  for (const Segment& s : segments) {
    // Only pieces with a second output are arcs; the plain pieces of the two hues are passed over.
    if (s.EndOutput) arcs.emplace_back(*s.Output.HueDegrees, *s.EndOutput->HueDegrees);
  }
  ASSERT_EQ(arcs.size(), 2u);
  EXPECT_NEAR(arcs[0].first, 30, 1e-9);
  EXPECT_NEAR(arcs[0].second, 210, 1e-9);
  EXPECT_NEAR(arcs[1].first, 210, 1e-9);
  // The second arc crosses 360 on its way back to 30.
  EXPECT_NEAR(std::fmod(arcs[1].second + 360, 360), 30, 1e-9);
}

// The reach limits how far a piece's colour may lie from the current one, in proportion to the
// scale. The kelvin scale here is the spread of the samples, 6500 - 2700 = 3800.
TEST(SolverSegmentsTest, ColourScaleAndReach) {
  const SampleList kelvins{Sample(Kelvin(2700), 100, 0.1), Sample(Kelvin(6500), 100, 0.1)};
  const double scale = LightingSolver::ColourScale(kelvins, Kelvin(4000));
  EXPECT_EQ(scale, 3800);
  struct Case {
    LightOutput segment_output, current;
    double reach;
    bool kept;
  };
  // At reach 10 a step of 760 K, a fifth of 3800, is still kept and 761 K is not; for hues the
  // edge lies at 24 degrees. From 350 to 14 is also 24, because hue distance goes the short way
  // across 360. Reach 0 keeps nothing but the same colour.
  const Case cases[] = {
      {Kelvin(4760), Kelvin(4000), 10, true}, {Kelvin(4761), Kelvin(4000), 10, false},
      {Hue(54), Hue(30), 10, true},           {Hue(54.1), Hue(30), 10, false},
      {Hue(350), Hue(14), 10, true},          {Hue(30), Hue(30), 0, true},
      {Kelvin(4001), Kelvin(4000), 0, false},
  };
  for (const Case& c : cases) {
    Segment s;
    s.Output = c.segment_output;
    // Hues are measured against 180, the largest distance two hues can have on the circle.
    const double sc = c.segment_output.TemperatureK ? scale : 180;
    EXPECT_EQ(LightingSolver::SetColourCost(s, c.current, c.reach, sc), c.kept)
        << c.segment_output.ToString();
  }
}

// Differences that cannot be run through continuously are charged as a fixed cost. A change of
// mode, or RGBW levels on one side only, costs 1; tint and RGBW moves cost the square of the
// change over 100, so 10 points give 0.01.
TEST(SolverSegmentsTest, ChangeCosts) {
  LightOutput rgbw{.Mode = "rgbw", .Rgbw = core::RgbwLevels{10, 0, 0, 0}};
  LightOutput rgbw_moved{.Mode = "rgbw", .Rgbw = core::RgbwLevels{20, 0, 0, 0}};
  LightOutput tinted = Kelvin(4000);
  tinted.Tint = 10;
  struct Case {
    const char* name;
    LightOutput segment, current;
    double cost;
  };
  const Case cases[] = {
      {"same", Kelvin(4000), Kelvin(4000), 0},
      {"mode", Hue(30), Kelvin(4000), 1},
      {"tint 10", tinted, Kelvin(4000), 0.01},
      {"one-sided RGBW", rgbw, LightOutput{.Mode = "rgbw"}, 1},
      {"RGBW 10 points", rgbw_moved, rgbw, 0.01},
  };
  for (const Case& c : cases) {
    Segment s;
    s.Output = c.segment;
    // The infinite reach rules out rejection, so only the cost written into the piece matters
    // here.
    LightingSolver::SetColourCost(s, c.current, kInf, 180);
    EXPECT_NEAR(s.DiscreteChange, c.cost, 1e-12) << c.name;
  }
}

Segment Piece(double low, double high, double y_low, double y_high) {
  Segment s;
  s.Output = Kelvin(4000);
  s.Low = low;
  s.High = high;
  s.Start[0] = y_low;
  // The slope is per piece, not per brightness point: the solver's position runs from 0 at Low to
  // 1 at High.
  s.Slope[0] = y_high - y_low;
  return s;
}

TEST(SolverSegmentsTest, ConstrainPresetBrightness) {
  struct Case {
    const char* name;
    std::vector<Segment> segments;
    double current, max_change;
    std::vector<std::pair<double, double>> ranges;
  };
  // In the tie, 70 and 10 both lie 30 away from 40. The lower point wins even though its piece
  // comes second in the list, so the order of pieces does not decide.
  const Case cases[] = {
      {"unbounded", {Piece(0, 50, 0, 0.1)}, 20, kInf, {{0, 50}}},
      {"cut to the reach",
       {Piece(0, 50, 0, 0.1), Piece(50, 100, 0.1, 0.2)},
       45,
       10,
       {{35, 50}, {50, 55}}},
      {"nothing in reach: the nearest point", {Piece(80, 100, 0.1, 0.2)}, 20, 10, {{80, 80}}},
      {"a tie goes to the lower point",
       {Piece(70, 100, 0.1, 0.2), Piece(0, 10, 0, 0.02)},
       40,
       5,
       {{10, 10}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto out = LightingSolver::ConstrainPresetBrightness(c.segments, c.current, c.max_change);
    ASSERT_EQ(out.size(), c.ranges.size());
    for (std::size_t i = 0; i < out.size(); ++i) {
      EXPECT_DOUBLE_EQ(out[i].Low, c.ranges[i].first);
      EXPECT_DOUBLE_EQ(out[i].High, c.ranges[i].second);
    }
  }
  // A zero-width cut keeps the contribution at its point and no slope.
  const Segment point = LightingSolver::Trim(Piece(0, 100, 0, 0.2), 25, 25);
  EXPECT_NEAR(point.Start[0], 0.05, 1e-12);
  EXPECT_EQ(point.Slope[0], 0);
}

// Pinning turns an arc into a plain piece at the asked hue. Of the two arcs only 30..210 contains
// 120, so one piece remains, and it must carry no trace of a colour range or the solver would
// still move along it.
TEST(SolverSegmentsTest, ConstrainColourPinsTheNearestPieces) {
  const LightInfluence light = Plain();
  const SampleList samples{Sample(Hue(30), 100, 0.1), Sample(Hue(210), 100, 0.1),
                           Sample(Kelvin(4000), 100, 0.1)};
  const auto segments = LightingSolver::Segments(light, samples, Hue(30), 50, kInf);
  const auto pinned = LightingSolver::ConstrainColour(segments, true, 120);
  ASSERT_EQ(pinned.size(), 1u);
  EXPECT_NEAR(*pinned[0].Output.HueDegrees, 120, 1e-9);
  EXPECT_FALSE(pinned[0].EndOutput);
  EXPECT_FALSE(pinned[0].ColourStart);
  EXPECT_EQ(pinned[0].ColourSpan, 0);
  // Across 360: 350 lies on the arc from 210 back to 30.
  const auto wrapped = LightingSolver::ConstrainColour(segments, true, 350);
  ASSERT_EQ(wrapped.size(), 1u);
  EXPECT_NEAR(std::fmod(*wrapped[0].Output.HueDegrees + 360, 360), 350, 1e-9);
  // Kelvin pieces only answer a kelvin ask.
  EXPECT_EQ(LightingSolver::ConstrainColour(segments, false, 5000).size(), 1u);
}

// A look may ask for a colour that was not measured. Samples are then added behind the measured
// ones, at the nearest colour the light can make, one for each of the two brightnesses here.
TEST(SolverSegmentsTest, AssumeColourAddsSamplesAtTheLooksColour) {
  LightInfluence light = Plain(testing::WhiteCaps());  // 2700..6500 K
  const SampleList samples{Sample(Kelvin(4000), 50, 0.05), Sample(Kelvin(4000), 100, 0.1)};
  const auto assumed = LightingSolver::AssumeColour(light, samples, false, 9000);
  ASSERT_EQ(assumed.size(), 4u);
  EXPECT_EQ(assumed[2]->Output->TemperatureK, 6500);  // clamped to the light
  // A colour that was already measured adds nothing, and neither does a hue asked of a light that
  // makes only white.
  EXPECT_EQ(LightingSolver::AssumeColour(light, samples, false, 4000), samples);
  EXPECT_EQ(LightingSolver::AssumeColour(light, samples, true, 30), samples);
  // Several measured hues on a light prepared for a colour look: the bracket at the new hue.
  LightInfluence colour = testing::ColourLight();
  colour.ForColourPreset = true;
  const auto hued = LightingSolver::AssumeColour(colour, *colour.Responses, true, 60);
  ASSERT_GT(hued.size(), colour.Responses->size());
  EXPECT_EQ(hued.back()->Output->HueDegrees, 60);
}

TEST(SolverSegmentsTest, LegacySamplesFromTheResponseModel) {
  LightInfluence light = testing::WhiteLight();
  // An empty list, as opposed to stored samples, is the case in which the solve falls back to the
  // response model.
  light.Responses = SampleList{};
  LightingTarget target;
  target.Regions = std::vector<std::optional<RegionTarget>>{
      RegionTarget{.Y = 0.2, .Kelvin = 5000}, {}, {}, {}, {}};
  const auto samples = LightingSolver::LegacySamples(light, target);
  // Colours 3000, 6000 (steps) and 5000 (target), at the knots 0, 50, 100.
  ASSERT_EQ(samples.size(), 9u);
  // The list runs colour by colour and, within a colour, from dark to bright. Index 2 is therefore
  // 3000 K at 100, and index 8 the target's 5000 K at 100.
  EXPECT_EQ(samples[0]->Output->TemperatureK, 3000);
  EXPECT_EQ(samples[8]->Output->TemperatureK, 5000);
  EXPECT_EQ(samples[2]->Brightness, 100);
  EXPECT_EQ(samples[2]->Output->Mode, "white");
  EXPECT_NEAR((*samples[2]->Delta)[0].Y(), light.TopDeltaY(0) * light.OutputAt(100), 0.02);
  EXPECT_EQ(samples[0]->Confidence, 1);
}

// A light without scales gets its pieces back unchanged. With a scale for the piece's colour, the
// contribution grows by that factor.
TEST(SolverSegmentsTest, ScaleColoursMultipliesPlainPieces) {
  LightInfluence light = Plain();
  const SampleList samples{Sample(Kelvin(4000), 100, 0.1)};
  const auto segments = LightingSolver::Segments(light, samples, Kelvin(4000), 50, kInf);
  EXPECT_EQ(LightingSolver::ScaleColours(light, segments), segments);
  light.ColourScales = ColourScaleList{LightColourScale{Kelvin(4000), 1.5}};
  const auto scaled = LightingSolver::ScaleColours(light, segments);
  EXPECT_NEAR(scaled[0].Slope[0], segments[0].Slope[0] * 1.5, 1e-12);
}

}  // namespace
}  // namespace lumora::looks
