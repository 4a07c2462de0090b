// A colour look on a light never measured at that kind of colour: colours only, and the status.
#include <gtest/gtest.h>

#include "engine/looks/control/lighting_controller.h"
#include "testing/looks/controller_harness.h"
#include "testing/looks/fixture_profile.h"

namespace lumora::looks {
namespace {

using testing::FixtureLight;

// Finds the mode id by the kind of control, taking the first tone that matches, so expectations
// need not spell out the ids a mock light uses. The result is empty if no tone has that control.
std::string ToneOf(const core::LightCapabilities& capabilities, core::ToneControl control) {
  for (const core::ToneOption& tone : capabilities.Tones()) {
    if (tone.Control == control) return tone.Id;
  }
  return {};
}

std::string HueTone(const core::LightCapabilities& capabilities) {
  return ToneOf(capabilities, core::ToneControl::Hue);
}

// Works for the mixer too, whose state is set further down without naming a mode.
std::string WhiteTone(const core::LightCapabilities& capabilities) {
  return ToneOf(capabilities, core::ToneControl::Temperature);
}

// What decides is the list of measured outputs. With white alone the look's hue has no measurement
// behind it, so only colours are set. With one hue output added the call returns false and leaves
// the light as it was.
TEST(LightingUnmeasuredTest, AColourLookOnALightMeasuredOnlyInWhiteSetsColoursOnly) {
  struct Case {
    std::string name;
    bool measured_in_hue;
    bool on;
    bool applied;
    double brightness;  // the rgbww light's afterwards
  };
  // A lit light keeps its 40, since the brightness can't be judged without a measurement. An off
  // light has to be switched on for the colour to show, and comes on at 10 although 40 had been
  // asked of it in the setup.
  for (const Case& c : {Case{"white only, on", false, true, true, 40},
                        Case{"white only, off", false, false, true, 10},
                        Case{"measured in hue", true, true, false, 40}}) {
    SCOPED_TRACE(c.name);
    testing::ControllerHarness h({"mock-rgbww"});
    const auto rgbww = h.Light("mock-rgbww");
    h.Set("mock-rgbww", {.Power = c.on, .Brightness = 40, .Mode = "white", .TemperatureK = 4000});
    // White is measured in every case, so the light is never without a profile entry. The cases
    // differ only in whether a hue was measured as well.
    std::vector<LightOutput> outputs{LightOutput{.Mode = "white", .TemperatureK = 4000}};
    if (c.measured_in_hue) {
      outputs.push_back(LightOutput{.Mode = HueTone(rgbww->Capabilities()), .HueDegrees = 200});
    }
    h.Controller().Load(
        testing::FixtureProfileBuilder()
            .Ambient({0.05, 0.05, 0.05})
            .Light(FixtureLight{.Id = "mock-rgbww",
                                .Capabilities = rgbww->Capabilities(),
                                .DeltaY = {0.1, 0.1, 0.1, 0.1, 0.1},
                                .Direction = testing::FixtureProfileBuilder::Front(),
                                .Outputs = outputs})
            .Build(),
        std::nullopt);
    const core::LightControlState before = rgbww->State();
    LightingTarget target;
    target.PresetId = "chroma";
    auto applied = h.Executor().Start(
        h.Controller().ApplyUnmeasuredPresetAsync({rgbww}, target, std::nullopt, false, {}));
    ASSERT_TRUE(h.RunUntilDone(applied, std::chrono::minutes(1)));
    EXPECT_EQ(applied.Value(), c.applied);
    const core::LightControlState after = rgbww->State();
    // A refusal has to leave no trace, neither in the light's state nor in the flag for colours
    // only. The checks after this block hold for applied looks alone.
    if (!c.applied) {
      EXPECT_EQ(after, before);
      EXPECT_FALSE(h.Controller().AppliedColoursOnly());
      continue;
    }
    EXPECT_TRUE(after.IsOn);
    EXPECT_NEAR(after.Brightness, c.brightness, 0.5);
    EXPECT_EQ(after.Mode, HueTone(rgbww->Capabilities()));
    EXPECT_EQ(h.Controller().StatusText(),
              "Applied look colours, but brightness couldn't be adjusted.");
    // The call returned true, yet the activity says that the look can't be reached and gives the
    // missing measurement as the reason. A caller can't take the return value as "the look is
    // fully there".
    EXPECT_EQ(h.Controller().Activity(), LightingActivity::CannotReach);
    EXPECT_EQ(h.Controller().ActivityReason(), LightingActivityReason::NeedsMeasurement);
    EXPECT_TRUE(h.Controller().AppliedColoursOnly());
    EXPECT_TRUE(h.Controller().AppliedSolution().has_value());
  }
}

// "ring-light-eyes" gives only its hard key the look's cold white: whether the look counts as
// unmeasured, and what is written, is decided by that light alone.
TEST(LightingUnmeasuredTest, RingLightEyesSetsOnlyTheKeyLight) {
  struct Case {
    std::string name;
    bool key_in_hue_only;    // the rgbww light, lighting one cheek far more than the other
    bool other_in_hue_only;  // the mixer, in front
    bool applied;
  };
  for (const Case& c : {Case{"key measured only in hue", true, false, true},
                        Case{"only the other light measured only in hue", false, true, false}}) {
    SCOPED_TRACE(c.name);
    testing::ControllerHarness h(std::vector<std::string>{"mock-rgbww", "mock-mixer"});
    const auto key = h.Light("mock-rgbww");
    const auto other = h.Light("mock-mixer");
    h.Set("mock-rgbww", {.Power = true, .Brightness = 40, .Mode = "white", .TemperatureK = 4000});
    h.Set("mock-mixer", {.Power = true, .Brightness = 40, .TemperatureK = 4000});
    // Gives a light exactly one measured output, in hue or in white. A light measured only in hue
    // has no measurement for the white this look asks for.
    auto measured_at = [](const core::LightCapabilities& caps, bool hue_only) {
      return std::vector<LightOutput>{
          hue_only ? LightOutput{.Mode = HueTone(caps), .HueDegrees = 200}
                   : LightOutput{.Mode = WhiteTone(caps), .TemperatureK = 4000}};
    };
    // The first light gives 0.2 in one region and 0.02 in another, a ratio of 10 to 1, and stands
    // to the left. The second is even at 0.1 and stands in front. This difference is what lets the
    // look tell its key from the other light.
    h.Controller().Load(
        testing::FixtureProfileBuilder()
            .Ambient({0.05, 0.05, 0.05})
            .Light(FixtureLight{.Id = "mock-rgbww",
                                .Capabilities = key->Capabilities(),
                                .DeltaY = {0.1, 0.2, 0.02, 0.1, 0.1},
                                .Direction = testing::FixtureProfileBuilder::Left(),
                                .Outputs = measured_at(key->Capabilities(), c.key_in_hue_only)})
            .Light(FixtureLight{.Id = "mock-mixer",
                                .Capabilities = other->Capabilities(),
                                .DeltaY = {0.1, 0.1, 0.1, 0.1, 0.1},
                                .Direction = testing::FixtureProfileBuilder::Front(),
                                .Outputs = measured_at(other->Capabilities(), c.other_in_hue_only)})
            .Build(),
        std::nullopt);
    const core::LightControlState key_before = key->State();
    const core::LightControlState other_before = other->State();
    LightingTarget target;
    target.PresetId = "ring-light-eyes";
    auto applied = h.Executor().Start(
        h.Controller().ApplyUnmeasuredPresetAsync({key, other}, target, std::nullopt, false, {}));
    ASSERT_TRUE(h.RunUntilDone(applied, std::chrono::minutes(1)));
    EXPECT_EQ(applied.Value(), c.applied);
    // Holds in both cases: the other light is not written when the key is, and its own missing
    // white measurement does not set off a write either.
    EXPECT_EQ(other->State(), other_before);
    if (!c.applied) {
      EXPECT_EQ(key->State(), key_before);
      continue;
    }
    // The look's 10000 K, as far as the light goes.
    EXPECT_EQ(key->State().Mode, WhiteTone(key->Capabilities()));
    EXPECT_NEAR(key->State().TemperatureK, *key->Capabilities().MaxTemperatureK, 1);
    // Only the colour temperature moves to the light's upper limit. The brightness stays at the 40
    // from the setup.
    EXPECT_NEAR(key->State().Brightness, 40, 0.5);
    EXPECT_EQ(h.Controller().StatusText(),
              "Applied look colours, but brightness couldn't be adjusted.");
  }
}

}  // namespace
}  // namespace lumora::looks
