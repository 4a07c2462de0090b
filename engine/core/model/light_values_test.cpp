// The small value records and name tables that travel with lights.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

#include "engine/core/model/brand_names.h"
#include "engine/core/model/imported_light.h"
#include "engine/core/model/light_signal_strength.h"
#include "engine/core/model/number_text.h"
#include "engine/core/model/rgbw_levels.h"
#include "engine/core/model/tone_option.h"

namespace lumora::core {
namespace {

// Values on the limits and fractions between them come back unchanged, so clamping must not round:
// 99.5 stays 99.5, while -5 becomes 0 and 120 becomes 100.
TEST(RgbwLevelsTest, ClampedBringsEachChannelIntoRange) {
  EXPECT_EQ((RgbwLevels{-5, 50, 120, 100}.Clamped()), (RgbwLevels{0, 50, 100, 100}));
  EXPECT_EQ((RgbwLevels{0, 0.5, 99.5, 100}.Clamped()), (RgbwLevels{0, 0.5, 99.5, 100}));
}

// IEEE comparison makes NaN unequal even to itself, so a plain == on the channels would fail the
// first check. The second check keeps the rule narrow: NaN matches NaN, not 0.
TEST(RgbwLevelsTest, EqualityTreatsNaNAsEqual) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ((RgbwLevels{nan, 1, 2, 3}), (RgbwLevels{nan, 1, 2, 3}));
  EXPECT_NE((RgbwLevels{nan, 1, 2, 3}), (RgbwLevels{0, 1, 2, 3}));
}

// The match is case-sensitive, and an unknown or missing id falls back to White instead of
// failing.
TEST(ToneIdsTest, OnlyTheExactColourIdIsTheColourTone) {
  EXPECT_EQ(ToneIds::ToTone("colour"), Tone::Colour);
  EXPECT_EQ(ToneIds::ToTone("Colour"), Tone::White);
  EXPECT_EQ(ToneIds::ToTone("rgbw"), Tone::White);
  EXPECT_EQ(ToneIds::ToTone(std::nullopt), Tone::White);
}

TEST(BrandNamesTest, NamesAndModels) {
  // Elgato is listed twice with the same name on purpose: a repeat that agrees is accepted, unlike
  // the conflicting pair in RefusesNamesThatDisagree.
  const BrandName makers[] = {{LightBrand::Litra, "Logi"},
                              {LightBrand::Tuya, "Smart Life"},
                              {LightBrand::Elgato, "Elgato"},
                              {LightBrand::Hue, "Philips Hue"},
                              {LightBrand::Amaran, "amaran"},
                              {LightBrand::Elgato, "Elgato"}};
  const BrandNames names(makers);
  EXPECT_EQ(names.For(LightBrand::Litra), "Logi");
  EXPECT_EQ(names.For(LightBrand::Tuya), "Smart Life");
  // A brand without a name in the table is shown as its enum number, sign included, so a lookup
  // always yields some text here.
  EXPECT_EQ(names.For(static_cast<LightBrand>(13)), "13");
  EXPECT_EQ(names.For(static_cast<LightBrand>(-1)), "-1");
  EXPECT_EQ(names.ForModel(LightBrand::Elgato, "Key Light Air"), "Elgato Key Light Air");
  EXPECT_EQ(names.ForModel(LightBrand::Elgato, "  "), "Elgato light");
  // The no-break space counts as blank too; a trim that knows only ASCII spaces would leave it in
  // the result.
  EXPECT_EQ(names.ForModel(LightBrand::Hue, "\u00A0\t"), "Philips Hue light");
  EXPECT_EQ(names.ForModel(LightBrand::Amaran, ""), "amaran light");
  EXPECT_EQ(names.ForModel(LightBrand::Amaran, std::nullopt), "amaran light");
  EXPECT_EQ(BrandNames::ModelName("Godox", "SL60W"), "Godox SL60W");
  EXPECT_EQ(BrandNames::ModelName("Godox", std::nullopt), "Godox light");
}

TEST(BrandNamesTest, CoreNamesItsOwnBrandsAndNoOneElses) {
  const BrandNames core;
  EXPECT_EQ(core.For(LightBrand::Screen), "Screen");
  EXPECT_EQ(core.For(LightBrand::Mock), "Mock");
  EXPECT_EQ(core.For(LightBrand::Group), "Group");
  // Razer's enum value is 5, and a default-built table holds no name for it, so the number is what
  // comes back.
  EXPECT_EQ(core.For(LightBrand::Razer), "5") << "no maker named it";
  EXPECT_EQ(core.ForModel(LightBrand::Mock, std::nullopt), "Mock light");
}

TEST(BrandNamesTest, RefusesNamesThatDisagree) {
  struct Case {
    const char* what;
    std::vector<BrandName> brands;
  };
  // The Group row conflicts with a single entry, because core's own names are already in the
  // table. The last two rows show that whitespace alone is refused just like an empty name.
  const Case cases[] = {
      {"one brand, two names", {{LightBrand::Razer, "Razer"}, {LightBrand::Razer, "Razer Inc"}}},
      {"core's own brand renamed", {{LightBrand::Group, "Set"}}},
      {"an empty name", {{LightBrand::Wled, ""}}},
      {"a blank name", {{LightBrand::Wled, " \t"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_THROW(BrandNames{c.brands}, std::invalid_argument);
  }
}

TEST(RecordTextTest, FieldsInOrderWithEnumsAndBooleans) {
  // Enums print by name and booleans with a capital letter, so a change to either alters the text
  // of every record that uses them.
  EXPECT_EQ(
      (ToneOption{"white", "White", ToneControl::Temperature, true}.ToString()),
      "ToneOption { Id = white, Label = White, Control = Temperature, ColourAccurate = True }");
  EXPECT_EQ((RgbwLevels{0, 12.5, 100, 0.1}.ToString()),
            "RgbwLevels { Red = 0, Green = 12.5, Blue = 100, White = 0.1 }");
  EXPECT_EQ((ImportedLight{"Desk", LightIcon::LitraBeam}.ToString()),
            "ImportedLight { Name = Desk, Icon = LitraBeam }");
}

TEST(LightSignalStrengthTest, EqualByRssiAndInstant) {
  using namespace std::chrono;
  // sys_days gives midnight UTC, so the added 12 h, 30 min and 250 ms must print as 12:30:00.250Z,
  // with the milliseconds kept.
  const WallTime t = sys_days{2024y / 5 / 1} + 12h + 30min + 250ms;
  EXPECT_EQ((LightSignalStrength{-60, t}), (LightSignalStrength{-60, t}));
  EXPECT_NE((LightSignalStrength{-60, t}), (LightSignalStrength{-61, t}));
  EXPECT_NE((LightSignalStrength{-60, t}), (LightSignalStrength{-60, t + 1ms}));
  EXPECT_EQ((LightSignalStrength{-60, t}.ToString()),
            "LightSignalStrength { RssiDbm = -60, ObservedAt = 2024-05-01T12:30:00.250Z }");
}

struct DecimalsCase {
  double value;
  int decimals;
  const char* text;
};

TEST(NumberTextTest, FormatDecimals) {
  // Halves round away from zero: 50.125 is exact in binary and gives 50.13, and -2.5 gives -3,
  // where rounding to even would give 50.12 and -2. Trailing zeros are dropped (9.999 becomes 10),
  // and a negative that rounds to zero loses its sign. 1e20 is beyond a 64-bit integer, so the
  // formatter can't go through one.
  const DecimalsCase cases[] = {
      {120, 2, "120"},    {50.125, 2, "50.13"},
      {0.005, 2, "0.01"}, {-0.004, 2, "0"},
      {-150, 2, "-150"},  {2950.5, 0, "2951"},
      {-2.5, 0, "-3"},    {0.1 + 0.2, 2, "0.3"},
      {9.999, 2, "10"},   {1e20, 2, "100000000000000000000"},
      {1e-20, 2, "0"},    {7000, 0, "7000"},
      {12.3, 2, "12.3"},  {0, 0, "0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatDecimals(c.value, c.decimals), c.text) << c.value << " with " << c.decimals;
  }
  EXPECT_EQ(FormatDecimals(std::nan(""), 2), "NaN");
}

}  // namespace
}  // namespace lumora::core
