/*
 * Builds small profiles from fixture lights and checks the card that PageRules::Card returns for
 * each built-in look. ExpectCards walks LightingPresets::Looks() and a table of expected rows in
 * step, so a table must list the looks in the same order as that list. The tests vary the lights,
 * the side the page remembers and the side that is held, and one of them passes no profile.
 */
#include <gtest/gtest.h>

#include "engine/looks/page/page_rules.h"
#include "testing/looks/fixture_profile.h"

namespace lumora::looks {
namespace {

using testing::FixtureLight;
using testing::FixtureProfileBuilder;

FixtureLight Light(std::string id, core::LightCapabilities caps, LightDirection direction,
                   std::array<double, kRegionCount> delta) {
  FixtureLight light;
  // Copied rather than moved, because the name on the next line reads the id again.
  light.Id = id;
  light.Name = id;
  light.Capabilities = std::move(caps);
  light.Direction = direction;
  light.DeltaY = delta;
  return light;
}

// Colour lights on both sides.
ProfilePtr ColourPair() {
  // The two lights mirror each other: the second and third deltas swap 0.16 and 0.04, so neither
  // side is stronger and both can serve as the key.
  return FixtureProfileBuilder()
      .Light(Light("left", FixtureProfileBuilder::WhiteAndColour(), FixtureProfileBuilder::Left(),
                   {0.10, 0.16, 0.04, 0.08, 0.06}))
      .Light(Light("right", FixtureProfileBuilder::WhiteAndColour(), FixtureProfileBuilder::Right(),
                   {0.10, 0.04, 0.16, 0.08, 0.06}))
      .Build();
}

// One cool white light on the subject's left.
ProfilePtr CoolSide() {
  return FixtureProfileBuilder()
      .Light(Light("side", FixtureProfileBuilder::White(4000, 6500), FixtureProfileBuilder::Left(),
                   {0.10, 0.16, 0.04, 0.08, 0.06}))
      .Build();
}

// White lights only, in front.
ProfilePtr WhiteOnly() {
  // Both lights share one direction and the same deltas, so neither can stand for a side.
  return FixtureProfileBuilder()
      .Light(Light("a", FixtureProfileBuilder::White(), FixtureProfileBuilder::Front(),
                   {0.12, 0.10, 0.10, 0.10, 0.08}))
      .Light(Light("b", FixtureProfileBuilder::White(), FixtureProfileBuilder::Front(),
                   {0.12, 0.10, 0.10, 0.10, 0.08}))
      .Build();
}

LightIdSet Ids(const LightingProfile& p) {
  LightIdSet ids;
  for (const auto& l : *p.Lights) ids.insert(l->LightId);
  return ids;
}

// One row per look. The side is what the card shows, which can be set even when the look cannot be
// built.
struct Expected {
  const char* id;
  bool available;
  const char* reason;
  std::optional<LightPosition> side;
  bool left, right;
};

void ExpectCards(const LightingProfile& profile, std::optional<LightPosition> page_side,
                 const std::vector<Expected>& expected) {
  const auto& looks = LightingPresets::Looks();
  // Stops here when the list of looks and the table differ in length, since the loop indexes both
  // with the same i.
  ASSERT_EQ(looks.size(), expected.size());
  for (std::size_t i = 0; i < looks.size(); ++i) {
    // No side is held here, so the card's side can only come from the page's side or from the
    // lights.
    const auto card =
        PageRules::Card(looks[i], &profile, Ids(profile), false, std::nullopt, page_side);
    const auto& e = expected[i];
    EXPECT_EQ(card.Id, e.id);
    EXPECT_EQ(card.IsAvailable, e.available) << e.id;
    EXPECT_EQ(card.Reason, e.reason) << e.id;
    // Taken from the look's own rule instead of the table, so a row does not state it.
    EXPECT_EQ(card.HasKeySide, LightingPresets::HasKeySide(e.id)) << e.id;
    EXPECT_EQ(card.KeySide, e.side) << e.id;
    EXPECT_EQ(card.IsLeftAvailable, e.left) << e.id;
    EXPECT_EQ(card.IsRightAvailable, e.right) << e.id;
  }
}

constexpr auto L = LightPosition::Left;
constexpr auto R = LightPosition::Right;
constexpr auto kNone = std::nullopt;
// The reasons are compared as whole strings, so a change of wording in the page rules must be made
// here too.
constexpr const char* kFrontOrPair = "Needs a light in front of you or lights on both sides.";
constexpr const char* kColourFrontOrPair = "Needs a colour light in front of you or on both sides.";
constexpr const char* kColourPair = "Needs a colour light on each side of your face.";

// Both sides can build the two keyed looks, so the remembered Right is kept for sunset and
// moonlight, and the other looks show no side.
TEST(PresetCardTest, ColourLightsOnBothSidesBuildEveryLook) {
  ExpectCards(*ColourPair(), R,
              {{"daylight", true, "", kNone, false, false},
               {"softbox", true, "", kNone, false, false},
               {"ring-light-eyes", true, "", kNone, false, false},
               {"chroma", true, "", kNone, false, false},
               {"battle-ready", true, "", kNone, false, false},
               {"sunset", true, "", R, true, true},
               {"moonlight", true, "", R, true, true}});
}

// Sunset cannot be built from either side and keeps the remembered Right, while moonlight can be
// built from the left and its card moves to Left.
TEST(PresetCardTest, OneCoolSideLightKeysFromItsOwnSide) {
  // The page remembers Right, but only the left can build the moonlight look.
  ExpectCards(*CoolSide(), R,
              {{"daylight", true, "", kNone, false, false},
               {"softbox", false, kFrontOrPair, kNone, false, false},
               {"ring-light-eyes", true, "", kNone, false, false},
               {"chroma", false, kColourFrontOrPair, kNone, false, false},
               {"battle-ready", false, kColourPair, kNone, false, false},
               {"sunset", false, kColourPair, R, false, false},
               {"moonlight", true, "", L, true, false}});
}

// With no remembered side and no side that works, the keyed looks fall back to Left.
TEST(PresetCardTest, WhiteLightsOnlyMissTheColourLooks) {
  ExpectCards(
      *WhiteOnly(), std::nullopt,
      {{"daylight", true, "", kNone, false, false},
       {"softbox", true, "", kNone, false, false},
       {"ring-light-eyes", true, "", kNone, false, false},
       {"chroma", false, kColourFrontOrPair, kNone, false, false},
       {"battle-ready", false, kColourPair, kNone, false, false},
       {"sunset", false, kColourPair, L, false, false},
       {"moonlight", false, "Needs a cool light on one side of your face.", L, false, false}});
}

TEST(PresetCardTest, WithoutAProfileEveryLookWaitsForMeasuring) {
  for (const auto& look : LightingPresets::Looks()) {
    // Right is passed both as the held and as the remembered side, so the empty KeySide below
    // comes from the absent profile and not from absent input.
    const auto card = PageRules::Card(look, nullptr, {}, true, R, R);
    EXPECT_FALSE(card.IsAvailable);
    EXPECT_EQ(card.Reason, "Your lights haven't been measured yet.");
    EXPECT_EQ(card.HasKeySide, LightingPresets::HasKeySide(look.Id));
    EXPECT_EQ(card.KeySide, std::nullopt);
    EXPECT_TRUE(card.IsSelected);
  }
}

TEST(PresetCardTest, AHeldSideIsKept) {
  const auto profile = CoolSide();
  const auto& moonlight = LightingPresets::Looks().back();
  // The test takes the last look in the list, so this guards against a reordering that would check
  // another look.
  ASSERT_EQ(moonlight.Id, "moonlight");
  const auto card = PageRules::Card(moonlight, profile.get(), Ids(*profile), true, R, std::nullopt);
  // The only light is on the left, yet the held Right stays. The same light with Right merely
  // remembered gives Left in OneCoolSideLightKeysFromItsOwnSide.
  EXPECT_EQ(card.KeySide, R);
  EXPECT_TRUE(card.IsAvailable);
}

}  // namespace
}  // namespace lumora::looks
