// The built-in looks over fixture profiles: why a look cannot be built, and the build's level.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/model/argument_error.h"
#include "engine/looks/lighting_presets.h"
#include "testing/looks/fixture_profile.h"

namespace lumora::looks {
namespace {

using testing::FixtureLight;
using testing::FixtureProfileBuilder;

// An equal gain on both cheeks cannot make a light count as a side light, so a Left or Right place
// in these tests comes from the light's direction.
constexpr std::array<double, kRegionCount> kEven{0.1, 0.1, 0.1, 0.1, 0.1};
constexpr std::array<double, kRegionCount> kNone{0, 0, 0, 0, 0};

// Without a delta the light adds 0.1 to each region; tests that need uneven reach, or none, pass
// their own array.
FixtureLight At(std::string id, core::LightCapabilities caps, LightDirection direction,
                std::array<double, kRegionCount> delta = kEven) {
  FixtureLight light;
  light.Id = std::move(id);
  light.Capabilities = std::move(caps);
  light.DeltaY = delta;
  light.Direction = direction;
  return light;
}

// Collects the id of each light in the profile, which the tests pass to mean that no light is
// excluded. Lights and its entries are dereferenced unchecked, so the profile must have a light
// list without null entries.
LightIdSet IdsOf(const LightingProfile& profile) {
  LightIdSet ids;
  for (const auto& influence : *profile.Lights) ids.insert(influence->LightId);
  return ids;
}

const auto kWhite = FixtureProfileBuilder::White();
// The two limited whites meet at 5000 K. This one stops short of moonlight's 6500 K and kCoolOnly
// starts above softbox's 3400 K, so each can fail one of those looks on temperature alone.
const auto kWarmOnly = FixtureProfileBuilder::White(2700, 5000);
const auto kCoolOnly = FixtureProfileBuilder::White(5000, 6500);
const auto kColour = FixtureProfileBuilder::WhiteAndColour();
const auto kColourOnly = FixtureProfileBuilder::ColourOnly();
const auto kFront = FixtureProfileBuilder::Front();
const auto kLeft = FixtureProfileBuilder::Left();
const auto kRight = FixtureProfileBuilder::Right();

// The key side is set just for the two moonlight cases with a light on both sides; there the same
// lights must pass or fail by the chosen side alone.
struct ShortfallCase {
  const char* name;
  std::string look;
  std::vector<FixtureLight> lights;
  std::optional<LightPosition> key_side;
  PresetShortfall expected;
};

// Related cases change one thing at a time: softbox with a left light alone lacks a front or a
// pair, and adding the right light cures it. An id that is no look reports None here, although
// Build throws for the same id.
TEST(LightingPresetBuilderTest, ShortfallFollowsEachLooksRule) {
  const std::vector<ShortfallCase> cases = {
      {"daylight with white", "daylight", {At("a", kWhite, kFront)}, {}, PresetShortfall::None},
      {"daylight colour only",
       "daylight",
       {At("a", kColourOnly, kFront)},
       {},
       PresetShortfall::NeedsWhite},
      {"softbox cannot go warm",
       "softbox",
       {At("a", kCoolOnly, kFront)},
       {},
       PresetShortfall::NeedsWarmWhite},
      {"softbox one side",
       "softbox",
       {At("a", kWarmOnly, kLeft)},
       {},
       PresetShortfall::NeedsFrontOrPair},
      {"softbox pair",
       "softbox",
       {At("a", kWarmOnly, kLeft), At("b", kWarmOnly, kRight)},
       {},
       PresetShortfall::None},
      {"ring light cannot go cold",
       "ring-light-eyes",
       {At("a", FixtureProfileBuilder::White(2700, 5600), kFront)},
       {},
       PresetShortfall::NeedsCoolWhite},
      {"ring light", "ring-light-eyes", {At("a", kWhite, kLeft)}, {}, PresetShortfall::None},
      {"chroma white only",
       "chroma",
       {At("a", kWhite, kFront)},
       {},
       PresetShortfall::NeedsColourFrontOrPair},
      {"chroma one colour side",
       "chroma",
       {At("a", kColour, kLeft), At("b", kWhite, kRight)},
       {},
       PresetShortfall::NeedsColourFrontOrPair},
      {"chroma colour front", "chroma", {At("a", kColour, kFront)}, {}, PresetShortfall::None},
      {"battle-ready one side",
       "battle-ready",
       {At("a", kColour, kLeft), At("b", kColour, kFront)},
       {},
       PresetShortfall::NeedsColourPair},
      {"sunset pair",
       "sunset",
       {At("a", kColour, kLeft), At("b", kColourOnly, kRight)},
       {},
       PresetShortfall::None},
      {"moonlight front only",
       "moonlight",
       {At("a", kWhite, kFront)},
       {},
       PresetShortfall::NeedsCoolSide},
      {"moonlight warm key side",
       "moonlight",
       {At("a", kWarmOnly, kLeft), At("b", kCoolOnly, kRight)},
       LightPosition::Left,
       PresetShortfall::NeedsCoolKeySide},
      {"moonlight cool key side",
       "moonlight",
       {At("a", kWarmOnly, kLeft), At("b", kCoolOnly, kRight)},
       LightPosition::Right,
       PresetShortfall::None},
      {"not a look", "custom", {At("a", kColourOnly, kFront)}, {}, PresetShortfall::None},
  };
  for (const ShortfallCase& c : cases) {
    SCOPED_TRACE(c.name);
    FixtureProfileBuilder builder;
    builder.Ambient({0.1, 0.1, 0.1});
    for (const FixtureLight& light : c.lights) builder.Light(light);
    const ProfilePtr profile = builder.Build();
    // Passing the ids of all the lights rules out exclusion as a cause, so the result depends on
    // the places and capabilities in the case.
    EXPECT_EQ(LightingPresets::Shortfall(c.look, *profile, IdsOf(*profile), c.key_side),
              c.expected);
  }
}

// Two different causes must end the same way: a light that is included but adds nothing, and a
// light that would reach but is not in the id set.
TEST(LightingPresetBuilderTest, NoReachingLightMeansNothingReachesAndNoRegions) {
  // A dark, silent room: the reach threshold is 0, and a light that adds nothing must not count.
  const ProfilePtr silent = FixtureProfileBuilder()
                                .Ambient({0, 0, 0})
                                .Noise(0)
                                .Light(At("a", kColour, kFront, kNone))
                                .Build();
  // Every light excluded in an ordinary room.
  const ProfilePtr excluded =
      FixtureProfileBuilder().Ambient({0.1, 0.1, 0.1}).Light(At("a", kColour, kFront)).Build();
  // Both pairs have the type of a profile pointer with an id set, which the braced list needs in
  // order to be iterated.
  for (const auto& [profile, ids] :
       {std::pair{silent, IdsOf(*silent)}, std::pair{excluded, LightIdSet{}}}) {
    const RegionFlags reachable = LightingPresets::ReachableRegions(*profile, ids);
    EXPECT_EQ(reachable, RegionFlags{});
    // NothingReaches has to win over a look's own shortfall: battle-ready also lacks its colour
    // pair here, yet that must not be the reason given.
    for (const LightingPreset& look : LightingPresets::Looks()) {
      SCOPED_TRACE(look.Id);
      EXPECT_EQ(LightingPresets::Shortfall(look.Id, *profile, ids, std::nullopt),
                PresetShortfall::NothingReaches);
      // Build does not throw when nothing reaches. It returns a target whose region list exists
      // but holds empty entries.
      const LightingTarget target =
          LightingPresets::Build(look.Id, profile, ids, std::nullopt, nullptr);
      ASSERT_TRUE(target.Regions);
      for (const auto& region : *target.Regions) {
        EXPECT_FALSE(region);
        // EXPECT_FALSE does not stop the test, so a region that is set against expectation is also
        // checked for a NaN or infinite level.
        if (region) EXPECT_TRUE(std::isfinite(region->Y));
      }
    }
  }
}

// Covers the short cuts that answer without trying a single target. The callback counts its calls,
// and the count must still be 0 after both HighestFeasible calls and after HighestLevel.
TEST(LightingPresetBuilderTest, TinyRatiosSkipTheSearch) {
  const ProfilePtr profile =
      FixtureProfileBuilder().Ambient({0.1, 0.1, 0.1}).Light(At("a", kWhite, kFront)).Build();
  int targets = 0;
  // Captures the counter by reference and returns an empty target; its content does not matter as
  // long as the callback is not run.
  const LevelTarget at = [&](double) {
    ++targets;
    return LightingTarget{};
  };
  const LightBrightnessMap lights{{"a", 50}};
  // The first call gives 0 to 0.02 with 0.013 last and gets 0.013 back. In the second the 0.5
  // already lies above the 0.4, and 0.5 is returned unchanged.
  EXPECT_EQ(LightingPresets::HighestFeasible(profile, lights, at, nullptr, 0, 0.02, 0.013), 0.013);
  EXPECT_EQ(LightingPresets::HighestFeasible(profile, lights, at, nullptr, 0.5, 0.4, 9), 0.5);
  EXPECT_EQ(targets, 0);

  // The region ratios 0.015 and 0.01: the smaller is the level.
  const ProfilePtr faint = FixtureProfileBuilder()
                               .Ambient({0.01, 0.01, 0.01})
                               .Noise(0)
                               .Light(At("a", kWhite, kFront, {0.015, 0.01, 0.01, 0.01, 0.01}))
                               .Build();
  const RegionFlags all{true, true, true, true, true};
  // Weights of 1 leave the light's reach as the ratio: 0.015 for the first region and 0.01 for the
  // other four, so the level is held to 0.01.
  const RegionWeights ones{1, 1, 1, 1, 1};
  const auto range = LightingPresets::HighestLevel(faint, all, ones, lights, at, nullptr);
  EXPECT_EQ(range.Low, 0);
  EXPECT_DOUBLE_EQ(range.High, 0.01);
  EXPECT_EQ(targets, 0);
}

// The front and right lights each add 0.1 everywhere, so a held-off light that leaked into the
// result would show. With all three counted, the first region would reach 0.3 instead of 0.1.
TEST(LightingPresetBuilderTest, MoonlightIsAThirdOfTheReachableLevelOnTheKeySideOnly) {
  const ProfilePtr profile = FixtureProfileBuilder()
                                 .Ambient({0.05, 0.05, 0.05})
                                 .Light(At("key", kWhite, kLeft, {0.1, 0.12, 0.04, 0.08, 0.06}))
                                 .Light(At("front", kWhite, kFront))
                                 .Light(At("other", kWhite, kRight))
                                 .Build();
  const LightIdSet ids = IdsOf(*profile);
  const LightingTarget moon =
      LightingPresets::Build("moonlight", profile, ids, LightPosition::Left, nullptr);
  EXPECT_EQ(moon.KeySide, LightPosition::Left);
  EXPECT_EQ(moon.Version, 4);
  ASSERT_TRUE(moon.Regions);
  // Must repeat the delta of the "key" light above, because the expected levels are worked out
  // from it.
  const std::array<double, kRegionCount> key{0.1, 0.12, 0.04, 0.08, 0.06};
  for (std::size_t i = 0; i < kRegionCount; ++i) {
    SCOPED_TRACE(i);
    // Asserted, not just expected, because the lines below dereference the region. For the first
    // region the level is 0.05 + 0.35 * 0.1 = 0.085, for the second 0.05 + 0.35 * 0.12 = 0.092.
    ASSERT_TRUE((*moon.Regions)[i]);
    // Only the key light counts, at 35 % of the level it reaches unclipped.
    EXPECT_NEAR((*moon.Regions)[i]->Y, 0.05 + 0.35 * key[i], 1e-3);
    EXPECT_EQ((*moon.Regions)[i]->Kelvin, 6500);
  }
}

// The two colour lights serve the cheeks with a hue each, while the front light can only give
// white and serves the rest of the face.
TEST(LightingPresetBuilderTest, SplitLookAddsTheFrontWhiteAsFill) {
  const ProfilePtr profile = FixtureProfileBuilder()
                                 .Ambient({0.05, 0.05, 0.05})
                                 .Light(At("left", kColour, kLeft))
                                 .Light(At("right", kColour, kRight))
                                 .Light(At("front", kWhite, kFront))
                                 .Build();
  const LightingTarget target =
      LightingPresets::Build("battle-ready", profile, IdsOf(*profile), std::nullopt, nullptr);
  ASSERT_TRUE(target.Regions);
  const auto& regions = *target.Regions;
  // Indexes 1 and 2 are the left and right cheek and carry hues; index 0 is neither cheek, so it
  // carries the white of the fill as a temperature.
  ASSERT_TRUE(regions[1] && regions[2] && regions[0]);
  EXPECT_EQ(regions[1]->HueDegrees, LightingPresets::HueOf("battle-ready"));
  EXPECT_EQ(regions[2]->HueDegrees, 265);
  EXPECT_EQ(regions[0]->Kelvin, LightingPresets::KelvinOf("daylight"));
  for (const auto& region : regions) {
    ASSERT_TRUE(region);
    // A region left at the ambient 0.05 would mean that no light was counted for it.
    EXPECT_GT(region->Y, 0.05);
    EXPECT_TRUE(std::isfinite(region->Y));
  }
}

// The right light gives its cheek 0.2 against 0.1 on the left, so the default side is Right.
// Keeping Left therefore proves that the stored side was used and not worked out anew.
TEST(LightingPresetBuilderTest, RebuildKeepsGainsAndASideKeySide) {
  const ProfilePtr profile = FixtureProfileBuilder()
                                 .Ambient({0.05, 0.05, 0.05})
                                 .Light(At("left", kColour, kLeft))
                                 .Light(At("right", kColour, kRight, {0.1, 0.05, 0.2, 0.1, 0.1}))
                                 .Build();
  const LightIdSet ids = IdsOf(*profile);
  LightingTarget old;
  old.PresetId = "sunset";
  old.KeySide = LightPosition::Left;
  // Uneven gains make a reset to 1 visible in the comparison below.
  old.Gains = ValueList{1.1, 0.9, 1, 1, 1.2};
  const LightingTarget rebuilt = LightingPresets::Rebuild(old, profile, ids, nullptr);
  EXPECT_EQ(rebuilt.Gains, old.Gains);
  EXPECT_EQ(rebuilt.KeySide, LightPosition::Left);
  // The left cheek is on the key side and takes sunset's key hue of 30; on the other side it would
  // be 330.
  EXPECT_EQ((*rebuilt.Regions)[1]->HueDegrees, 30);

  // A key side of Front is no side: the default side (the brighter right cheek) is taken.
  old.KeySide = LightPosition::Front;
  // KeySide accepts only Left or Right as a request, so Front leads to DefaultKeySide, where 0.1 <
  // 0.2 gives Right.
  EXPECT_EQ(LightingPresets::Rebuild(old, profile, ids, nullptr).KeySide, LightPosition::Right);
}

TEST(LightingPresetBuilderTest, UnknownLookIsAnArgumentError) {
  const ProfilePtr profile =
      FixtureProfileBuilder().Ambient({0.1, 0.1, 0.1}).Light(At("a", kWhite, kFront)).Build();
  try {
    LightingPresets::Build("custom", profile, IdsOf(*profile), std::nullopt, nullptr);
    // Reached only if Build returns normally. An exception of another type is not caught below,
    // and the test framework reports it as a failure.
    FAIL();
  } catch (const core::ArgumentError& e) {
    EXPECT_EQ(e.ParamName(), "presetId");
  }
}

}  // namespace
}  // namespace lumora::looks
