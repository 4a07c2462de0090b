/*
 * Pins the exact JSON text of the light-model values and what comes back from it. Writing is
 * compared as whole strings, so member order, escaping and number format all count. Reading is
 * tried with complete, partial, reordered and ill-typed input: gaps are filled with defaults,
 * while a value of the wrong type raises JsonError.
 */
#include "engine/core/model/light_model_json.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace lumora::core {
namespace {

using json::FromJson;
using json::JsonError;
using json::ToJson;
using util::LinearRgb;

TEST(LightModelJsonTest, ToneIsWrittenInDeclarationOrder) {
  const ToneOption tone{
      .Id = "white", .Label = "W<1>", .Control = ToneControl::Rgbw, .ColourAccurate = false};
  EXPECT_EQ(ToJson(tone),
            R"({"Id":"white","Label":"W\u003C1\u003E","Control":2,"ColourAccurate":false})");
  EXPECT_EQ(FromJson<ToneOption>(ToJson(tone)), tone);
}

TEST(LightModelJsonTest, ToneReadDefaultsAndControlNumbers) {
  struct Case {
    const char* text;
    ToneOption expected;
  };
  const Case cases[] = {
      {R"({"Id":"colour","Label":"Colour","Control":1,"ColourAccurate":true})",
       {.Id = "colour", .Label = "Colour", .Control = ToneControl::Hue, .ColourAccurate = true}},
      // A missing boolean reads as false, as every document member does.
      {R"({"Id":"colour","Control":1})",
       {.Id = "colour", .Control = ToneControl::Hue, .ColourAccurate = false}},
      {R"({})", {.Control = ToneControl::Temperature, .ColourAccurate = false}},
      {R"({"Id":null,"Label":null,"ColourAccurate":false})", {.ColourAccurate = false}},
      // A control number the enumeration does not name is kept as it is.
      {R"({"Control":7})", {.Control = static_cast<ToneControl>(7)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(FromJson<ToneOption>(c.text), c.expected);
  }
  // Each text has one value of the wrong kind: a control given as a name, as a quoted digit or as
  // a fraction, a null flag, and a number as text. Null is accepted for "Id" and "Label" but not
  // for a boolean.
  for (const char* text : {R"({"Control":"Hue"})", R"({"Control":"1"})", R"({"Control":1.5})",
                           R"({"ColourAccurate":null})", R"({"Id":5})"}) {
    SCOPED_TRACE(text);
    EXPECT_THROW(FromJson<ToneOption>(text), JsonError);
  }
}

TEST(LightModelJsonTest, RgbwMatchesNamesExactlyInAnyOrder) {
  EXPECT_EQ(ToJson(RgbwLevels{1, 2.5, 3, 100}), R"({"Red":1,"Green":2.5,"Blue":3,"White":100})");
  EXPECT_EQ(FromJson<RgbwLevels>(R"({"White":4,"Blue":3,"Green":2,"Red":1})"),
            (RgbwLevels{1, 2, 3, 4}));
  // "red" and "WHITE" differ in case from the member names, so they count as unknown: they are
  // skipped without an error and both channels stay 0.
  EXPECT_EQ(FromJson<RgbwLevels>(R"({"red":9,"Green":2,"WHITE":9})"), (RgbwLevels{0, 2, 0, 0}));
  EXPECT_THROW(FromJson<RgbwLevels>(R"({"Red":"1"})"), JsonError);
}

TEST(LightModelJsonTest, LinearRgbCarriesNoLuminance) {
  const LinearRgb colour{0.5, 0.25, 1};
  EXPECT_EQ(ToJson(colour), R"({"R":0.5,"G":0.25,"B":1})");
  // "Y" is skipped and the absent "B" becomes 0.
  const auto read = FromJson<LinearRgb>(R"({"Y":42,"G":0.25,"R":0.5})");
  EXPECT_EQ(read, (LinearRgb{0.5, 0.25, 0}));
  // The luminance comes from the channels that were read: 0.1063 + 0.1788 = 0.2851, not the 42 in
  // the text.
  EXPECT_DOUBLE_EQ(read.Y(), 0.2126 * 0.5 + 0.7152 * 0.25);
}

TEST(LightModelJsonTest, NullableAndArrayFormsOfColours) {
  using Colours = std::vector<LinearRgb>;
  EXPECT_EQ(ToJson(std::optional<LinearRgb>{}), "null");
  EXPECT_EQ(FromJson<std::optional<LinearRgb>>("null"), std::nullopt);
  // An object that is present but incomplete gives a value with its gaps filled by 0, not an empty
  // optional.
  EXPECT_EQ(FromJson<std::optional<LinearRgb>>(R"({"R":1})"), (LinearRgb{1, 0, 0}));
  const Colours colours{{1, 0, 0}, {0, 0, 1}};
  EXPECT_EQ(ToJson(colours), R"([{"R":1,"G":0,"B":0},{"R":0,"G":0,"B":1}])");
  EXPECT_EQ(FromJson<Colours>(ToJson(colours)), colours);
  // Null is allowed where the type is optional, but not as an element of a list of plain colours.
  EXPECT_THROW(FromJson<Colours>(R"([{"R":1},null])"), JsonError);
}

}  // namespace
}  // namespace lumora::core

namespace lumora::core {
namespace {

TEST(LightModelJsonTest, CapabilitiesCarryDerivedTonesAndReadOnlyExplicitOnes) {
  // No explicit tones are set, so the single "white" entry at the end of the text comes from
  // Tones() alone.
  LightCapabilities white{
      .HasDiscretePower = true, .HasWhite = true, .MinTemperatureK = 2900, .MaxTemperatureK = 7000};
  const std::string text = json::ToJson(white);
  EXPECT_EQ(text,
            R"({"HasDiscretePower":true,"HasWhite":true,"HasColour":false,"ColourAccurate":false,)"
            R"("MinTemperatureK":2900,"MaxTemperatureK":7000,"TemperatureStepK":null,)"
            R"("HasTint":false,"HasRgbw":false,"HasReadback":false,"ExplicitTones":null,)"
            R"("HasShape":false,"ReportsEmittedColour":false,"HasBandedBrightness":false,)"
            R"("HasSaturation":false,"Tones":[{"Id":"white","Label":"White","Control":0,)"
            R"("ColourAccurate":true}]})");
  // The text contains a "Tones" array, yet ExplicitTones stays null; the tones match because they
  // are derived again from the fields that were read.
  const auto back = json::FromJson<LightCapabilities>(text);
  EXPECT_EQ(back.ExplicitTones, nullptr);
  EXPECT_EQ(back.Tones(), white.Tones());
  EXPECT_EQ(back.MinTemperatureK, 2900);

  // Explicit tones survive a round trip; "Tones" alone is never read back as explicit.
  white.ExplicitTones = std::make_shared<const std::vector<ToneOption>>(
      std::vector<ToneOption>{{.Id = "warm", .Label = "Warm", .ColourAccurate = true}});
  const auto explicit_back = json::FromJson<LightCapabilities>(json::ToJson(white));
  // Fatal, because the next line dereferences the pointer. The lists are compared by content,
  // since reading builds a list of its own.
  ASSERT_NE(explicit_back.ExplicitTones, nullptr);
  EXPECT_EQ(*explicit_back.ExplicitTones, *white.ExplicitTones);

  // The empty "Tones" is ignored: it does not become an explicit list without entries.
  const auto missing = json::FromJson<LightCapabilities>(R"({"HasWhite":true,"Tones":[]})");
  EXPECT_TRUE(missing.HasWhite);
  EXPECT_EQ(missing.MinTemperatureK, std::nullopt);
  EXPECT_EQ(missing.ExplicitTones, nullptr);
  EXPECT_THROW(json::FromJson<LightCapabilities>(R"({"MinTemperatureK":"2900"})"), json::JsonError);
}

}  // namespace
}  // namespace lumora::core
