// The closed loop: an apply over the four mock lights and the simulated face on virtual time, and
// the loop's outcome and step rules as tables.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/core/log/app_log.h"
#include "engine/looks/control/lighting_controller.h"
#include "engine/looks/lighting_presets.h"
#include "testing/looks/controller_harness.h"
#include "testing/looks/fixture_profile.h"
#include "testing/scoped_app_log.h"

namespace lumora::looks {
namespace {

using namespace std::chrono_literals;
using testing::ControllerHarness;

std::vector<std::string> Matching(const std::vector<std::string>& lines, std::string_view part) {
  std::vector<std::string> out;
  for (const auto& line : lines) {
    if (line.find(part) != std::string::npos) out.push_back(line);
  }
  return out;
}

class LightingAdjustTest : public ::testing::Test {
 protected:
  LightingAdjustTest() {
    h_.Set("mock-dimmer", {.Power = true, .Brightness = 30});
    h_.Set("mock-warm-panel", {.Power = true, .Brightness = 30, .TemperatureK = 3000});
    h_.Set("mock-rgbww", {.Power = true, .Brightness = 30, .Mode = "white", .TemperatureK = 3000});
    h_.Set("mock-mixer", {.Power = true, .Brightness = 30});
  }

  ProfilePtr Measure() {
    auto measured = h_.Executor().Start(
        C().MeasureAsync(h_.Sampler(), FaceSource::Simulated, [](const MeasureProgress&) {}));
    EXPECT_TRUE(h_.RunUntilDone(measured, 30min));
    return measured.Value();
  }

  LightingTarget Look(const std::string& id, double percent) {
    LightIdSet ids;
    for (const auto& light : C().ControlledLights(*C().Profile())) ids.insert(light->Id());
    const LightingTarget built =
        LightingPresets::Build(id, C().Profile(), ids, std::nullopt, nullptr);
    return LightingTarget::WithIntensity(built, *C().Profile(), percent);
  }

  LightingController& C() { return h_.Controller(); }

