#include "engine/lights/tuya/tuya_light_schema.h"

#include <gtest/gtest.h>

namespace lumora::tuya {
namespace {

using V = TuyaDpValue;

struct DetectCase {
  std::string name;
  TuyaDpMap points;
  std::optional<TuyaLightSchema> schema;  // family, white, temperature, colour, mode, max
};

TEST(TuyaLightSchemaTest, Detection) {
  const std::vector<DetectCase> cases = {
      {"family 2 with everything",
       {{"20", V::Of(true)},
        {"21", V::Of("white")},
        {"22", V::Of(1000)},
        {"23", V::Of(500)},
        {"24", V::Of("000003e803e8")}},
       TuyaLightSchema(2, true, true, true, true, 1000)},
      {"family 1 with everything",
       {{"1", V::Of(true)},
        {"2", V::Of("colour")},
        {"3", V::Of(255)},
        {"4", V::Of(128)},
        {"5", V::Of("ff00000000ffff")}},
       TuyaLightSchema(1, true, true, true, true, 255)},
      {"family 1 white only, wide",
       {{"1", V::Of(true)}, {"3", V::Of(700)}},
       TuyaLightSchema(1, true, false, false, false, 1000)},
      {"dimmer with lamp type",
       {{"1", V::Of(true)}, {"2", V::Of(500)}, {"4", V::Of("LED")}},
       TuyaLightSchema(3, true, false, false, false, 1000)},
      {"dimmer with temperature",
       {{"1", V::Of(true)}, {"2", V::Of(200)}, {"3", V::Of(100)}},
       TuyaLightSchema(3, true, true, false, false, 255)},
      {"dimmer with a lamp type it does not know",
       {{"1", V::Of(true)}, {"2", V::Of(500)}, {"4", V::Of("fan")}},
       std::nullopt},
      {"dimmer too dark", {{"1", V::Of(true)}, {"2", V::Of(5)}}, std::nullopt},
      {"family 2 too dark without colour", {{"20", V::Of(true)}, {"22", V::Of(5)}}, std::nullopt},
      {"scene mode with digits",
       {{"1", V::Of(true)}, {"2", V::Of("scene_12")}, {"3", V::Of(100)}},
       TuyaLightSchema(1, true, false, false, true, 255)},
      {"scene mode without digits",
       {{"1", V::Of(true)}, {"2", V::Of("scene_")}, {"3", V::Of(100)}},
       std::nullopt},
      {"scene mode with a sign",
       {{"1", V::Of(true)}, {"2", V::Of("scene_-1")}, {"3", V::Of(100)}},
       std::nullopt},
      {"mode with a capital",
       {{"1", V::Of(true)}, {"2", V::Of("Scene")}, {"3", V::Of(100)}},
       std::nullopt},
      {"colour text of the wrong length",
       {{"20", V::Of(true)}, {"22", V::Of(5)}, {"24", V::Of("00000")}},
       std::nullopt},
      {"empty colour point counts",
       {{"20", V::Of(true)}, {"24", V()}},
       TuyaLightSchema(2, false, false, true, false, 1000)},
      {"switch that is a number", {{"20", V::Of(1)}, {"22", V::Of(100)}}, std::nullopt},
      {"no switch", {{"3", V::Of(100)}}, std::nullopt},
      {"point 2 a flag", {{"1", V::Of(true)}, {"2", V::Of(true)}}, std::nullopt},
      {"point 3 out of range", {{"1", V::Of(true)}, {"3", V::Of(5000)}}, std::nullopt},
      {"point 4 a flag",
       {{"1", V::Of(true)}, {"3", V::Of(100)}, {"4", V::Of(false)}},
       std::nullopt},
  };
  for (const DetectCase& c : cases) {
    EXPECT_EQ(TuyaLightSchema::Detect(c.points), c.schema) << c.name;
  }
  const TuyaLightSchema s2 = *TuyaLightSchema::Detect(cases[0].points);
  EXPECT_EQ(s2.BrightnessMin(), 10);
  EXPECT_EQ(s2.Dps(), (std::vector<std::string>{"20", "21", "22", "23", "24"}));
  EXPECT_EQ(TuyaLightSchema(3, true, true, false, false, 255).Dps(),
            (std::vector<std::string>{"1", "2", "3"}));
}

TEST(TuyaLightSchemaTest, WideBrightness) {
  const TuyaLightSchema dimmer(3, true, true, false, false, 255);
  EXPECT_EQ(dimmer.WithWideBrightness(), TuyaLightSchema(3, true, false, false, false, 1000));
  const TuyaLightSchema f1(1, true, true, false, false, 255);
  EXPECT_EQ(f1.WithWideBrightness(), TuyaLightSchema(1, true, true, false, false, 1000));
}

TEST(TuyaLightSchemaTest, LeavesOut) {
  const TuyaDpMap with_colour{{"24", V::Of("000003e803e8")}};
  EXPECT_TRUE(TuyaLightSchema(2, true, false, false, false, 1000).LeavesOut(with_colour));
  EXPECT_FALSE(TuyaLightSchema(2, true, false, true, false, 1000).LeavesOut(with_colour));
  EXPECT_TRUE(TuyaLightSchema(2, false, false, true, false, 1000).LeavesOut({{"22", V::Of(10)}}));
  EXPECT_FALSE(TuyaLightSchema(3, true, false, false, false, 255).LeavesOut({{"5", V::Of("x")}}));
}

TEST(TuyaLightSchemaTest, Conversions) {
  const TuyaLightSchema narrow(1, true, true, true, true, 255);
  const TuyaLightSchema wide(2, true, true, true, true, 1000);
  EXPECT_EQ(narrow.BrightnessToWire(50), 128);
  EXPECT_EQ(wide.BrightnessToWire(50), 500);
  EXPECT_EQ(narrow.BrightnessToWire(0), 25);
  EXPECT_EQ(wide.BrightnessToWire(0), 10);
  EXPECT_EQ(wide.BrightnessToWire(150), 1000);
  EXPECT_DOUBLE_EQ(narrow.BrightnessFromWire(128), 128 * 100.0 / 255);
  EXPECT_DOUBLE_EQ(wide.BrightnessFromWire(2000), 100);
  EXPECT_EQ(wide.KelvinToWire(4600), 500);
  EXPECT_EQ(narrow.KelvinToWire(4600), 128);
  EXPECT_EQ(narrow.KelvinToWire(2000), 0);
  EXPECT_EQ(wide.KelvinToWire(9000), 1000);
  EXPECT_DOUBLE_EQ(wide.KelvinFromWire(500), 4600);
  EXPECT_DOUBLE_EQ(wide.KelvinFromWire(-3), 2700);
  EXPECT_DOUBLE_EQ(narrow.KelvinFromWire(300), 6500);
  EXPECT_EQ(TuyaLightSchema::Nearest(2.5), 3);
  EXPECT_EQ(TuyaLightSchema::Nearest(-2.5), -3);
  EXPECT_EQ(TuyaLightSchema::Nearest(127.5), 128);
}

TEST(TuyaLightSchemaTest, ColourTexts) {
  const TuyaLightSchema f2(2, true, true, true, true, 1000);
  const TuyaLightSchema f1(1, true, true, true, true, 255);
  struct Case {
    const TuyaLightSchema* schema;
    double h, s, v;
    std::string text;
  };
  for (const Case& c :
       {Case{&f2, 0, 1, 1, "000003e803e8"}, Case{&f1, 0, 1, 1, "ff00000000ffff"},
        Case{&f2, -30, 1, 1, "014a03e803e8"}, Case{&f2, 359.5, 1, 1, "000003e803e8"},
        Case{&f2, 120, 0.5, 0, "007801f4000a"}, Case{&f1, 120, 1, 0, "0001000078ff01"}}) {
    EXPECT_EQ(c.schema->ColourToWire(c.h, c.s, c.v), c.text) << c.h;
  }
  const auto parsed = TuyaLightSchema::TryParseColour(2, "016803e803e8");
  ASSERT_TRUE(parsed);
  EXPECT_DOUBLE_EQ(parsed->Hue, 0);
  EXPECT_DOUBLE_EQ(parsed->Saturation, 1);
  EXPECT_DOUBLE_EQ(parsed->Value, 1);
  EXPECT_FALSE(TuyaLightSchema::TryParseColour(2, "0168 3e803e8"));
  EXPECT_FALSE(TuyaLightSchema::TryParseColour(2, "+16803e803e8"));
  EXPECT_FALSE(TuyaLightSchema::TryParseColour(1, "016803e803e8"));
  const auto f1parsed = TuyaLightSchema::TryParseColour(1, "zzzzzz00787f80");
  ASSERT_TRUE(f1parsed);
  EXPECT_DOUBLE_EQ(f1parsed->Hue, 120);
  EXPECT_DOUBLE_EQ(f1parsed->Saturation, 127 / 255.0);
  EXPECT_DOUBLE_EQ(f1parsed->Value, 128 / 255.0);
}

TEST(TuyaLightSchemaTest, RgbAndHsv) {
  struct Case {
    int r, g, b;
    double h, s, v;
  };
  for (const Case c :
       {Case{255, 0, 0, 0, 1, 1}, Case{0, 255, 0, 120, 1, 1}, Case{0, 0, 255, 240, 1, 1},
        Case{255, 0, 255, 300, 1, 1}, Case{0, 0, 0, 0, 0, 0}, Case{255, 255, 255, 0, 0, 1}}) {
    const TuyaHsv hsv = TuyaLightSchema::RgbToHsv(c.r, c.g, c.b);
    EXPECT_DOUBLE_EQ(hsv.Hue, c.h) << c.r << "," << c.g << "," << c.b;
    EXPECT_DOUBLE_EQ(hsv.Saturation, c.s);
    EXPECT_DOUBLE_EQ(hsv.Value, c.v);
    const std::uint32_t rgb = TuyaLightSchema::HsvToRgb(c.h, c.s, c.v);
    EXPECT_EQ(rgb, static_cast<std::uint32_t>(c.r | c.g << 8 | c.b << 16));
  }
  // Ties go to red, then green.
  EXPECT_DOUBLE_EQ(TuyaLightSchema::RgbToHsv(255, 255, 0).Hue, 60);
  EXPECT_DOUBLE_EQ(TuyaLightSchema::RgbToHsv(0, 255, 255).Hue, 180);
}

TEST(TuyaLightSchemaTest, EqualityIsOverStoredFieldsOnly) {
  const TuyaLightSchema a = TuyaLightSchema(3, true, true, false, false, 255).WithWideBrightness();
  EXPECT_EQ(a, TuyaLightSchema(3, true, false, false, false, 1000));
  EXPECT_NE(a, TuyaLightSchema(3, true, false, false, false, 255));
}

}  // namespace
}  // namespace lumora::tuya
