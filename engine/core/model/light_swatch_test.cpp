/*
 * Pins the icon catalogue, the gloss stops and the swatch colours to exact values. The swatch
 * tests run tables of named cases through LightSwatch::Colour for live states and
 * LightSwatch::Captured for intents, using small capability builders to choose between washing,
 * dimming and RGBW mixing. Expected channels are worked out by hand, so a change to a factor or to
 * the rounding shows up here.
 */
#include "engine/core/model/light_swatch.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/model/light_gloss.h"
#include "engine/core/model/light_icon_catalogue.h"
#include "engine/util/temperature.h"

namespace lumora::core {
namespace {

using util::Color;

constexpr Color kWhite{255, 255, 255, 255};

// A light with white and colour tones; the flag decides whether its colour tone is dimmed (true)
// or washed (false).
LightCapabilities Colourful(bool accurate) {
  LightCapabilities c;
  c.HasWhite = true;
  c.HasColour = true;
  c.ColourAccurate = accurate;
  c.MinTemperatureK = 2000;
  c.MaxTemperatureK = 6500;
  return c;
}

LightCapabilities Mixer() {
  LightCapabilities c;
  c.HasRgbw = true;
  return c;
}

TEST(LightIconCatalogueTest, RowsAndFallback) {
  // Values outside the enumeration, above or below, must fall back to the default icon's row
  // instead of indexing past the table.
  EXPECT_EQ(LightIconCatalogue::Emissive(static_cast<LightIcon>(42)),
            LightIconCatalogue::Emissive(LightIcon::Default));
  EXPECT_EQ(LightIconCatalogue::Emissive(static_cast<LightIcon>(-1)).ToString(),
            "LightEmissive { Shape = RoundedRectangle, X = 1.6, Y = 4.8, Width = 28.8, "
            "Height = 22.4, CornerRadius = 3.2, StrokeWidth = 0 }");
  EXPECT_EQ(LightIconCatalogue::Asset(static_cast<LightIcon>(42)), "Default");
  EXPECT_EQ(LightIconCatalogue::Asset(LightIcon::ElgatoKeyLightNeo), "ElgatoKeyLightNeo");
  const LightEmissive ring = LightIconCatalogue::Emissive(LightIcon::ElgatoRingLight);
  EXPECT_EQ(ring.Shape, EmissiveShape::Ring);
  EXPECT_EQ(ring.StrokeWidth, 6);
  EXPECT_EQ(LightIconCatalogue::Emissive(LightIcon::GodoxMl40),
            (LightEmissive{EmissiveShape::Ellipse, 4, 4, 24, 24, 0, 0}));
  const double nan = std::nan("");
  // NaN differs from itself under plain floating-point comparison, so this holds only while the
  // record's equality treats two NaN fields as equal.
  EXPECT_EQ((LightEmissive{EmissiveShape::Ring, nan}), (LightEmissive{EmissiveShape::Ring, nan}));
}

TEST(LightGlossTest, ThreeStops) {
  const auto stops = LightGloss::Stops();
  // An assertion, not an expectation: the indexing below must not run on a shorter list.
  ASSERT_EQ(stops.size(), 3u);
  EXPECT_EQ(stops[1].Offset, 0.684569);
  EXPECT_EQ(stops[1].Colour, 0x29FFFFFFu);
  EXPECT_EQ(stops[2].Colour, 0x33000000u);
}

TEST(LightSwatchTest, FromState) {
  struct Case {
    const char* name;
    LightControlState state;
    LightCapabilities capabilities;
    std::optional<Color> expected;
  };
  // A lit state with only brightness and mode filled in; the two helpers below add levels or a
  // colour to it.
  auto on = [](double brightness, std::optional<std::string> mode = std::nullopt) {
    LightControlState s;
    s.IsOn = true;
    s.Brightness = brightness;
    s.Mode = std::move(mode);
    return s;
  };
  auto with_rgbw = [&](double brightness, RgbwLevels levels) {
    LightControlState s = on(brightness);
    s.Rgbw = levels;
    return s;
  };
  auto with_colour = [&](double brightness, Color colour, std::optional<std::string> mode) {
    LightControlState s = on(brightness, std::move(mode));
    s.Colour = colour;
    return s;
  };
  // Paired below with a state whose temperature is never set, to reach the white fallback for a
  // temperature that is not positive.
  LightCapabilities tunable;
  tunable.HasWhite = true;
  // Not colour accurate, so its case selects the "white" tone: under the colour tone the wash
  // would take over before the reported colour was used.
  LightCapabilities emits = Colourful(false);
  emits.ReportsEmittedColour = true;
  const Color blue{255, 0, 0, 255};
  // Brightness 0 scales by 0.35, so 255 becomes 89.25 and then 89. Red 50 plus white 50 halves the
  // other channels to 127.5, a tie that rounds to the even 128. A wash truncates instead: at 100 a
  // channel of 0 reaches 127.5 and gives 127, at 50 it reaches 63.75 and gives 63.
  const Case cases[] = {
      {"off", LightControlState{}, Colourful(true), std::nullopt},
      {"rgbw all zero", with_rgbw(100, {}), Mixer(), kWhite},
      {"rgbw red", with_rgbw(100, {100, 0, 0, 0}), Mixer(), Color{255, 255, 0, 0}},
      {"rgbw red at brightness 0", with_rgbw(0, {100, 0, 0, 0}), Mixer(), Color{255, 89, 0, 0}},
      {"rgbw red plus white", with_rgbw(100, {50, 0, 0, 50}), Mixer(), Color{255, 255, 128, 128}},
      {"tunable at 0 K", on(100), tunable, kWhite},
      {"no tones", on(100), LightCapabilities{}, kWhite},
      {"washed colour tone", with_colour(100, blue, "colour"), Colourful(false),
       Color{255, 127, 127, 255}},
      {"washed at half", with_colour(50, blue, "colour"), Colourful(false),
       Color{255, 63, 63, 255}},
      {"accurate colour tone is dimmed", with_colour(0, blue, "colour"), Colourful(true),
       Color{255, 0, 0, 89}},
      {"reported emitted colour", with_colour(100, Color{255, 10, 20, 30}, "white"), emits,
       Color{255, 10, 20, 30}},
  };
  for (const Case& c : cases) {
    // Adds the case's name to a failure message, as the loop shares one expectation line.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(LightSwatch::Colour(c.state, c.capabilities), c.expected);
  }
  EXPECT_EQ(LightSwatch::Pack(std::nullopt), 0);
  // Opaque white has every bit set, which reads as -1 when signed.
  EXPECT_EQ(LightSwatch::Pack(kWhite), -1);
}

TEST(LightSwatchTest, FromIntent) {
  struct Case {
    const char* name;
    LightIntent intent;
    LightCapabilities capabilities;
    std::optional<Color> expected;
  };
  const Color blue{255, 0, 0, 255};
  // Fields left out of an intent matter here: without a brightness it counts as 100, so "power
  // only" is full white, and the intent without a mode falls to the first tone. The off case
  // carries a brightness to show that power decides first.
  const Case cases[] = {
      {"power only", LightIntent{.Power = true}, Colourful(false), kWhite},
      {"off", LightIntent{.Power = false, .Brightness = 80}, Colourful(false), std::nullopt},
      {"white at brightness 0", LightIntent{.Brightness = 0}, Colourful(false),
       Color{255, 89, 89, 89}},
      {"rgbw wins over colour", LightIntent{.Colour = blue, .Rgbw = RgbwLevels{0, 100, 0, 0}},
       Mixer(), Color{255, 0, 255, 0}},
      {"kelvin", LightIntent{.TemperatureK = 2700}, Colourful(false),
       util::Temperature::GetColorFromTemperature(2700)},
      {"colour on a washed tone", LightIntent{.Mode = "colour", .Colour = blue}, Colourful(false),
       Color{255, 127, 127, 255}},
      {"colour on an accurate tone", LightIntent{.Mode = "colour", .Colour = blue}, Colourful(true),
       blue},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(LightSwatch::Captured(c.intent, c.capabilities), c.expected);
  }
}

TEST(LightSwatchTest, ActiveTone) {
  const LightCapabilities caps = Colourful(false);
  // Dereferenced without a check, which relies on Colourful offering at least one tone.
  EXPECT_EQ(LightSwatch::ActiveTone(caps, "colour")->Id, "colour");
  // An unknown id, such as one saved before the light's tones changed, selects the first tone;
  // only a light with no tones gives none.
  EXPECT_EQ(LightSwatch::ActiveTone(caps, "nope")->Id, caps.Tones().front().Id);
  EXPECT_EQ(LightSwatch::ActiveTone(LightCapabilities{}, "colour"), std::nullopt);
}

}  // namespace
}  // namespace lumora::core
