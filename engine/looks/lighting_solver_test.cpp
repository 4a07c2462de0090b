/*
 * Checks the parts around the solve one by one: the error metrics, the choice of a colour for each
 * light in a look, and the small records that carry the result. The metric tests feed hand-made
 * predicted faces and targets to static functions and compare with numbers worked out by hand. The
 * colour tests build lights from a direction, measured samples and capabilities, and compare the
 * whole map that PresetColours returns, so a light that should be left out fails the test if it
 * turns up.
 */
#include "engine/looks/lighting_solver.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/looks/looks_fixture_for_test.h"
#include "engine/util/lighting_colour.h"

namespace lumora::looks {
namespace {

using testing::Hue;
using testing::Kelvin;
using testing::Sample;
using P = LightPosition;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

LightingTarget TargetOf(std::string look, std::vector<std::optional<RegionTarget>> regions) {
  LightingTarget t;
  t.PresetId = std::move(look);
  t.Regions = std::move(regions);
  return t;
}

TEST(LightingSolverMetricsTest, BrightnessErrorIsTheMeanRelativeError) {
  // Sits 10 % above a target of 0.1 and exactly on a target of 0.11, which gives the errors 0.1
  // and 0 used in the table.
  const std::vector<util::LinearRgb> predicted(kRegionCount, util::LinearRgb{0.11, 0.11, 0.11});
  struct Case {
    const char* name;
    std::vector<std::optional<RegionTarget>> regions;
    double expected;
  };
  // The mean runs only over regions with a target: one region off by 0.1 gives 0.1, not 0.1 / 5.
  // The last row shows the floor on the divisor, which keeps a target of 0 from dividing by zero
  // and yields 22.
  const Case cases[] = {
      {"no targets", std::vector<std::optional<RegionTarget>>(kRegionCount), 0},
      {"one region 10 % dark", {RegionTarget{.Y = 0.1}, {}, {}, {}, {}}, 0.1},
      {"mean of two", {RegionTarget{.Y = 0.1}, RegionTarget{.Y = 0.11}, {}, {}, {}}, 0.05},
      {"target of 0 divides by 0.005", {RegionTarget{.Y = 0}, {}, {}, {}, {}}, 0.11 / 0.005},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(LightingSolver::BrightnessErrorOf(TargetOf("custom", c.regions), predicted),
                c.expected, 1e-9)
        << c.name;
  }
}

TEST(LightingSolverMetricsTest, TargetChromaPrefersChromaThenHueThenKelvin) {
  namespace colour = util::LightingColour;
  const util::LinearRgb red{0.5, 0.1, 0.1};
  struct Case {
    const char* name;
    RegionTarget target;
    std::optional<util::LinearRgb> expected;
  };
  // Each row adds a stronger wish next to a weaker one, so the expected value shows which of the
  // two was used.
  const Case cases[] = {
      {"none", RegionTarget{.Y = 0.2}, std::nullopt},
      {"kelvin", RegionTarget{.Y = 0.2, .Kelvin = 3400}, colour::Kelvin(3400)},
      {"hue over kelvin", RegionTarget{.Y = 0.2, .Kelvin = 3400, .HueDegrees = 200},
       colour::Treat(std::nullopt, 200, {1, 1, 1})},
      {"chroma over hue", RegionTarget{.Y = 0.2, .HueDegrees = 200, .Chroma = red},
       colour::NormaliseY(red)},
  };
  for (const Case& c : cases) {
    // Exact equality, so the solver has to arrive at the chroma by the same arithmetic as the
    // helpers in the table.
    EXPECT_EQ(LightingSolver::TargetChroma(c.target), c.expected) << c.name;
    const auto error = LightingSolver::RegionColourErrorOf(c.target, red);
    // A region that asks for no colour has no colour error at all, which is different from an
    // error of 0.
    EXPECT_EQ(error.has_value(), c.expected.has_value()) << c.name;
  }
  // Three times the luminance at the same chroma must cost nothing: colour error ignores
  // brightness.
  EXPECT_NEAR(*LightingSolver::RegionColourErrorOf(RegionTarget{.Chroma = red}, red * 3), 0, 1e-12);
}

TEST(LightingSolverMetricsTest, ColourErrorIsWorstForColourLooksElseMean) {
  const RegionTarget warm{.Y = 0.2, .Kelvin = 3000};
  const util::LinearRgb exact = util::LightingColour::Kelvin(3000);
  const util::LinearRgb off = util::LightingColour::Kelvin(6000);
  const std::vector<util::LinearRgb> predicted{exact, off, exact, exact, exact};
  const double one = *LightingSolver::RegionColourErrorOf(warm, off);
  // Guards the checks below, which would prove little if the two temperatures gave nearly the same
  // colour.
  ASSERT_GT(one, 0.01);
  // One region matches, one is off and one asks only for luminance. The last must not enter the
  // mean, so "softbox" gives one / 2 and not one / 3, while "chroma" reports the worst region,
  // one.
  const std::vector<std::optional<RegionTarget>> regions{
      warm, warm, RegionTarget{.Y = 0.2}, {}, {}};
  EXPECT_NEAR(LightingSolver::ColourErrorOf(TargetOf("softbox", regions), predicted), one / 2,
              1e-12);
  EXPECT_NEAR(LightingSolver::ColourErrorOf(TargetOf("chroma", regions), predicted), one, 1e-12);
  EXPECT_EQ(LightingSolver::ColourErrorOf(TargetOf("softbox", {RegionTarget{.Y = 0.2}}), predicted),
            0);
}

TEST(LightingSolverMetricsTest, ColourScaleOfHuesAndMeasuredKelvins) {
  struct Case {
    const char* name;
    SampleList samples;
    LightOutput output;
    double expected;
  };
  // For a temperature the scale is the span of the measured ones, 6500 - 2700 = 3800. With a
  // single temperature, or with hue samples only, there is no span and the scale is 1, never 0.
  // For a hue it is 180 whatever was measured.
  const Case cases[] = {
      {"hue output", {Sample(Kelvin(2700), 50, 0.1)}, Hue(30), 180},
      {"kelvin range",
       {Sample(Kelvin(2700), 50, 0.1), Sample(Kelvin(6500), 50, 0.1)},
       Kelvin(4000),
       3800},
      {"one kelvin", {Sample(Kelvin(2700), 50, 0.1)}, Kelvin(4000), 1},
      {"no comparable sample", {Sample(Hue(30), 50, 0.1)}, Kelvin(4000), 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LightingSolver::ColourScale(c.samples, c.output), c.expected) << c.name;
  }
}

InfluencePtr Light(std::string id, std::optional<LightDirection> direction, SampleList responses,
                   core::LightCapabilities caps = testing::ColourCaps(), bool affects = true,
                   LightContribution contribution = LightContribution::Contributing) {
  // By default the light has colour abilities, affects the face and contributes, so a test names
  // only what makes its light different.
  LightInfluence l = testing::BaseInfluence(std::move(id), std::move(caps));
  l.Direction = direction;
  l.Responses = std::move(responses);
  l.AffectsFace = affects;
  l.Contribution = contribution;
  return std::make_shared<const LightInfluence>(std::move(l));
}

// Unit vectors; a positive x comes out as P::Left and a negative x as P::Right in the expected
// maps below.
const LightDirection kLeft{0.8, 0, 0.6};
const LightDirection kRight{-0.8, 0, 0.6};
const LightDirection kFront{0, 0, 1};

TEST(LightingSolverPresetColoursTest, ColoursByLookPlaceAndAbility) {
  const SampleList colour{Sample(Hue(0), 100, 0.05), Sample(Kelvin(4000), 100, 0.05)};
  const SampleList white{Sample(Kelvin(4000), 100, 0.05)};
  // Same outputs as the colour light, but the hue sample is made with an extra 0.4. The expected
  // maps show that this hue is not relied on, while the 4000 K sample still is.
  const SampleList unsure{Sample(Hue(0), 100, 0.05, 0.4), Sample(Kelvin(4000), 100, 0.05)};
  LightingProfile profile = testing::FullProfile();
  profile.Lights =
      std::vector<InfluencePtr>{Light("left", kLeft, colour), Light("right", kRight, colour),
                                Light("front", kFront, white), Light("unsure", kLeft, unsure),
                                Light("missing", kLeft, colour, testing::ColourCaps(), false)};
  // Lists "missing" too, so its absence from each result comes from not affecting the face and not
  // from being left off the list.
  const LightIdSet all{"left", "right", "front", "unsure", "missing"};
  // Read from the presets, so the expected maps follow if the look's hue changes.
  const double chroma = LightingPresets::HueOf("chroma");
  struct Case {
    const char* look;
    std::optional<P> key;
    LookColourMap expected;
  };
  // The flag in each entry tells whether the number is a hue in degrees (true) or a temperature in
  // kelvin (false). In "sunset" the key side gets 30 and the other side 330, and the white front
  // light fills in at 3400 K. "chroma" takes only hue lights, "softbox" gives the same white to
  // all usable lights, and "moonlight" asks only the lights on the key side.
  const Case cases[] = {
      {"sunset",
       P::Right,
       {{"left", {330, P::Left, true}},
        {"right", {30, P::Right, true}},
        {"front", {3400, P::Front, false}}}},
      {"chroma",
       std::nullopt,
       {{"left", {chroma, P::Left, true}}, {"right", {chroma, P::Right, true}}}},
      {"softbox",
       std::nullopt,
       {{"left", {3400, P::Left, false}},
        {"right", {3400, P::Right, false}},
        {"front", {3400, P::Front, false}},
        {"unsure", {3400, P::Left, false}}}},
      {"moonlight",
       P::Left,
       {{"left", {6500, P::Left, false}}, {"unsure", {6500, P::Left, false}}}},
      {"custom", std::nullopt, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LightingSolver::PresetColours(profile, c.look, c.key, all, false), c.expected)
        << c.look;
  }
  // Only listed lights; a split look without any hue light asks nothing.
  EXPECT_EQ(LightingSolver::PresetColours(profile, "sunset", P::Right, LightIdSet{"front"}, false),
            LookColourMap{});
  // A front colour light turns the side colour lights of "chroma" to 240.
  profile.Lights->push_back(Light("front-colour", kFront, colour));
  // Runs after the table because the added light would change the "chroma" row there. The front
  // light takes the look's own hue and the side light moves to 240.
  const auto with_front = LightingSolver::PresetColours(profile, "chroma", std::nullopt,
                                                        LightIdSet{"left", "front-colour"}, false);
  EXPECT_EQ(with_front.at("left"), (LookColour{240, P::Left, true}));
  EXPECT_EQ(with_front.at("front-colour"), (LookColour{chroma, P::Front, true}));
}

TEST(LightingSolverPresetColoursTest, UnmeasuredLightsGoByCapabilities) {
  LightingProfile profile = testing::FullProfile();
  // None of these has samples, and the first two are marked as not affecting the face. "dark" does
  // affect it but is marked Noncontributing, which rules it out even when measurements are
  // ignored.
  profile.Lights = std::vector<InfluencePtr>{
      Light("colour", kLeft, {}, testing::ColourCaps(), false),
      Light("white", kFront, {}, testing::WhiteCaps(), false),
      Light("dark", kRight, {}, testing::ColourCaps(), true, LightContribution::Noncontributing)};
  // PresetColours also takes brightnesses keyed by light. A value of 0 doesn't exclude a light, so
  // one that is off still gets its colour.
  const std::map<std::string, double, std::less<>> lights{{"colour", 0}, {"white", 0}, {"dark", 0}};
  // The final true makes abilities stand in for measurements: the colour light on the key side
  // gets hue 30 and the white one in front gets 3400 K.
  const auto colours = LightingSolver::PresetColours(profile, "sunset", P::Left, lights, true);
  EXPECT_EQ(colours,
            (LookColourMap{{"colour", {30, P::Left, true}}, {"white", {3400, P::Front, false}}}));
  // Measured, the same lights miss the face and are asked nothing.
  EXPECT_TRUE(LightingSolver::PresetColours(profile, "sunset", P::Left, lights, false).empty());
}

TEST(LightingSolverRecordsTest, SettingsAndSolution) {
  LightSetting white{
      "w", 0.5, 40, 4000, std::nullopt, "white", 10, std::nullopt, LightingBound::None};
  const core::LightIntent intent = white.ToIntent();
  EXPECT_EQ(intent.Brightness, 40);
  EXPECT_EQ(intent.Mode, "white");
  EXPECT_EQ(intent.TemperatureK, 4000);
  EXPECT_EQ(intent.Tint, 10);
  LightSetting nan = white;
  nan.Output = kNaN;
  // NaN is not equal to itself as a plain double, so this holds only because settings compare two
  // NaN values as equal. Otherwise a setting with a NaN output would look changed each time it is
  // compared.
  EXPECT_EQ(nan, nan);
  EXPECT_NE(nan, white);
  LightingSolution solution;
  solution.Lights = {white, LightSetting{.LightId = "c", .Brightness = 10}};
  EXPECT_EQ(solution.Find("c")->Brightness, 10);
  // Light ids are matched with regard to case, and an unknown id gives an empty result instead of
  // an error.
  EXPECT_FALSE(solution.Find("C"));
  // No outcome was set above, so this also fixes the default: a fresh solution does not claim to
  // have reached the look.
  EXPECT_THAT(solution.ToString(), ::testing::HasSubstr("Outcome = ClosestMatch"));
}

}  // namespace
}  // namespace lumora::looks
