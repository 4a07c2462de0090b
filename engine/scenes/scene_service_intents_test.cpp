// Capturing what a controller shows and deciding whether it still shows a stored intent.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/scenes/scene_service.h"
#include "testing/stub_light_controller.h"

namespace lumora::scenes {
namespace {

using core::LightIntent;
using testing::StubLightController;

// Checks which state values CaptureIntent keeps for a given tone and set of capabilities, and
// where Shows draws the line between a small drift and a different look. The capture tests feed a
// state with every value filled in, so anything missing from the result was dropped on purpose.
// The comparison tests change one field of a stored intent at a time and stay just inside or just
// outside its tolerance.
const core::LightCapabilities kColourWhite{.HasDiscretePower = true,
                                           .HasWhite = true,
                                           .HasColour = true,
                                           .MinTemperatureK = 2700.0,
                                           .MaxTemperatureK = 6500.0};

// Fills in the values of all tones whatever the mode, so a capture that copied too much would
// differ from the expected intent.
core::LightControlState Lit(std::string mode) {
  return {.IsOn = true,
          .Brightness = 60,
          .Mode = std::move(mode),
          .TemperatureK = 4000,
          .Colour = util::Color{255, 200, 10, 10},
          .Tint = 5,
          .Rgbw = {1, 2, 3, 4},
          .Shape = "ring",
          .Size = 40};
}

TEST(CaptureIntentTest, TakesTheValueOfTheShowingToneOnly) {
  const StubLightController light("desk", kColourWhite, Lit("white"));
  EXPECT_EQ(SceneService::CaptureIntent(light),
            (LightIntent{.Power = true, .Brightness = 60, .Mode = "white", .TemperatureK = 4000}));
  // The state passed in wins over the one the stub was built with, which is white; the colour is
  // kept and the 4000 K is dropped.
  EXPECT_EQ(SceneService::CaptureIntent(light, Lit("colour")),
            (LightIntent{.Power = true,
                         .Brightness = 60,
                         .Mode = "colour",
                         .Colour = util::Color{255, 200, 10, 10}}));
  // A tone the light does not offer captures no tone at all.
  EXPECT_EQ(SceneService::CaptureIntent(light, Lit("disco")),
            (LightIntent{.Power = true, .Brightness = 60}));
}

// The state carries tint, shape and size in both halves, so the capabilities alone decide whether
// they are captured.
TEST(CaptureIntentTest, TakesTintShapeAndSizeOnlyWhenTheLightHasThem) {
  core::LightCapabilities plain = kColourWhite;
  EXPECT_EQ(SceneService::CaptureIntent(StubLightController("a", plain, Lit("white"))).Tint,
            std::nullopt);
  EXPECT_EQ(SceneService::CaptureIntent(StubLightController("a", plain, Lit("white"))).Shape,
            std::nullopt);
  // The copy differs from the plain light in these two flags; HasShape governs both shape and
  // size.
  core::LightCapabilities rich = kColourWhite;
  rich.HasTint = true;
  rich.HasShape = true;
  const LightIntent captured =
      SceneService::CaptureIntent(StubLightController("a", rich, Lit("white")));
  EXPECT_EQ(captured.Tint, 5);
  EXPECT_EQ(captured.Shape, "ring");
  EXPECT_EQ(captured.Size, 40);
}

// Each case starts from a copy of the stored intent and changes one field, so a wrong answer
// points at that field's rule. Colour, RGBW and temperature are all set together here, which a
// captured intent would not have, so that one intent can exercise every comparison.
TEST(ShowsTest, ComparesWithinTheSceneTolerances) {
  const LightIntent stored{.Power = true,
                           .Brightness = 50,
                           .Mode = "white",
                           .TemperatureK = 4000,
                           .Colour = util::Color{255, 100, 100, 100},
                           .Tint = 0,
                           .Rgbw = core::RgbwLevels{10, 10, 10, 10},
                           .Shape = "ring",
                           .Size = 20};
  struct Case {
    const char* name;
    // A lambda without captures converts to this plain function pointer, so the cases cannot
    // depend on outside state.
    void (*change)(LightIntent&);
    bool shows;
  };
  const std::vector<Case> cases{
      {"equal", [](LightIntent&) {}, true},
      {"brightness +1.5", [](LightIntent& i) { i.Brightness = 51.5; }, true},
      {"brightness +1.6", [](LightIntent& i) { i.Brightness = 51.6; }, false},
      {"temperature +60", [](LightIntent& i) { i.TemperatureK = 4060; }, true},
      {"temperature -61", [](LightIntent& i) { i.TemperatureK = 3939; }, false},
      {"colour channel 3 away",
       [](LightIntent& i) {
         // The first component goes from 255 to 0 and the look still counts as shown, because just
         // R, G and B are compared; they are 3, 3 and 0 away.
         i.Colour = util::Color{0, 103, 97, 100};
       },
       true},
      {"colour channel 4 away",
       [](LightIntent& i) {
         // One channel at 4 is enough to fail, even with the other two equal.
         i.Colour = util::Color{255, 100, 104, 100};
       },
       false},
      {"rgbw level 1.5 away",
       [](LightIntent& i) {
         // Green is 1.5 below and white 1.5 above, so the inclusive bound is tried in both
         // directions.
         i.Rgbw = core::RgbwLevels{10, 8.5, 10, 11.5};
       },
       true},
      {"rgbw level 1.6 away",
       [](LightIntent& i) {
         i.Rgbw = core::RgbwLevels{10, 10, 10, 11.6};
       },
       false},
      {"tint 1 away", [](LightIntent& i) { i.Tint = -1; }, true},
      {"tint missing", [](LightIntent& i) { i.Tint.reset(); }, false},
      {"size 0.5 away", [](LightIntent& i) { i.Size = 20.5; }, true},
      {"size 0.6 away", [](LightIntent& i) { i.Size = 19.4; }, false},
      {"other mode", [](LightIntent& i) { i.Mode = "colour"; }, false},
      {"other shape", [](LightIntent& i) { i.Shape = "bar"; }, false},
      {"off now", [](LightIntent& i) { i.Power = false; }, false},
      {"power missing", [](LightIntent& i) { i.Power.reset(); }, false},
  };
  for (const Case& c : cases) {
    // A fresh copy for each case keeps one change from leaking into the next.
    LightIntent now = stored;
    c.change(now);
    EXPECT_EQ(SceneService::Shows(now, stored), c.shows) << c.name;
  }
}

TEST(ShowsTest, AnyOffLightShowsAStoredOffLook) {
  const LightIntent stored{.Power = false, .Brightness = 80, .Mode = "white"};
  // Brightness 3 against 80 and another mode do not matter once both sides are off; the next check
  // fails on power alone.
  EXPECT_TRUE(SceneService::Shows({.Power = false, .Brightness = 3, .Mode = "colour"}, stored));
  EXPECT_FALSE(SceneService::Shows({.Power = true, .Brightness = 80, .Mode = "white"}, stored));
  // The appearance alone ignores power.
  EXPECT_TRUE(
      SceneService::ShowsAppearance({.Power = true, .Brightness = 80, .Mode = "white"}, stored));
}

}  // namespace
}  // namespace lumora::scenes
