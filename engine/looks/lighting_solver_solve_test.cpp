/*
 * Runs LightingSolver::Solve on small made-up profiles whose answer can be worked out by hand.
 * ThreeLights builds a room with ambient luminance 0.05 in which each light adds up to 0.2 to a
 * region of its own, and FaceAt turns wanted brightnesses into target luminances along the same
 * straight line, so a solve should hand those brightnesses back. The tests then vary the target,
 * the allowed change, the outputs already set, the arguments, the overlap of the lights and the
 * contrast. Profiles are shared as const, so a test that needs a different one copies it, edits
 * the copy and wraps it again.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/core/model/argument_error.h"
#include "engine/looks/lighting_solver.h"
#include "engine/looks/looks_fixture_for_test.h"

namespace lumora::looks {
namespace {

using testing::Kelvin;
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kAmbient = 0.05;
constexpr double kReach = 0.2;  // luminance a light adds to its region at full

// A white light whose one straight response reaches only one region.
InfluencePtr Reaching(std::string id, std::size_t region) {
  LightInfluence l = testing::BaseInfluence(std::move(id), testing::WhiteCaps());
  LightResponseSample s;
  s.Output = Kelvin(4000);
  s.Brightness = 100;
  // Only the given region's entry is filled in below; the others keep their default, which keeps
  // the three lights independent of each other.
  s.Delta = RgbList(kRegionCount);
  (*s.Delta)[region] = {kReach, kReach, kReach};
  s.Confidence = 0.9;
  s.Statistics = StatisticsList(kRegionCount, RegionStatistics{0.1, 0.2, 0.3, 0, 0, 1});
  s.ShadowDelta = ValueList(kRegionCount, 0);
  s.HighlightDelta = ValueList(kRegionCount, 0);
  l.Responses = SampleList{std::make_shared<const LightResponseSample>(std::move(s))};
  // The sample's straight line again, as a table: 0 gives 0 and 100 gives kReach, so brightness 40
  // adds 0.08 to the region. The other regions get a flat table of zeros.
  l.KnotBrightness = ValueList{0, 100};
  l.KnotDeltaY = std::vector<std::optional<ValueList>>(kRegionCount, ValueList{0, 0});
  (*l.KnotDeltaY)[region] = ValueList{0, kReach};
  l.PeakDeltaY = ValueList(kRegionCount, 0);
  (*l.PeakDeltaY)[region] = kReach;
  l.Direction.reset();
  return std::make_shared<const LightInfluence>(std::move(l));
}

ProfilePtr ThreeLights() {
  LightingProfile p = testing::FullProfile();
  p.Ambient = RgbList(kRegionCount, util::LinearRgb{kAmbient, kAmbient, kAmbient});
  // An empty list leaves nothing to judge contrast against. The contrast tests rely on this: one
  // fills the list in, the other shows what happens without it.
  p.ReferenceStatistics = StatisticsList{};
  p.Lights =
      std::vector<InfluencePtr>{Reaching("forehead", 0), Reaching("left", 1), Reaching("right", 2)};
  return std::make_shared<const LightingProfile>(std::move(p));
}

// A custom look: the faces of the three lights at the given brightnesses.
LightingTarget FaceAt(double forehead, double left, double right, std::string look = "custom") {
  // Inverts the light model: 40 becomes 0.05 + 0.2 * 40 / 100 = 0.13, 60 becomes 0.17 and 20
  // becomes 0.09. Values above 100 are allowed and ask for more than a light can add. Regions
  // after the first three stay without a target.
  LightingTarget t;
  t.PresetId = std::move(look);
  t.Regions = std::vector<std::optional<RegionTarget>>(kRegionCount);
  (*t.Regions)[0] = RegionTarget{.Y = kAmbient + kReach * forehead / 100};
  (*t.Regions)[1] = RegionTarget{.Y = kAmbient + kReach * left / 100};
  (*t.Regions)[2] = RegionTarget{.Y = kAmbient + kReach * right / 100};
  return t;
}

// The starting point of most solves. It differs from the brightnesses the targets ask for, so a
// solver that left the lights alone would not pass.
const LightBrightnessMap kHalf{{"forehead", 50}, {"left", 50}, {"right", 50}};

TEST(LightingSolverSolveTest, ExactFaceGivesExactBrightnesses) {
  // The infinite limit leaves the change uncapped and the weight of 0 makes moving away from kHalf
  // free, so only the face decides the result.
  const auto solution =
      LightingSolver::Solve(ThreeLights(), FaceAt(40, 60, 20), kHalf, nullptr, nullptr, kInf, 0);
  ASSERT_EQ(solution.Lights.size(), 3u);
  EXPECT_NEAR(solution.Find("forehead")->Brightness, 40, 1e-6);
  EXPECT_NEAR(solution.Find("left")->Brightness, 60, 1e-6);
  EXPECT_NEAR(solution.Find("right")->Brightness, 20, 1e-6);
  EXPECT_EQ(solution.Outcome, LightingOutcome::Reached);
  EXPECT_NEAR(solution.BrightnessError, 0, 1e-9);
  EXPECT_NEAR((*solution.Predicted)[1].Y(), kAmbient + kReach * 0.6, 1e-9);
  EXPECT_EQ(solution.Find("left")->Mode, "white");
  EXPECT_EQ(solution.Find("left")->Bound, LightingBound::None);
}

TEST(LightingSolverSolveTest, OutcomesWhenTheLookIsOutOfReach) {
  struct Case {
    const char* name;
    LightingTarget target;
    LightingOutcome outcome;
  };
  // The target asks for 0.025 where the room alone already gives 0.05. Lights only add luminance,
  // so even with all of them off the face stays brighter than wanted.
  LightingTarget too_bright = FaceAt(0, 0, 0);
  // Only regions that have a target are changed; the empty ones must stay empty.
  for (auto& r : *too_bright.Regions) {
    if (r) r->Y = kAmbient / 2;
  }
  const Case cases[] = {
      {"too dark for the forehead light", FaceAt(300, 60, 20), LightingOutcome::LightsAtFull},
      {"darker than the room", too_bright, LightingOutcome::RoomBrighter},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto solution =
        LightingSolver::Solve(ThreeLights(), c.target, kHalf, nullptr, nullptr, kInf, 0);
    EXPECT_EQ(solution.Outcome, c.outcome);
  }
  // Forehead 300 means a luminance of 0.65, while ambient plus the light at full gives 0.25. The
  // light must therefore stop at 100 and report that it hit its upper bound.
  const auto dark =
      LightingSolver::Solve(ThreeLights(), FaceAt(300, 60, 20), kHalf, nullptr, nullptr, kInf, 0);
  EXPECT_EQ(dark.Find("forehead")->Bound, LightingBound::Full);
  EXPECT_NEAR(dark.Find("forehead")->Brightness, 100, 1e-9);
  const auto bright =
      LightingSolver::Solve(ThreeLights(), too_bright, kHalf, nullptr, nullptr, kInf, 0);
  // Each light would move its region further from the target, so each must end at exactly 0 and
  // report the lower bound.
  for (const auto& s : bright.Lights) {
    EXPECT_EQ(s.Brightness, 0) << s.LightId;
    EXPECT_EQ(s.Bound, LightingBound::Off) << s.LightId;
  }
}

TEST(LightingSolverSolveTest, MaxChangeZeroKeepsEveryBrightness) {
  // With a limit of 0 the result must be exactly the current 50, even though the target asks for
  // 40, 60 and 20.
  const auto solution =
      LightingSolver::Solve(ThreeLights(), FaceAt(40, 60, 20), kHalf, nullptr, nullptr, 0, 0);
  for (const auto& s : solution.Lights) EXPECT_EQ(s.Brightness, 50) << s.LightId;
  // The limit applies to each light by itself, in brightness points. Left wants 90 but may go only
  // from 50 to 75, while forehead needs a step of just 10 and still reaches 40.
  const auto step =
      LightingSolver::Solve(ThreeLights(), FaceAt(40, 90, 20), kHalf, nullptr, nullptr, 25, 0);
  EXPECT_NEAR(step.Find("left")->Brightness, 75, 1e-9);
  EXPECT_NEAR(step.Find("forehead")->Brightness, 40, 1e-6);
}

TEST(LightingSolverSolveTest, RingLightEyesKeepsOnlyItsHardKey) {
  // Both temperatures differ from the measured 4000 K, so the checks below can tell a kept output
  // from one taken out of the profile.
  const std::map<std::string, LightOutput, std::less<>> outputs{{"right", Kelvin(3000)},
                                                                {"forehead", Kelvin(3500)}};
  const auto solution = LightingSolver::Solve(ThreeLights(), FaceAt(40, 60, 20, "ring-light-eyes"),
                                              kHalf, &outputs, nullptr, kInf, 0);
  // The left and right lights light one cheek equally unevenly; the first in the profile wins.
  EXPECT_EQ(solution.Find("forehead")->Brightness, 0);
  // A light that the look turns off keeps the temperature it had instead of being moved to the
  // measured one.
  EXPECT_EQ(solution.Find("forehead")->TemperatureK, 3500);
  EXPECT_EQ(solution.Find("right")->Brightness, 0);
  EXPECT_EQ(solution.Find("right")->TemperatureK, 3000);
  EXPECT_GT(solution.Find("left")->Brightness, 0);
}

TEST(LightingSolverSolveTest, AnOffLightThatStaysOffKeepsItsOutput) {
  // Right is already off and its target below is plain ambient, so nothing gives the solver a
  // reason to turn it on.
  const LightBrightnessMap current{{"forehead", 50}, {"left", 50}, {"right", 0}};
  struct Case {
    const char* name;
    LightOutput entry;
    double kelvin;
  };
  // A usable entry is kept as it is. With NaN the solver must fall back to the 4000 K of the
  // light's only sample.
  const Case cases[] = {{"its own output", Kelvin(3000), 3000},
                        {"an output not a number counts as none", Kelvin(kNaN), 4000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::map<std::string, LightOutput, std::less<>> outputs{{"right", c.entry}};
    const auto solution = LightingSolver::Solve(ThreeLights(), FaceAt(40, 60, 0), current, &outputs,
                                                nullptr, kInf, 0.002);
    const auto right = solution.Find("right");
    ASSERT_TRUE(right);
    EXPECT_EQ(right->Brightness, 0);
    EXPECT_EQ(right->TemperatureK, c.kelvin);
    // NaN spreads through arithmetic, so a finite error shows that the bad temperature did not
    // leak into the cost.
    EXPECT_TRUE(std::isfinite(solution.Error));
  }
}

TEST(LightingSolverSolveTest, ArgumentsAreChecked) {
  struct Case {
    double max_change, change_weight;
    bool valid;
  };
  // The limit must be a number of at least 0 and may be infinite, which means no cap. The weight
  // must be finite as well as not negative, hence the two rows with kInf and opposite results.
  const Case cases[] = {{-1, 0, false},  {kNaN, 0, false},  {25, kInf, false},
                        {25, -1, false}, {25, kNaN, false}, {kInf, 0.002, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.max_change << ", " << c.change_weight);
    try {
      LightingSolver::Solve(ThreeLights(), FaceAt(40, 60, 20), kHalf, nullptr, nullptr,
                            c.max_change, c.change_weight);
      // Reached only when Solve returns, so a bad pair that is accepted fails here; a good pair
      // that is rejected fails in the handler.
      EXPECT_TRUE(c.valid);
    } catch (const core::ArgumentError& e) {
      EXPECT_FALSE(c.valid);
      // The error carries this name for a bad weight too, so callers can't tell from it which of
      // the two numbers was wrong.
      EXPECT_EQ(e.ParamName(), "maxChange");
    }
  }
  try {
    LightingSolver::Solve(ThreeLights(), FaceAt(40, 60, 20), {{"left", kNaN}}, nullptr, nullptr,
                          kInf, 0);
    // Without this line the test would pass silently if the NaN brightness were accepted.
    ADD_FAILURE() << "solved";
  } catch (const core::ArgumentError& e) {
    EXPECT_EQ(e.ParamName(), "current");
  }
  // Lights not asked about get no setting.
  const auto one = LightingSolver::Solve(ThreeLights(), FaceAt(40, 60, 20), {{"left", 10}}, nullptr,
                                         nullptr, kInf, 0);
  // The map of current brightnesses also selects the lights to solve. Left still reaches 60
  // because no other light touches its region.
  ASSERT_EQ(one.Lights.size(), 1u);
  EXPECT_NEAR(one.Lights[0].Brightness, 60, 1e-6);
}

TEST(LightingSolverSolveTest, OverlappingLightsBringTheFaceClose) {
  // Each light reaches two regions, so the brightnesses trade off against each other.
  auto two = [](std::string id, std::size_t a, double ya, std::size_t b, double yb) {
    // Starts from the light with a single region and works on copies, because both the influence
    // and its sample are shared as const.
    LightInfluence l = *Reaching(std::move(id), a);
    LightResponseSample s = *l.Responses->front();
    (*s.Delta)[b] = {yb, yb, yb};
    (*s.Delta)[a] = {ya, ya, ya};
    l.Responses = SampleList{std::make_shared<const LightResponseSample>(std::move(s))};
    return std::make_shared<const LightInfluence>(std::move(l));
  };
  LightingProfile p = *ThreeLights();
  p.Lights = std::vector<InfluencePtr>{two("forehead", 0, 0.2, 1, 0.1), two("left", 1, 0.2, 2, 0.1),
                                       two("right", 2, 0.2, 0, 0.1)};
  const auto profile = std::make_shared<const LightingProfile>(std::move(p));
  // Used only to get three regions that hold a target; their luminances are replaced below.
  LightingTarget target = FaceAt(0, 0, 0);
  // Each region sums a strong and a weak share. The first gets 0.05 + 0.2 * 0.4 + 0.1 * 0.2 =
  // 0.15, the second 0.21 and the third 0.15, so an exact answer is known to exist.
  const double b[] = {40, 60, 20};  // the face of these brightnesses
  (*target.Regions)[0]->Y = kAmbient + 0.2 * b[0] / 100 + 0.1 * b[2] / 100;
  (*target.Regions)[1]->Y = kAmbient + 0.2 * b[1] / 100 + 0.1 * b[0] / 100;
  (*target.Regions)[2]->Y = kAmbient + 0.2 * b[2] / 100 + 0.1 * b[1] / 100;
  const auto solution =
      LightingSolver::Solve(profile, target, kHalf, nullptr, nullptr, kInf, 0.002);
  for (std::size_t h = 0; h < 3; ++h) {
    const double wanted = (*target.Regions)[h]->Y;
    // Compares the face and not the brightnesses: the small change weight pulls towards 50, and
    // with overlap slightly different settings can give nearly the same face. The tolerance is 1 %
    // of the target, 0.0015 for 0.15.
    EXPECT_NEAR((*solution.Predicted)[h].Y(), wanted, 0.01 * wanted) << h;
  }
  EXPECT_EQ(solution.Outcome, LightingOutcome::Reached);
}

TEST(LightingSolverSolveTest, EqualCostsKeepTheCurrentChoice) {
  // The left light measured the same at 3000 K and 5000 K: every colour costs the same.
  LightInfluence left = *Reaching("left", 1);
  LightResponseSample warm = *left.Responses->front();
  warm.Output = Kelvin(3000);
  // Copied from the warm sample so that the two differ in nothing but their output; any other
  // difference would break the tie.
  LightResponseSample cold = warm;
  cold.Output = Kelvin(5000);
  left.Responses = SampleList{std::make_shared<const LightResponseSample>(warm),
                              std::make_shared<const LightResponseSample>(cold)};
  LightingProfile p = *ThreeLights();
  p.Lights = std::vector<InfluencePtr>{std::make_shared<const LightInfluence>(left)};
  const auto profile = std::make_shared<const LightingProfile>(std::move(p));
  struct Case {
    const char* name;
    double kelvin_now, brightness_now, kelvin_solved;
  };
  const Case cases[] = {
      // Started at 5000 K away from the best brightness: the first equal piece (3000 K) wins.
      {"earlier candidate wins", 5000, 50, 3000},
      // Started at the best brightness already: nothing beats the current choice.
      {"current choice wins", 5000, 60, 5000},
      {"current and earlier agree", 3000, 50, 3000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::map<std::string, LightOutput, std::less<>> outputs{{"left", Kelvin(c.kelvin_now)}};
    // The change weight of 0 matters here: a cost for moving would break the tie before the order
    // of the candidates could decide it.
    const auto solution = LightingSolver::Solve(
        profile, FaceAt(0, 60, 0), {{"left", c.brightness_now}}, &outputs, nullptr, kInf, 0);
    ASSERT_TRUE(solution.Find("left"));
    EXPECT_NEAR(solution.Find("left")->Brightness, 60, 1e-6);
    EXPECT_NEAR(*solution.Find("left")->TemperatureK, c.kelvin_solved, 1e-9);
  }
}

TEST(LightingSolverSolveTest, StructureErrorAgainstTheReferenceFace) {
  LightingProfile p = *ThreeLights();
  // The reference that ThreeLights leaves empty, now the same for each region, so a contrast
  // target can be assessed.
  p.ReferenceStatistics = StatisticsList(kRegionCount, RegionStatistics{0.1, 0.2, 0.3, 0, 0, 1});
  const auto profile = std::make_shared<const LightingProfile>(std::move(p));
  struct Case {
    const char* name;
    std::optional<double> highlight_limit;
  };
  const Case cases[] = {{"no highlight limit", std::nullopt}, {"highlight limit", 0.15}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LightingTarget target = FaceAt(40, 60, 20);
    // A reference into target, so the contrast and limit set here are part of what Solve receives.
    RegionTarget& forehead = *(*target.Regions)[0];
    forehead.Contrast = 0.25;
    forehead.HighlightLimit = c.highlight_limit;
    const auto solution = LightingSolver::Solve(profile, target, kHalf, nullptr, nullptr, kInf, 0);
    // The lights change no shadow or highlight: the face keeps the reference's 0.1 and 0.3.
    const double y = forehead.Y;
    // Contrast 0.25 asks for a highlight of 0.13 * 1.25 = 0.1625, which a limit of 0.15 lowers to
    // 0.15. The huge fallback means that no limit applies.
    const double highlight = std::min(c.highlight_limit.value_or(1e300), y * 1.25);
    // Shadow and highlight misses are averaged and taken relative to the target luminance. Without
    // a limit that is (0.0025 + 0.1375) / 0.26, about 0.538; with the limit it is (0.0025 + 0.15)
    // / 0.26, about 0.587.
    const double expected = (std::abs(0.1 - y * 0.75) + std::abs(0.3 - highlight)) / (2 * y);
    EXPECT_NEAR(solution.StructureError, expected, 1e-9);
    // Brightness is met and no colour is asked for, so the total error is the structure error
    // alone.
    EXPECT_NEAR(solution.Error, expected, 1e-9);
    EXPECT_EQ(solution.Outcome, LightingOutcome::ClosestMatch);
    EXPECT_NEAR(solution.Find("forehead")->Brightness, 40, 1e-6);
  }
}

TEST(LightingSolverSolveTest, ContrastWithoutReferenceStatisticsIsNotAssessable) {
  LightingTarget target = FaceAt(40, 60, 20);
  (*target.Regions)[0]->Contrast = 0.2;
  const auto solution =
      LightingSolver::Solve(ThreeLights(), target, kHalf, nullptr, nullptr, kInf, 0);
  // Luminance matches fully, so the missing reference is what must keep the outcome from being
  // Reached: a contrast that can't be checked doesn't count as met.
  EXPECT_NEAR(solution.BrightnessError, 0, 1e-6);
  EXPECT_NE(solution.Outcome, LightingOutcome::Reached);
}

}  // namespace
}  // namespace lumora::looks
