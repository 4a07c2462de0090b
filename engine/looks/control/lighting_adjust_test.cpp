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

// Keeps the order of the lines, so back() is the latest match, and a count taken before an apply
// is the index of that apply's first line.
std::vector<std::string> Matching(const std::vector<std::string>& lines, std::string_view part) {
  std::vector<std::string> out;
  for (const auto& line : lines) {
    if (line.find(part) != std::string::npos) out.push_back(line);
  }
  return out;
}

// Tests take a measurement first, because applying a look works from the profile that it yields.
class LightingAdjustTest : public ::testing::Test {
 protected:
  LightingAdjustTest() { h_.StartAtThirty(); }

  ProfilePtr Measure() { return h_.Measure(); }

  LightingTarget Look(const std::string& id, double percent) { return h_.Look(id, percent); }

  LightingController& C() { return h_.Controller(); }

  // Declared before the harness, so the log is captured while the harness is built and until after
  // it is destroyed.
  testing::ScopedAppLog log_;
  ControllerHarness h_{{"mock-dimmer", "mock-warm-panel", "mock-rgbww", "mock-mixer"}};
};

// Runs the whole path from measurement to a settled look: the status, the number of passes and the
// lights' final state must all agree.
TEST_F(LightingAdjustTest, DaylightAtSixtyFiveEndsAppliedWithinFourPasses) {
  ASSERT_TRUE(Measure());
  ASSERT_EQ(C().Profile()->Lights->size(), 4u);
  const LightingTarget target = Look("daylight", 65);
  auto applied = h_.Executor().Start(C().ApplyAsync(h_.Sampler(), target, false, {}));
  // The limit is virtual time; a loop that never settles fails here and does not block the test.
  ASSERT_TRUE(h_.RunUntilDone(applied, 30min));
  // The status text is attached because it says why an apply gave up.
  EXPECT_TRUE(applied.Value()) << C().StatusText();
  EXPECT_EQ(C().Activity(), LightingActivity::Idle) << C().StatusText();
  EXPECT_TRUE(C().StatusText().starts_with("Applied")) << C().StatusText();
  EXPECT_EQ(C().Target(), target);

  const auto passes = Matching(log_.Messages(), "[lighting] daylight 65%: target Y [");
  // One such line is logged per pass, so counting them counts the passes.
  EXPECT_GE(passes.size(), 1u);
  EXPECT_LE(passes.size(), 4u);
  // Every white light shows the look's temperature, within its own range.
  const double kelvin = LightingPresets::KelvinOf("daylight");
  for (const auto& light : C().ControlledLights(*C().Profile())) {
    const core::LightControlState state = light->State();
    const core::LightCapabilities caps = light->Capabilities();
    // Skips lights that have no white, are off or show a colour; a light that reports no mode
    // counts as white.
    if (!caps.HasWhite || !state.IsOn || state.Mode.value_or("white") != "white") continue;
    SCOPED_TRACE(light->Id());
    // A look beyond the light's range expects the nearest limit. A limit the light doesn't report
    // falls back to the look's own temperature, so it doesn't clamp.
    EXPECT_NEAR(state.TemperatureK,
                std::clamp(kelvin, caps.MinTemperatureK.value_or(kelvin),
                           caps.MaxTemperatureK.value_or(kelvin)),
                1);
  }
}

// The second apply starts from a face that already fits, so a write can only come from the rule
// that a fresh pass acts once.
TEST_F(LightingAdjustTest, AFreshPassRunsItsFirstIterationEvenWithinTheDeadbands) {
  ASSERT_TRUE(Measure());
  const LightingTarget target = Look("daylight", 65);
  auto first = h_.Executor().Start(C().ApplyAsync(h_.Sampler(), target, false, {}));
  ASSERT_TRUE(h_.RunUntilDone(first, 30min));
  ASSERT_TRUE(first.Value());
  // Wide deadbands: the face is within them, yet a fresh pass writes once.
  C().SetTolerances({.Brightness = 10, .Colour = 10});
  // Counted after the first apply, so that the difference belongs to the second one alone.
  const std::size_t before = Matching(log_.Messages(), "daylight 65%").size();
  auto second = h_.Executor().Start(C().ApplyAsync(h_.Sampler(), target, false, {}));
  ASSERT_TRUE(h_.RunUntilDone(second, 30min));
  ASSERT_TRUE(second.Value());
  const auto lines = Matching(log_.Messages(), "daylight 65%");
  ASSERT_EQ(lines.size(), before + 1);  // settled within the deadbands after one pass
  EXPECT_NE(lines.back().find("writes 1,"), std::string::npos) << lines.back();
}