  testing::ScopedAppLog log_;
  ControllerHarness h_{{"mock-dimmer", "mock-warm-panel", "mock-rgbww", "mock-mixer"}};
};

TEST_F(LightingAdjustTest, DaylightAtSixtyFiveEndsAppliedWithinFourPasses) {
  ASSERT_TRUE(Measure());
  ASSERT_EQ(C().Profile()->Lights->size(), 4u);
  const LightingTarget target = Look("daylight", 65);
  auto applied = h_.Executor().Start(C().ApplyAsync(h_.Sampler(), target, false, {}));
  ASSERT_TRUE(h_.RunUntilDone(applied, 30min));
  EXPECT_TRUE(applied.Value()) << C().StatusText();
  EXPECT_EQ(C().Activity(), LightingActivity::Idle) << C().StatusText();
  EXPECT_TRUE(C().StatusText().starts_with("Applied")) << C().StatusText();
  EXPECT_EQ(C().Target(), target);

  const auto passes = Matching(log_.Messages(), "[lighting] daylight 65%: target Y [");
  EXPECT_GE(passes.size(), 1u);
  EXPECT_LE(passes.size(), 4u);
  // Every white light shows the look's temperature, within its own range.
  const double kelvin = LightingPresets::KelvinOf("daylight");
  for (const auto& light : C().ControlledLights(*C().Profile())) {
    const core::LightControlState state = light->State();
    const core::LightCapabilities caps = light->Capabilities();
    if (!caps.HasWhite || !state.IsOn || state.Mode.value_or("white") != "white") continue;
    SCOPED_TRACE(light->Id());
    EXPECT_NEAR(state.TemperatureK,
                std::clamp(kelvin, caps.MinTemperatureK.value_or(kelvin),
                           caps.MaxTemperatureK.value_or(kelvin)),
                1);
  }
}

TEST_F(LightingAdjustTest, AFreshPassRunsItsFirstIterationEvenWithinTheDeadbands) {
  ASSERT_TRUE(Measure());
  const LightingTarget target = Look("daylight", 65);
  auto first = h_.Executor().Start(C().ApplyAsync(h_.Sampler(), target, false, {}));
  ASSERT_TRUE(h_.RunUntilDone(first, 30min));
  ASSERT_TRUE(first.Value());
  // Wide deadbands: the face is within them, yet a fresh pass writes once.
  C().SetTolerances({.Brightness = 10, .Colour = 10});
  const std::size_t before = Matching(log_.Messages(), "daylight 65%").size();
  auto second = h_.Executor().Start(C().ApplyAsync(h_.Sampler(), target, false, {}));
  ASSERT_TRUE(h_.RunUntilDone(second, 30min));
  ASSERT_TRUE(second.Value());
  const auto lines = Matching(log_.Messages(), "daylight 65%");
  ASSERT_EQ(lines.size(), before + 1);  // settled within the deadbands after one pass
  EXPECT_NE(lines.back().find("writes 1,"), std::string::npos) << lines.back();
}

TEST(LightingOutcomeTest, SetOutcomeStatusNamesTheOutcome) {
  ControllerHarness h({"mock-dimmer"});
  struct Case {
    LightingOutcome outcome;
    bool holding;
    std::string text;
    LightingActivity activity;
    LightingActivityReason reason;
  };
  for (const Case& c : {
           Case{LightingOutcome::RoomBrighter, true,
                "Holding. Your room is too bright for this look.", LightingActivity::Holding,
                LightingActivityReason::RoomBrighter},
           Case{LightingOutcome::Reached, false, "Applied", LightingActivity::Idle,
                LightingActivityReason::None},
           Case{LightingOutcome::LightsAtFull, false,
                "Applied. We couldn't achieve this look with your current lighting.",
                LightingActivity::Idle, LightingActivityReason::LightsAtFull},
       }) {
    SCOPED_TRACE(c.text);
    h.Controller().SetOutcomeStatus(c.outcome, c.holding);
    EXPECT_EQ(h.Controller().StatusText(), c.text);
    EXPECT_EQ(h.Controller().Activity(), c.activity);
    EXPECT_EQ(h.Controller().ActivityReason(), c.reason);
    EXPECT_EQ(h.Controller().HoldStatus(), c.holding);
  }
}

TEST(LightingOutcomeTest, APredictedLimitCountsOnlyWhenTheLightIsAtIt) {
  ControllerHarness h({"mock-dimmer"});
  h.Set("mock-dimmer", {.Power = true, .Brightness = 60});
  const LightingController::ControllerList lights = h.Lights();
  auto with = [](LightingOutcome outcome, LightingBound bound, double brightness) {
    LightingSolution s;
    s.Outcome = outcome;
    s.Lights.push_back(
        LightSetting{.LightId = "mock-dimmer", .Brightness = brightness, .Bound = bound});
    return s;
  };
  struct Case {
    LightingOutcome predicted;
    LightingBound bound;
    double brightness;
    LightingOutcome observed;
  };
  for (const Case& c : {
           Case{LightingOutcome::Reached, LightingBound::None, 60, LightingOutcome::ClosestMatch},
           Case{LightingOutcome::LightsAtFull, LightingBound::Full, 60,
                LightingOutcome::LightsAtFull},
           Case{LightingOutcome::LightsAtFull, LightingBound::Full, 100,
                LightingOutcome::ClosestMatch},
           Case{LightingOutcome::RoomBrighter, LightingBound::Off, 0,
                LightingOutcome::ClosestMatch},  // still on
           Case{LightingOutcome::RoomBrighter, LightingBound::Off, 60,
                LightingOutcome::RoomBrighter},
       }) {
    SCOPED_TRACE(::testing::Message() << ToString(c.predicted) << " " << c.brightness);
    EXPECT_EQ(LightingController::ObservedOutcome(with(c.predicted, c.bound, c.brightness), lights),
              c.observed);
  }
}

TEST(LightingOutcomeTest, MoonlightStepsHalveAKeySideLightInsteadOfSwitchingItOff) {
  testing::FixtureProfileBuilder b;
  b.Light({.Id = "left",
           .Capabilities = testing::FixtureProfileBuilder::White(),
           .DeltaY = {0.1, 0.1, 0.1, 0.1, 0.1},
           .Direction = testing::FixtureProfileBuilder::Left()});
  b.Light({.Id = "right",
           .Capabilities = testing::FixtureProfileBuilder::White(),
           .DeltaY = {0.1, 0.1, 0.1, 0.1, 0.1},
           .Direction = testing::FixtureProfileBuilder::Right()});
  const ProfilePtr p = b.Build();
  const LightPosition key = LightingPresets::Position(*p->Find("left"));
  ASSERT_NE(key, LightingPresets::Position(*p->Find("right")));
  LightingSolution from;
  from.Lights = {{.LightId = "left", .Brightness = 40}, {.LightId = "right", .Brightness = 40}};
  LightingSolution to;
  to.Lights = {{.LightId = "left", .Brightness = 0}, {.LightId = "right", .Brightness = 0}};
  const LightingSolution up = LightingController::MoonlightBrightnessStep(*p, key, from, to, true);
  EXPECT_EQ(up.Lights[0].Brightness, 20);  // key side: half way
  EXPECT_EQ(up.Lights[1].Brightness, 0);   // the other side goes where the solver says
  to.Lights[0].Brightness = 60;
  EXPECT_EQ(
      LightingController::MoonlightBrightnessStep(*p, key, from, to, true).Lights[0].Brightness,
      60);  // going up, a lit light is left alone
  EXPECT_EQ(
      LightingController::MoonlightBrightnessStep(*p, key, from, to, false).Lights[0].Brightness,
      50);
}

}  // namespace
}  // namespace lumora::looks
