/*
 * Checks the per-light and per-region questions of the built-in looks with small tables of cases.
 * Lights are made with a chosen reach on each cheek, an optional direction and chosen
 * capabilities, then placed in an otherwise complete profile. The first tests settle where a light
 * stands and which side is the key side; the later ones take place and side as plain inputs to ask
 * which lights are held off and what colour a lamp or region gets. The tests share no changing
 * state, so their order does not matter.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>

#include "engine/looks/lighting_presets.h"
#include "engine/looks/lighting_profile.h"
#include "engine/looks/looks_fixture_for_test.h"

namespace lumora::looks {
namespace {

using P = LightPosition;
// A NaN in a direction must make Position fall back on the cheeks.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A light without stored responses whose reach on the two cheeks is given.
InfluencePtr Side(std::string id, double left, double right,
                  std::optional<LightDirection> direction = std::nullopt,
                  core::LightCapabilities caps = testing::WhiteCaps(), bool affects = true) {
  // Starts from a complete influence, so that a case has to state only what matters to it.
  LightInfluence l = testing::BaseInfluence(std::move(id), std::move(caps));
  // The base light's responses and knots are cleared so that they cannot contradict the cheek
  // values given by the caller.
  l.Responses = SampleList{};
  l.KnotDeltaY.reset();
  l.KnotBrightness.reset();
  // Indexes 1 and 2 are the left and right cheek. The small 0.01 elsewhere is the same for all
  // lights made here, so it does not tip a comparison of peaks.
  l.PeakDeltaY = ValueList{0.01, left, right, 0.01, 0.01};
  l.Direction = direction;
  l.AffectsFace = affects;
  return std::make_shared<const LightInfluence>(std::move(l));
}

// Replaces the whole light list, so the profile holds just the given lights, in the given order.
// HardKey's tie rule depends on that order.
LightingProfile ProfileOf(std::vector<InfluencePtr> lights) {
  LightingProfile p = testing::FullProfile();
  p.Lights = std::move(lights);
  return p;
}

TEST(LookQuestionsTest, PositionByDirectionOrCheeks) {
  struct Case {
    const char* name;
    InfluencePtr light;
    P expected;
  };
  // The cases with a valid direction have cheeks of 0, which alone would give Front, so their Left
  // and Right can come only from the direction. In the last case the NaN is ignored and 0.05
  // against 0.1 gives Right.
  const Case cases[] = {
      {"straight ahead", Side("a", 0, 0, LightDirection{0, 0, 1}), P::Front},
      {"29.9 degrees left", Side("a", 0, 0, LightDirection{0.4985, 0, 0.8669}), P::Front},
      {"from the left", Side("a", 0, 0, LightDirection{0.8, 0, 0.6}), P::Left},
      {"from the right", Side("a", 0, 0, LightDirection{-0.8, 0, 0.6}), P::Right},
      {"cheeks within 20 %", Side("a", 0.1, 0.0801), P::Front},
      {"left cheek brighter", Side("a", 0.1, 0.0799), P::Left},
      {"right cheek brighter", Side("a", 0.05, 0.1), P::Right},
      {"direction not a number", Side("a", 0.05, 0.1, LightDirection{kNaN, 0, 1}), P::Right},
  };
  for (const Case& c : cases) EXPECT_EQ(LightingPresets::Position(*c.light), c.expected) << c.name;
}

TEST(LookQuestionsTest, DefaultKeySideAndKeySide) {
  const auto left = Side("l", 0.1, 0.01);
  const auto right = Side("r", 0.01, 0.2);
  // Its right cheek gets 0.5, more than the left light's 0.1, so counting it by mistake would turn
  // the expected side to Right.
  const auto right_off = Side("x", 0.01, 0.5, std::nullopt, testing::WhiteCaps(), false);
  struct Case {
    const char* name;
    std::vector<InfluencePtr> lights;
    LightIdSet ids;
    P expected;
  };
  // With both lights the sums are 0.1 on the left and 0.2 on the right. Leaving out "r" makes the
  // right sum 0, and in the tie both sums are 0.1, which goes to Left.
  const Case cases[] = {
      {"right side reaches more", {left, right}, {"l", "r"}, P::Right},
      {"only included lights count", {left, right}, {"l"}, P::Left},
      {"lights that miss the face do not count", {left, right_off}, {"l", "x"}, P::Left},
      {"no side lights", {}, {}, P::Left},
      {"a tie", {Side("l", 0.1, 0), Side("r", 0, 0.1)}, {"l", "r"}, P::Left},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LightingPresets::DefaultKeySide(ProfileOf(c.lights), c.ids), c.expected) << c.name;
  }
  const LightingProfile profile = ProfileOf({left, right});
  const LightIdSet both{"l", "r"};
  // Daylight has no key side, so even a valid request is dropped.
  EXPECT_EQ(LightingPresets::KeySide("daylight", P::Left, profile, both), std::nullopt);
  // The request wins over the brighter right side, which the default would have taken.
  EXPECT_EQ(LightingPresets::KeySide("sunset", P::Left, profile, both), P::Left);
  // Front is not a side, so this falls to the default just as the missing request in the next
  // check does.
  EXPECT_EQ(LightingPresets::KeySide("moonlight", P::Front, profile, both), P::Right);
  EXPECT_EQ(LightingPresets::KeySide("sunset", std::nullopt, profile, both), P::Right);
}

TEST(LookQuestionsTest, OnlyMoonlightHoldsLightsOff) {
  struct Case {
    const char* id;
    std::optional<P> key;
    P position;
    bool held;
  };
  // With no key side moonlight holds off front and left alike, because an empty side matches no
  // position. With Left as key, only the left light stays on.
  const Case cases[] = {
      {"moonlight", std::nullopt, P::Front, true}, {"moonlight", std::nullopt, P::Left, true},
      {"moonlight", P::Left, P::Left, false},      {"moonlight", P::Left, P::Front, true},
      {"moonlight", P::Left, P::Right, true},      {"sunset", std::nullopt, P::Front, false},
      {"daylight", P::Left, P::Right, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LightingPresets::IsHeldOff(c.id, c.key, c.position), c.held)
        << c.id << " " << static_cast<int>(c.position);
  }
}

TEST(LookQuestionsTest, HardKeyIsTheMostUnevenColdCapableLight) {
  core::LightCapabilities warm_only = testing::WhiteCaps();
  // A maximum of 4000 K is meant to rule the light out as cold-capable, although its spread of 0.5
  // is larger than that of "uneven".
  warm_only.MaxTemperatureK = 4000;
  const auto even = Side("even", 0.1, 0.1);
  const auto uneven = Side("uneven", 0.2, 0.05);
  const auto warm = Side("warm", 0.5, 0.0, std::nullopt, warm_only);
  const auto off = Side("off", 0.5, 0.0, std::nullopt, testing::WhiteCaps(), false);
  // Copied out of the shared const light so that one peak can be changed. Its spread of 0.15
  // mirrors that of "uneven", while the 0.3 raises its summed peak to 0.57 against 0.28.
  LightInfluence bigger = *Side("bigger", 0.05, 0.2);
  (*bigger.PeakDeltaY)[0] = 0.3;
  const auto tie_bigger = std::make_shared<const LightInfluence>(bigger);
  struct Case {
    const char* name;
    std::vector<InfluencePtr> lights;
    LightBrightnessMap current;
    std::optional<std::string> expected;
  };
  // In the second case "uneven" is missing from the map, so "even" wins with a spread of 0. The
  // tie cases differ in the peaks: "bigger" wins from second place, while "twin" has the same sum
  // and loses to the earlier light.
  const Case cases[] = {
      {"most uneven", {even, uneven}, {{"even", 50}, {"uneven", 50}}, "uneven"},
      {"not asked", {even, uneven}, {{"even", 50}}, "even"},
      {"cannot go cold or misses the face", {warm, off}, {{"warm", 1}, {"off", 1}}, std::nullopt},
      {"a tie goes to the larger peak",
       {uneven, tie_bigger},
       {{"uneven", 1}, {"bigger", 1}},
       "bigger"},
      {"a full tie keeps profile order",
       {uneven, Side("twin", 0.2, 0.05)},
       {{"uneven", 1}, {"twin", 1}},
       "uneven"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LightingPresets::HardKey(ProfileOf(c.lights), c.current), c.expected) << c.name;
  }
}

TEST(LookQuestionsTest, LampColourByLookAndPlace) {
  using C = std::optional<LampChoice>;
  // The looks' main hues are read from HueOf, so a changed hue there does not break these cases;
  // the other hues are written out and have to be updated by hand.
  const double chroma = LightingPresets::HueOf("chroma");
  const double battle = LightingPresets::HueOf("battle-ready");
  struct Case {
    const char* id;
    std::optional<P> key;
    bool colour, white;
    P position;
    bool front_colour;
    C expected;
  };
  // Sunset gives hue 30 to the key side and 330 to the other, and an empty key side acts like
  // Left. The flag for a coloured front light changes chroma at the sides but not at the front.
  const Case cases[] = {
      {"sunset", P::Right, true, true, P::Left, false, LampChoice{330, true}},
      {"sunset", P::Right, true, true, P::Right, false, LampChoice{30, true}},
      {"sunset", std::nullopt, true, true, P::Left, false, LampChoice{30, true}},
      {"sunset", P::Left, true, true, P::Front, false, LampChoice{3400, false}},
      {"sunset", P::Left, false, false, P::Front, false, std::nullopt},
      {"sunset", P::Left, false, true, P::Left, false, std::nullopt},
      {"battle-ready", std::nullopt, true, true, P::Left, false, LampChoice{battle, true}},
      {"battle-ready", std::nullopt, true, true, P::Right, false, LampChoice{265, true}},
      {"chroma", std::nullopt, true, true, P::Left, true, LampChoice{240, true}},
      {"chroma", std::nullopt, true, true, P::Left, false, LampChoice{chroma, true}},
      {"chroma", std::nullopt, true, true, P::Front, true, LampChoice{chroma, true}},
      {"chroma", std::nullopt, false, true, P::Front, true, std::nullopt},
      {"softbox", std::nullopt, true, true, P::Front, false, LampChoice{3400, false}},
      {"ring-light-eyes", std::nullopt, false, true, P::Left, false, LampChoice{10000, false}},
      {"softbox", std::nullopt, true, false, P::Front, false, std::nullopt},
      {"moonlight", P::Left, true, false, P::Left, false, LampChoice{210, true}},
      {"moonlight", P::Left, true, true, P::Left, false, LampChoice{6500, false}},
      {"moonlight", P::Left, true, true, P::Right, false, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.id << " at " << static_cast<int>(c.position));
    EXPECT_EQ(
        LightingPresets::LampColour(c.id, c.key, c.colour, c.white, c.position, c.front_colour),
        c.expected);
  }
}

TEST(LookQuestionsTest, RegionColourByLook) {
  using R = RegionLookColour;
  struct Case {
    const char* id;
    std::optional<P> key;
    FaceRegion region;
    R expected;
  };
  // The first field is the temperature and the second the hue. Sunset with its key on the right
  // gives the left cheek 330 and the right 30, while the nose, being no cheek, takes the 3400 K
  // fill.
  const Case cases[] = {
      {"sunset", P::Right, FaceRegion::LeftCheek, R{std::nullopt, 330}},
      {"sunset", P::Right, FaceRegion::RightCheek, R{std::nullopt, 30}},
      {"sunset", P::Right, FaceRegion::Nose, R{3400, std::nullopt}},
      {"chroma", std::nullopt, FaceRegion::Chin, R{std::nullopt, LightingPresets::HueOf("chroma")}},
      {"softbox", std::nullopt, FaceRegion::Forehead, R{3400, std::nullopt}},
      {"moonlight", P::Left, FaceRegion::LeftCheek, R{6500, std::nullopt}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LightingPresets::RegionColour(c.id, c.key, c.region), c.expected) << c.id;
  }
}

}  // namespace
}  // namespace lumora::looks