// Measures under normal conditions, then applies the same profile in a scene where the lights
// overexpose the face, so that dimming runs out of attempts.
TEST_F(LightingAdjustTest, AFaceTooBrightForTheCameraIsDimmedFourTimesThenTheMoveIsTakenBack) {
  ASSERT_TRUE(Measure());
  // Shared with the second harness below, which loads it and takes no measurement of its own.
  const ProfilePtr profile = C().Profile();
  // The same lights before a camera with far more gain that clips, in a dark room.
  ControllerHarness bright({"mock-dimmer", "mock-warm-panel", "mock-rgbww", "mock-mixer"});
  SimulatedSceneOptions options;
  options.ExposureGain = 30;
  options.Clipping = true;
  options.AmbientColour = {0.005, 0.005, 0.005};
  bright.SetSceneOptions(options);
  // Starts from dark, so the loop's first move is what makes the face too bright.
  for (const auto& light : bright.Lights()) bright.Set(light->Id(), {.Power = false});
  bright.Controller().Load(profile, std::nullopt);
  // Taken after the lights are switched off and before the apply: this is the state that the
  // take-back must restore.
  const std::vector<core::LightControlState> before = [&] {
    std::vector<core::LightControlState> out;
    for (const auto& light : bright.Lights()) out.push_back(light->State());
    return out;
  }();
  LightingTarget target = Look("daylight", 100);
  target.PresetId.reset();  // a custom look: the first pass is not fresh

  // The two spaces stand around the preset's name, which is empty for a custom look.
  const std::size_t logged = Matching(log_.Messages(), "[lighting]  100%: target Y [").size();
  auto applied =
      bright.Executor().Start(bright.Controller().ApplyAsync(bright.Sampler(), target, false, {}));
  ASSERT_TRUE(bright.RunUntilDone(applied, 30min));
  EXPECT_EQ(bright.Controller().StatusText(),
            "Can't reach: your face is too bright for the camera");
  EXPECT_EQ(bright.Controller().Activity(), LightingActivity::CannotReach);
  EXPECT_EQ(bright.Controller().ActivityReason(), LightingActivityReason::TooBright);
  // One move, four dimmings and the take-back.
  const auto passes = Matching(log_.Messages(), "[lighting]  100%: target Y [");
  // Dimming happens within a pass, so the retries add writes and not further pass lines.
  ASSERT_EQ(passes.size(), logged + 1);
  // The count follows kMaxDims: 1 + 4 + 1 = 6, so changing that limit changes this number.
  EXPECT_NE(passes.back().find("writes 6,"), std::string::npos) << passes.back();
  const auto lights = bright.Lights();
  for (std::size_t i = 0; i < lights.size(); ++i) {
    SCOPED_TRACE(lights[i]->Id());
    // The lights were off before, so each must be off again and not just dimmed.
    EXPECT_EQ(lights[i]->State().IsOn, before[i].IsOn);
  }
}

