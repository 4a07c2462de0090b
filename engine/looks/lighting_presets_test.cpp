/*
 * Pins down the id classification, the catalogue and fixed values, the split hues and the angle
 * and temperature limits of LightingPresets. The expected names, 5500 K and the hues 0 and 105
 * come from the loaded presets catalogue, so a change to that data fails these tests as surely as
 * a change to the code. The remaining numbers mirror constants in the implementation.
 */
#include "engine/looks/lighting_presets.h"

#include <gtest/gtest.h>

namespace lumora::looks {
namespace {

// The last three rows hold ids that are no look; "Sunset" differs from a real id only in case,
// which shows that matching is exact.
TEST(LightingPresetsTest, Classification) {
  struct Case {
    const char* id;
    bool preset, colour, split, key_side;
  } cases[] = {
      {"daylight", true, false, false, false},        {"softbox", true, false, false, false},
      {"ring-light-eyes", true, false, false, false}, {"chroma", true, true, false, false},
      {"battle-ready", true, true, true, false},      {"sunset", true, true, true, true},
      {"moonlight", true, false, false, true},        {"custom", false, false, false, false},
      {"Sunset", false, false, false, false},         {"", false, false, false, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(LightingPresets::IsPreset(c.id), c.preset) << c.id;
    EXPECT_EQ(LightingPresets::IsColourPreset(c.id), c.colour) << c.id;
    EXPECT_EQ(LightingPresets::IsSplit(c.id), c.split) << c.id;
    EXPECT_EQ(LightingPresets::HasKeySide(c.id), c.key_side) << c.id;
  }
}

TEST(LightingPresetsTest, CatalogueValues) {
  std::vector<std::string> ids;
  for (const auto& look : LightingPresets::Looks()) ids.push_back(look.Id);
  EXPECT_EQ(ids, (std::vector<std::string>{"daylight", "softbox", "ring-light-eyes", "chroma",
                                           "battle-ready", "sunset", "moonlight"}));
  // Five entries means each catalogued id was found once; a missing or repeated entry changes the
  // count.
  EXPECT_EQ(LightingPresets::Definitions().size(), 5u);
  EXPECT_EQ(LightingPresets::NameOf("daylight"), "Daylight");
  EXPECT_EQ(LightingPresets::NameOf("softbox"), "Warm soft");
  EXPECT_EQ(LightingPresets::NameOf("battle-ready"), "Battle ready");
  EXPECT_EQ(LightingPresets::KelvinOf("daylight"), 5500);
  EXPECT_EQ(LightingPresets::KelvinOf("moonlight"), 6500);
  EXPECT_EQ(LightingPresets::HueOf("chroma"), 105);
  EXPECT_EQ(LightingPresets::Hues(), (std::vector<double>{0, 265, 105, 240, 30, 330, 210}));
  EXPECT_NEAR(LightingPresets::ClipLevel(), 0.95597, 1e-5);
  EXPECT_THROW(LightingPresets::NameOf("custom"), std::logic_error);
  // "sunset" is a look, yet has no catalogue entry. On the next line "daylight" has an entry, but
  // one without a hue, so the throw comes from the later check.
  EXPECT_THROW(LightingPresets::Catalogue("sunset"), std::logic_error);
  EXPECT_THROW(LightingPresets::HueOf("daylight"), std::logic_error);
}

TEST(LightingPresetsTest, SplitColours) {
  EXPECT_EQ(LightingPresets::SplitColours("battle-ready", std::nullopt),
            (SplitColourSet{true, 0, 265, 5500}));
  EXPECT_EQ(LightingPresets::SplitColours("sunset", LightPosition::Right),
            (SplitColourSet{true, 330, 30, 3400}));
  EXPECT_EQ(LightingPresets::SplitColours("sunset", LightPosition::Left),
            (SplitColourSet{true, 30, 330, 3400}));
  EXPECT_EQ(LightingPresets::SplitColours("daylight", LightPosition::Left), SplitColourSet{});
}

TEST(LightingPresetsTest, SidesAndWhites) {
  EXPECT_TRUE(LightingPresets::InFront(0, 1));
  EXPECT_TRUE(LightingPresets::InFront(-0.5, 0.8661));
  // This direction is about 32.5 degrees off, just past the limit of 30.
  EXPECT_FALSE(LightingPresets::InFront(0.51, 0.8));
  core::LightCapabilities white;
  white.HasWhite = true;
  EXPECT_TRUE(LightingPresets::CanGoCold(white));
  EXPECT_TRUE(LightingPresets::CanGoWarm(white));
  // Each value lies one kelvin outside its inclusive limit.
  white.MaxTemperatureK = 5999;
  white.MinTemperatureK = 4201;
  EXPECT_FALSE(LightingPresets::CanGoCold(white));
  EXPECT_FALSE(LightingPresets::CanGoWarm(white));
  EXPECT_FALSE(LightingPresets::CanGoCold(core::LightCapabilities{}));
}

}  // namespace
}  // namespace lumora::looks
