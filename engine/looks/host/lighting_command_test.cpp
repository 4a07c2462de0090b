/*
 * Pins how words, texts and numbers sent by the app become matches, values or none, and which
 * intent an edit word yields. The parser tests compare each input with an expected optional, with
 * nullopt standing for a refusal. The last test runs words through MatchLightingWord and then
 * LightEdit, against a stub light whose state is fixed, so the expected intents can be written out
 * in full.
 */
#include "engine/looks/host/lighting_command.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <stdexcept>
#include <string>

#include "testing/stub_light_controller.h"

namespace lumora::looks {
namespace {

// NaN compares false with any bound and neither value has a defined conversion to an integer, so
// both must be refused before a cast.
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(LightingCommandTest, WordsMatchWholeAndCaseSensitively) {
  struct Case {
    std::string word;
    std::optional<LightingWord> expected;
    std::string tone_id;
  };
  // The bare prefix "editTone/" still matches, with an empty id; without the slash it is no word
  // at all.
  const Case cases[] = {
      {"measure", LightingWord::Measure, ""},
      {"Measure", std::nullopt, ""},
      {"measure ", std::nullopt, ""},
      {"", std::nullopt, ""},
      {"editTone/", LightingWord::EditTone, ""},
      {"editTone/warm-white", LightingWord::EditTone, "warm-white"},
      {"edittone/warm", std::nullopt, ""},
      {"editTone", std::nullopt, ""},
      {"colourTolerance", LightingWord::ColourTolerance, ""},
  };
  for (const auto& c : cases) {
    const auto matched = MatchLightingWord(c.word);
    // ASSERT, not EXPECT: the lines below dereference the expected word, which is valid only when
    // both sides agree on having one.
    ASSERT_EQ(matched.has_value(), c.expected.has_value()) << c.word;
    if (matched) {
      EXPECT_EQ(matched->Word, *c.expected) << c.word;
      EXPECT_EQ(matched->ToneId, c.tone_id) << c.word;
    }
  }
}

TEST(LightingCommandTest, DecimalsAreReadInTheInvariantFormOnlyWhole) {
  struct Case {
    std::string text;
    std::optional<double> expected;
  };
  const Case cases[] = {{"640", 640.0},         {" 45.5 ", 45.5},        {"+1e2", 100.0},
                        {"-0.25", -0.25},       {"640,5", std::nullopt}, {"", std::nullopt},
                        {"12px", std::nullopt}, {"1.5.2", std::nullopt}, {"+-1", std::nullopt}};
  // Exact comparison holds here because 640, 45.5, 100 and -0.25 have exact binary forms.
  for (const auto& c : cases) EXPECT_EQ(ParseDecimal(c.text), c.expected) << c.text;
}

TEST(LightingCommandTest, RegionNumbersTruncateTowardZeroAndStayInRange) {
  struct Case {
    double number;
    std::optional<FaceRegion> expected;
  };
  // Truncation comes before the range check: -0.5 becomes 0 and counts as the forehead, and 4.99
  // becomes 4, while -1 and 5 stay outside.
  const Case cases[] = {
      {2.9, FaceRegion::RightCheek}, {0, FaceRegion::Forehead}, {-0.5, FaceRegion::Forehead},
      {4.99, FaceRegion::Chin},      {5, std::nullopt},         {-1, std::nullopt},
      {kNaN, std::nullopt},          {kInf, std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(RegionFromNumber(c.number), c.expected) << c.number;
  EXPECT_EQ(RegionFromText(" 3 "), FaceRegion::Nose);
  // A text must be a whole number, so "2.5" is refused where the number 2.5 would truncate to 2.
  EXPECT_EQ(RegionFromText("2.5"), std::nullopt);
  EXPECT_EQ(RegionFromText("5"), std::nullopt);
}

TEST(LightingCommandTest, TonesSourcesAndKeySides) {
  EXPECT_EQ(ParseTone("Warm"), 0);
  EXPECT_EQ(ParseTone("2"), 2);
  EXPECT_EQ(ParseTone("cool"), std::nullopt);
  // A tone outside 0 to 2 is refused, unlike a source, where 7 passes through unchanged below.
  EXPECT_EQ(ParseTone("3"), std::nullopt);
  EXPECT_EQ(ParseSource("Simulated"), 1);
  EXPECT_EQ(ParseSource("7"), 7);
  EXPECT_EQ(ParseSource("simulated"), std::nullopt);
  EXPECT_EQ(KeySideOf(-1), 1);
  EXPECT_EQ(KeySideOf(1), 2);
  // The side is matched exactly, with no rounding: 0.5 is neither -1 nor 1.
  EXPECT_EQ(KeySideOf(0.5), std::nullopt);
  EXPECT_EQ(KeySideOf(kNaN), std::nullopt);
}

TEST(LightingCommandTest, RegionColourNeedsExactlyOneColon) {
  // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
  EXPECT_EQ(ParseRegionColour("2:45.5"), (std::pair{FaceRegion::RightCheek, 45.5}));
  EXPECT_EQ(ParseRegionColour("245.5"), std::nullopt);
  EXPECT_EQ(ParseRegionColour("2:4:5"), std::nullopt);
  EXPECT_EQ(ParseRegionColour("7:45"), std::nullopt);
  EXPECT_EQ(ParseRegionColour("2:"), std::nullopt);
}

TEST(LightingCommandTest, DiscAreaNeedsAFinitePositiveSize) {
  EXPECT_EQ(ParseDiscArea("640", 360), (std::pair{640.0, 360.0}));
  EXPECT_EQ(ParseDiscArea("640,5", 360), std::nullopt);
  EXPECT_EQ(ParseDiscArea("0", 360), std::nullopt);
  EXPECT_EQ(ParseDiscArea("640", -1), std::nullopt);
  EXPECT_EQ(ParseDiscArea("640", kInf), std::nullopt);
  EXPECT_EQ(ParseDiscArea("inf", 360), std::nullopt);
}

// The four levels differ, so an edit of one channel shows whether the other three were carried
// over. They are filled in even when HasRgbw is false.
std::shared_ptr<testing::StubLightController> Light(bool on, bool rgbw = false) {
  core::LightCapabilities caps;
  caps.HasWhite = true;
  caps.HasColour = true;
  caps.HasRgbw = rgbw;
  core::LightControlState state;
  state.IsOn = on;
  state.Rgbw = {10, 20, 30, 40};
  return std::make_shared<testing::StubLightController>("a", caps, state);
}

TEST(LightingCommandTest, LightEditsBuildTheIntentTheWordAsks) {
  core::HueSaturation memory;
  // Each call gets a fresh light, so no edit sees the result of another; only the hue memory is
  // shared. The match is dereferenced unchecked, so the word must be a known one.
  const auto edit = [&](std::string word, double number, bool on, bool rgbw = false) {
    return LightEdit(*MatchLightingWord(word), number, Light(on, rgbw), memory);
  };
  // Raising the brightness of a light that is off also switches it on; a light already on, or a
  // brightness of 0, gets no power change.
  EXPECT_EQ(edit("editBrightness", 0.4, false),
            (core::LightIntent{.Power = true, .Brightness = 0.4}));
  EXPECT_EQ(edit("editBrightness", 0.4, true), (core::LightIntent{.Brightness = 0.4}));
  EXPECT_EQ(edit("editBrightness", 0, false), (core::LightIntent{.Brightness = 0.0}));
  EXPECT_EQ(edit("editPower", 0, true), (core::LightIntent{.Power = false}));
  // Only red becomes 55; 20, 30 and 40 come from the light's state.
  EXPECT_EQ(edit("editRed", 55, true, true),
            (core::LightIntent{.Rgbw = core::RgbwLevels{55, 20, 30, 40}}));
  EXPECT_THROW(edit("editWhite", 55, true, false), std::runtime_error);
  // A tone the light does not list changes nothing; a listed one switches it on in that tone.
  const auto tones = Light(false)->Capabilities().Tones();
  // front() below is undefined on an empty list, so the test stops here without tones.
  ASSERT_FALSE(tones.empty());
  EXPECT_EQ(edit("editTone/no-such-tone", 0, false), std::nullopt);
  EXPECT_EQ(edit("editTone/" + tones.front().Id, 0, false),
            (core::LightIntent{.Power = true, .Mode = tones.front().Id}));
  // Hue wraps into 0 to 360 before it reaches the colour.
  core::HueSaturation a;
  // A second memory keeps the expected colour independent of the one used by the edit; -90 + 360
  // gives the 270 expected here.
  core::HueSaturation b;
  const auto light = Light(true);
  EXPECT_EQ(LightEdit(*MatchLightingWord("editHue"), -90, light, a)->Colour, b.WithHue(light, 270));
}

}  // namespace
}  // namespace lumora::looks