// Tolerances that can't be met keep a pass from settling early, so its number of writes shows the
// iteration limit.
TEST_F(LightingAdjustTest, ACustomLookStopsAfterThreeIterations) {
  ASSERT_TRUE(Measure());
  LightingTarget target = Look("daylight", 100);
  // Without a preset the look is a custom one, which the log shows as an empty name.
  target.PresetId.reset();
  for (const auto& light : h_.Lights()) h_.Set(light->Id(), {.Power = false});
  // Out of reach of the deadbands, and 25 points a step from dark: every pass iterates to its
  // limit.
  C().SetTolerances({.Brightness = 1e-6, .Colour = 1e-6});
  const std::size_t logged = Matching(log_.Messages(), "[lighting]  100%: target Y [").size();
  auto applied = h_.Executor().Start(C().ApplyAsync(h_.Sampler(), target, false, {}));
  ASSERT_TRUE(h_.RunUntilDone(applied, 30min));
  const auto passes = Matching(log_.Messages(), "[lighting]  100%: target Y [");
  // Must hold before the next line, which reads the element at this index.
  ASSERT_GT(passes.size(), logged);
  // The first pass of this apply, with one write for each of its three iterations.
  EXPECT_NE(passes[logged].find("writes 3,"), std::string::npos) << passes[logged];
  // Even when the face never settles, the apply ends after at most four passes.
  EXPECT_LE(passes.size(), logged + 4);
}

// The same room or light limit can be reported while holding or after a single apply; the flag
// chooses the wording and the activity, and the reason stays tied to the outcome.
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
    // All rows use one controller, so each call must replace everything the previous row set.
    h.Controller().SetOutcomeStatus(c.outcome, c.holding);
    EXPECT_EQ(h.Controller().StatusText(), c.text);
    EXPECT_EQ(h.Controller().Activity(), c.activity);
    EXPECT_EQ(h.Controller().ActivityReason(), c.reason);
    // The first row sets the hold flag, so the later rows also show that it is cleared again.
    EXPECT_EQ(h.Controller().HoldStatus(), c.holding);
  }
}

// The solver's prediction is checked against what the light really does, here on at 60 throughout.
// Full at 60 agrees with the light and stands; full at 100 doesn't, so the outcome becomes
// ClosestMatch.
TEST(LightingOutcomeTest, APredictedLimitCountsOnlyWhenTheLightIsAtIt) {
  ControllerHarness h({"mock-dimmer"});
  // The state that each row's predicted brightness is compared with.
  h.Set("mock-dimmer", {.Power = true, .Brightness = 60});
  const LightingController::ControllerList lights = h.Lights();
  // Builds a solution for the one light, so that a row varies only the outcome, the bound and the
  // brightness.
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
    // A predicted Reached turns into ClosestMatch too: this function judges faces that didn't get
    // there.
    EXPECT_EQ(LightingController::ObservedOutcome(with(c.predicted, c.bound, c.brightness), lights),
              c.observed);
  }
}

// Checks one brightness step for two equal lights on opposite sides, of which only the left one is
// on the key side.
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
  // If both lights had the same position, both would count as the key side and the comparison
  // below would prove nothing.
  ASSERT_NE(key, LightingPresets::Position(*p->Find("right")));
  LightingSolution from;
  from.Lights = {{.LightId = "left", .Brightness = 40}, {.LightId = "right", .Brightness = 40}};
  LightingSolution to;
  to.Lights = {{.LightId = "left", .Brightness = 0}, {.LightId = "right", .Brightness = 0}};
  // The solver wants both lights to go from 40 to 0: the key side stops at (40 + 0) / 2 = 20.
  const LightingSolution up = LightingController::MoonlightBrightnessStep(*p, key, from, to, true);
  EXPECT_EQ(up.Lights[0].Brightness, 20);  // key side: half way
  EXPECT_EQ(up.Lights[1].Brightness, 0);   // the other side goes where the solver says
  to.Lights[0].Brightness = 60;
  EXPECT_EQ(
      LightingController::MoonlightBrightnessStep(*p, key, from, to, true).Lights[0].Brightness,
      60);  // going up, a lit light is left alone
  // With the last argument false the rise is halved as well: (40 + 60) / 2 = 50, where true gave
  // the full 60.
  EXPECT_EQ(
      LightingController::MoonlightBrightnessStep(*p, key, from, to, false).Lights[0].Brightness,
      50);
}

}  // namespace
}  // namespace lumora::looks
