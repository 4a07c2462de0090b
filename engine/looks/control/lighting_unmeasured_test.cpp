// A colour look on a light never measured at that kind of colour: colours only, and the status.
#include <gtest/gtest.h>

#include "engine/looks/control/lighting_controller.h"
#include "testing/looks/controller_harness.h"
#include "testing/looks/fixture_profile.h"

namespace lumora::looks {
namespace {

using testing::FixtureLight;

std::string HueTone(const core::LightCapabilities& capabilities) {
  for (const core::ToneOption& tone : capabilities.Tones()) {
    if (tone.Control == core::ToneControl::Hue) return tone.Id;
  }
  return {};
}

TEST(LightingUnmeasuredTest, AColourLookOnALightMeasuredOnlyInWhiteSetsColoursOnly) {
  struct Case {
    std::string name;
    bool measured_in_hue;
    bool on;
    bool applied;
    double brightness;  // the rgbww light's afterwards
  };
  for (const Case& c : {Case{"white only, on", false, true, true, 40},
                        Case{"white only, off", false, false, true, 10},
                        Case{"measured in hue", true, true, false, 40}}) {
    SCOPED_TRACE(c.name);
    testing::ControllerHarness h({"mock-rgbww"});
    const auto rgbww = h.Light("mock-rgbww");
    h.Set("mock-rgbww", {.Power = c.on, .Brightness = 40, .Mode = "white", .TemperatureK = 4000});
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
    EXPECT_EQ(h.Controller().Activity(), LightingActivity::CannotReach);
    EXPECT_EQ(h.Controller().ActivityReason(), LightingActivityReason::NeedsMeasurement);
    EXPECT_TRUE(h.Controller().AppliedColoursOnly());
    EXPECT_TRUE(h.Controller().AppliedSolution().has_value());
  }
}

}  // namespace
}  // namespace lumora::looks
