/*
 * Tests the compiled-in catalogue's contents and the rules that any catalogue text must meet. The
 * first test pins the shipped presets value by value, so editing the resource means editing it
 * too. The others feed small JSON texts to Parse: each bad one must give its exact message, and
 * the boundary values must pass. Syntax errors are kept apart from catalogue errors, because they
 * arrive as a different exception type.
 */
#include "engine/scenes/presets/preset_catalogue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/base/json/json_error.h"

namespace lumora::scenes {
namespace {

TEST(PresetCatalogueTest, TheShippedResourceHoldsTheEightPresetsInOrder) {
  const PresetList presets = PresetCatalogue::Load();
  std::vector<std::string> ids;
  for (const auto& p : *presets) ids.push_back(p.Id);
  // The order is part of what is compared, and the lists below rely on it.
  EXPECT_EQ(ids,
            (std::vector<std::string>{"daylight", "battle-ready", "extra-warm", "ring-light-eyes",
                                      "full-beam", "chroma", "softbox", "cool-white"}));
  // These lists run parallel to the ids above: entry i describes preset i, so chroma at index 5
  // has AnalyticsId 4, shape Circle and size 25. Moving a preset means moving its entry in each
  // list.
  const std::vector<int> analytics{3, 5, 0, 1, 2, 4, 6, 7};
  const std::vector<std::string> assets{
      "Daylight",  "Battle_reddy", "Extra_warm", "Ring_light_eyes",
      "Full_beam", "Chroma",       "Soft",       "Cool_white"};
  const std::vector<std::string> shapes{"TallRectangle", "Circle", "Rectangle", "Circle",
                                        "WideRectangle", "Circle", "Circle",    "TallRectangle"};
  const std::vector<double> sizes{36, 30, 20, 33, 25, 25, 50, 25};
  for (std::size_t i = 0; i < presets->size(); ++i) {
    const PresetDefinition& p = (*presets)[i];
    EXPECT_EQ(p.AnalyticsId, analytics[i]) << p.Id;
    EXPECT_EQ(p.Asset, assets[i]) << p.Id;
    // ASSERT rather than EXPECT, because the lines after it dereference the optional.
    ASSERT_TRUE(p.Screen) << p.Id;
    EXPECT_EQ(p.Screen->Shape, shapes[i]) << p.Id;
    EXPECT_EQ(p.Screen->Size, sizes[i]) << p.Id;
    ASSERT_TRUE(p.Look) << p.Id;
    // The shipped looks set a temperature or a hue and leave tone, brightness and tint alone.
    EXPECT_FALSE(p.Look->ToneId || p.Look->Brightness || p.Look->Tint) << p.Id;
  }
  EXPECT_EQ((*presets)[0].Look->TemperatureK, 5500);
  // A hue of 0 is a real value: an unset optional would not equal 0, so this also proves that the
  // hue is present.
  EXPECT_EQ((*presets)[1].Look->HueDegrees, 0);
  EXPECT_EQ((*presets)[5].Look->HueDegrees, 105);
  EXPECT_EQ((*presets)[7].Look->TemperatureK, 6500);
  EXPECT_EQ((*presets)[1].Name, "Battle ready");
  EXPECT_EQ((*presets)[0].Description,
            "There's a reason most video lights are daylight temps - accurate whites, colour that "
            "pops, and clarity that drives your content home. If you're looking for a clean, "
            "professional look, 5500k is the magic number.");
  // This text uses typographic apostrophes and a double space after "techy,", whereas the daylight
  // text uses plain apostrophes. The comparison is exact, so both have to stay as they are in the
  // resource.
  EXPECT_EQ((*presets)[5].Description,
            "It\u2019s not just for chroma keying - whether you\u2019re going for twilight or "
            "techy,  capture a definite look and strike a mood with this recommended serving of "
            "soft, luminous green.");
}

TEST(PresetCatalogueTest, MissingResourceNamesIt) {
  try {
    PresetCatalogue::Resource("Other.json");
    FAIL();
  } catch (const std::logic_error& e) {
    // Only the name is looked for, which leaves the rest of the wording free to change.
    EXPECT_NE(std::string(e.what()).find("Other.json"), std::string::npos);
  }
}

// Wraps the given members in a single preset whose Id, AnalyticsId, Name and Asset are already
// valid, so a failure can come only from what the caller adds.
std::string One(const std::string& members) {
  return R"([{"Id":"a","AnalyticsId":1,"Name":"A","Asset":"A",)" + members + "}]";
}

struct BadCase {
  std::string json;
  std::string message;
};

TEST(PresetCatalogueTest, EachProblemHasItsMessage) {
  // A valid look, needed by the Screen cases because Validate checks the look first and would
  // otherwise stop there.
  const std::string ok = R"("Look":{"TemperatureK":5000})";
  // Validate stops at the first problem, so each text is good up to the fault it shows. The range
  // messages also pin the number format: 20000.5 kelvin appears as 20001, 360.125 degrees as
  // 360.13, and 100.5 or -1 without padding zeros.
  const std::vector<BadCase> cases = {
      {"[]", "The preset catalogue is empty."},
      {"null", "The preset catalogue 'Lumora.Core.Presets.json' deserialised to null."},
      {R"([{"Id":"  ","Name":"A","Asset":"A","Look":{"HueDegrees":1}}])",
       "A preset has a blank Id."},
      {R"([{"Name":"A","Asset":"A","Look":{"HueDegrees":1}}])", "A preset has a blank Id."},
      {R"([{"Id":"a","AnalyticsId":1,"Name":"A","Asset":"A","Look":{"HueDegrees":1}},)"
       R"({"Id":"a","AnalyticsId":2,"Name":"A","Asset":"A","Look":{"HueDegrees":1}}])",
       "Two presets share the id 'a'."},
      {R"([{"Id":"a","AnalyticsId":3,"Name":"A","Asset":"A","Look":{"HueDegrees":1}},)"
       R"({"Id":"b","AnalyticsId":3,"Name":"A","Asset":"A","Look":{"HueDegrees":1}}])",
       "Preset 'b' reuses AnalyticsId 3, which another preset already claims."},
      {R"([{"Id":"a","Name":" ","Asset":"A","Look":{"HueDegrees":1}}])",
       "Preset 'a' has a blank Name."},
      {R"([{"Id":"a","Name":"A","Look":{"HueDegrees":1}}])", "Preset 'a' has a blank Asset."},
      {One(R"("Screen":null)"), "Preset 'a' has no Look."},
      {One(R"("Look":{})"), "Preset 'a' has an empty Look, so it would change nothing."},
      {One(R"("Look":{"TemperatureK":5000,"HueDegrees":3})"),
       "Preset 'a' sets both TemperatureK and HueDegrees; a look must set at most one tone "
       "channel."},
      {One(R"("Look":{"ToneId":"white","HueDegrees":3})"),
       "Preset 'a' sets a hue but names the white tone."},
      {One(R"("Look":{"ToneId":"colour","TemperatureK":3000})"),
       "Preset 'a' sets a temperature but names the colour tone."},
      {One(R"("Look":{"TemperatureK":20000.5})"),
       "Preset 'a' has TemperatureK 20001, outside the sane authoring range 1000\u201320000K."},
      {One(R"("Look":{"TemperatureK":999})"),
       "Preset 'a' has TemperatureK 999, outside the sane authoring range 1000\u201320000K."},
      {One(R"("Look":{"HueDegrees":360.125})"),
       "Preset 'a' has HueDegrees 360.13, outside 0\u2013360."},
      {One(R"("Look":{"HueDegrees":-1})"), "Preset 'a' has HueDegrees -1, outside 0\u2013360."},
      {One(R"("Look":{"Brightness":100.5})"),
       "Preset 'a' has Brightness 100.5, outside 0\u2013100."},
      {One(R"("Look":{"Tint":-101})"), "Preset 'a' has Tint -101, outside -100\u2013100."},
      {One(ok + R"(,"Screen":{"Shape":"","Size":10})"),
       "Preset 'a' has an empty screen Shape key."},
      {One(ok + R"(,"Screen":{"Shape":"Circle","Size":0})"),
       "Preset 'a' has screen Size 0, outside the shared 0\u2013100 scale."},
      {One(ok + R"(,"Screen":{"Shape":"Circle","Size":100.25})"),
       "Preset 'a' has screen Size 100.25, outside the shared 0\u2013100 scale."},
  };
  for (const BadCase& c : cases) {
    try {
      PresetCatalogue::Parse(c.json);
      // Reached when Parse accepts the text; it records the failure and lets the remaining cases
      // run.
      ADD_FAILURE() << c.json << " passed";
    } catch (const PresetCatalogueError& e) {
      EXPECT_EQ(std::string(e.what()), c.message) << c.json;
    }
  }
}

TEST(PresetCatalogueTest, BoundsAndCasesThatPass) {
  // Covers both ends of the ranges, a look with only a tone, an empty ToneId that still counts as
  // set, an unknown member "Other", and two ids that differ only in case.
  const std::vector<std::string> passing = {
      One(R"("Look":{"TemperatureK":20000})"),
      One(R"("Look":{"TemperatureK":1000,"Brightness":0,"Tint":100})"),
      One(R"("Look":{"HueDegrees":360,"Brightness":100,"Tint":-100})"),
      One(R"("Look":{"ToneId":"white"})"),
      One(R"("Look":{"ToneId":""})"),
      One(R"("Look":{"HueDegrees":0},"Screen":{"Shape":"Circle","Size":100},"Other":1)"),
      R"([{"Id":"Daylight","AnalyticsId":1,"Name":"A","Asset":"A","Look":{"HueDegrees":1}},)"
      R"({"Id":"daylight","AnalyticsId":2,"Name":"A","Asset":"A","Look":{"HueDegrees":1}}])",
  };
  for (const std::string& json : passing) {
    EXPECT_NO_THROW(PresetCatalogue::Parse(json)) << json;
  }
}

TEST(PresetCatalogueTest, MalformedJsonFailsWithTheParsersError) {
  EXPECT_THROW(PresetCatalogue::Parse("[{"), json::JsonError);
  // Validate throws core::ArgumentNullError; EXPECT_THROW also accepts a class derived from the
  // one named, so this pins its standard base.
  EXPECT_THROW(PresetCatalogue::Validate(nullptr), std::invalid_argument);
}

}  // namespace
}  // namespace lumora::scenes
