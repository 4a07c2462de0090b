// The controller's operations over the mock dimmer and RGBWW light and the simulated face, on
// virtual time: measuring, refusals, cancelling, changes made elsewhere and lights that vanish.
#include "engine/looks/control/lighting_controller.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <boost/asio/io_context.hpp>
#include <thread>

#include "engine/base/runtime/spawn.h"
#include "engine/core/log/app_log.h"
#include "engine/core/model/light_user_actions.h"
#include "engine/looks/lighting_presets.h"
#include "testing/looks/controller_harness.h"
#include "testing/looks/face_sample_builders.h"
#include "testing/looks/fixture_profile.h"
#include "testing/recording_light.h"
#include "testing/scoped_app_log.h"

namespace lumora::looks {
namespace {

using namespace std::chrono_literals;
using testing::ControllerHarness;

// Matches by prefix and keeps the order of the log, so tests can compare whole sequences as well
// as counts.
std::vector<std::string> Matching(const std::vector<std::string>& lines, std::string_view start) {
  std::vector<std::string> out;
  for (const auto& line : lines) {
    if (line.starts_with(start)) out.push_back(line);
  }
  return out;
}

// Both lights start on at known levels, and their states are saved before a test begins. The log
// is declared ahead of the harness, so it exists before the controller does and outlives it.
class LightingControllerTest : public ::testing::Test {
 protected:
  LightingControllerTest() {
    h_.Set("mock-dimmer", {.Power = true, .Brightness = 35});
    h_.Set("mock-rgbww", {.Power = true, .Brightness = 60, .Mode = "white", .TemperatureK = 3300});
    // Saved in the order the harness lists its lights, because the later comparison pairs the two
    // lists by index.
    for (const auto& light : h_.Lights()) before_.push_back(light->State());
  }

  // Only starts the measurement; the test decides how far it runs. The progress count is how tests
  // know that it is well under way and can be interrupted.
  testing::Outcome<ProfilePtr> StartMeasuring() {
    return h_.Executor().Start(h_.Controller().MeasureAsync(
        h_.Sampler(), FaceSource::Simulated, [this](const MeasureProgress&) { ++progress_; }));
  }

  // Brightness may differ by 0.5 and colour temperature by 1 K, while power and mode must match
  // exactly. It fits only tests that keep the harness's lights in place, since states are compared
  // by position.
  void ExpectLightsAsBefore() {
    const auto lights = h_.Lights();
    for (std::size_t i = 0; i < lights.size(); ++i) {
      SCOPED_TRACE(lights[i]->Id());
      const core::LightControlState now = lights[i]->State();
      EXPECT_EQ(now.IsOn, before_[i].IsOn);
      EXPECT_NEAR(now.Brightness, before_[i].Brightness, 0.5);
      EXPECT_EQ(now.Mode, before_[i].Mode);
      EXPECT_NEAR(now.TemperatureK, before_[i].TemperatureK, 1);
    }
  }

  testing::ScopedAppLog log_;
  ControllerHarness h_;
  std::vector<core::LightControlState> before_;
  int progress_ = 0;
};

// Follows one measurement from start to end: the running status, the refusal of a second
// operation, the stored profile and the restored lights.
TEST_F(LightingControllerTest, MeasuringGivesAProfileAndPutsTheLightsBack) {
  LightingController& c = h_.Controller();
  auto outcome = StartMeasuring();
  h_.Executor().RunUntilIdle();
  // Running until idle is not enough to finish the measurement, so the checks here see it in the
  // middle.
  EXPECT_TRUE(c.OperationRunning());
  EXPECT_EQ(c.Activity(), LightingActivity::Measuring);
  EXPECT_EQ(c.StatusText(), "Measuring...");

  // A second operation meanwhile is refused at once and leaves the status alone.
  auto refused = h_.Executor().Start(c.ApplyAsync(h_.Sampler(), LightingTarget{}, false, {}));
  h_.Executor().RunUntilIdle();
  // The refused call must already be done here, which shows that it didn't queue up behind the
  // measurement.
  ASSERT_TRUE(refused.Done());
  EXPECT_FALSE(refused.Value());
  EXPECT_EQ(c.StatusText(), "Measuring...");

  ASSERT_TRUE(h_.RunUntilDone(outcome));
  ASSERT_FALSE(outcome.Failed());
  const ProfilePtr profile = outcome.Value();
  ASSERT_TRUE(profile);
  EXPECT_EQ(profile->Source, FaceSource::Simulated);
  EXPECT_EQ(profile->Lights->size(), 2u);
  // Compares pointers: the controller must hold the very profile that the call returned.
  EXPECT_EQ(c.Profile(), profile);
  EXPECT_TRUE(c.StatusText().starts_with("Measured")) << c.StatusText();
  EXPECT_EQ(c.Activity(), LightingActivity::Idle);
  EXPECT_FALSE(c.OperationRunning());
  EXPECT_GT(progress_, 0);
  ExpectLightsAsBefore();
  // The measurement changes the lights itself, and none of those writes may be taken for a change
  // from elsewhere.
  EXPECT_TRUE(Matching(log_.Messages(), "[lighting] Interrupted by ").empty());
}

// Stands outside the fixture because it needs its own set of lights, with a third one whose writes
// can be made to fail.
TEST(LightingControllerCancelTest, CancellingNamesTheLightThatCouldNotBeRestored) {
  testing::ScopedAppLog log;
  auto recording = std::make_shared<testing::RecordingLight>("rec", nullptr, "Recording light");
  ControllerHarness h(
      {ControllerHarness::Mock("mock-dimmer"), ControllerHarness::Mock("mock-rgbww"), recording});
  LightingController& c = h.Controller();
  int progress = 0;
  auto outcome = h.Executor().Start(c.MeasureAsync(h.Sampler(), FaceSource::Simulated,
                                                   [&](const MeasureProgress&) { ++progress; }));
  // Waits for a second progress report, so that the measurement is under way when the cancel
  // comes.
  ASSERT_TRUE(h.RunUntil([&] { return progress > 1; }, 60s));
  // A failure is set up for every listed setter, so that the restore fails whichever of them it
  // calls first on this light.
  for (const char* method : {"SetIsOnAsync", "SetBrightnessAsync", "SetTemperatureAsync",
                             "SetTintAsync", "SetColourAsync", "SetRgbwAsync"}) {
    recording->Log().FailNext(method, std::make_exception_ptr(std::runtime_error("link down")));
  }
  auto cancel = h.Executor().Start(c.CancelAsync());
  ASSERT_TRUE(h.RunUntilDone(cancel, 30s));
  ASSERT_TRUE(outcome.Done());
  // A cancelled measurement ends normally with a null profile, and the failed restore shows only
  // in the status text.
  EXPECT_EQ(outcome.Value(), nullptr);
  EXPECT_EQ(c.StatusText(), "Measuring cancelled. Couldn't restore Recording light.");
  EXPECT_EQ(c.Activity(), LightingActivity::Idle);
  EXPECT_FALSE(c.OperationRunning());
}

// Sets two changes against each other during one measurement: a write through the controller,
// which must not interrupt it, and a user's change, which must.
TEST_F(LightingControllerTest, AUserChangeMidMeasurementPausesAndKeepsTheUsersState) {
  LightingController& c = h_.Controller();
  auto outcome = StartMeasuring();
  ASSERT_TRUE(h_.RunUntil([&] { return progress_ > 1; }, 60s));

  // Looks' own user-action write is recorded in the usage like any change, in its own flow.
  const auto dimmer = h_.Light("mock-dimmer");
  const std::int64_t counted = h_.Usage()->Read("mock-dimmer").BrightnessCount;
  // The step goes towards the middle of the range, so the write is a real change and stays within
  // 0 to 100: 35 becomes 45, and 80 becomes 70.
  const double now = dimmer->State().Brightness;
  auto own = h_.Executor().Start(c.WriteUserActionAsync(
      dimmer, core::LightIntent{.Brightness = now < 50 ? now + 10 : now - 10}, false));
  h_.Executor().RunUntilIdle();
  ASSERT_TRUE(own.Done());
  ASSERT_FALSE(own.Failed());
  // Exactly one more brightness change is counted, although the measurement is also working with
  // the lights.
  EXPECT_EQ(h_.Usage()->Read("mock-dimmer").BrightnessCount, counted + 1);
  EXPECT_FALSE(c.PendingIntervention());
  EXPECT_TRUE(c.OperationRunning());

  h_.UserChange("mock-dimmer", {.Power = true, .Brightness = 77});
  // The measurement ends by itself with a null profile after the change; nothing here cancels it.
  ASSERT_TRUE(h_.RunUntilDone(outcome));
  EXPECT_EQ(outcome.Value(), nullptr);
  EXPECT_EQ(c.StatusText(), "Paused: Mock dimmer was changed elsewhere");
  EXPECT_EQ(c.Activity(), LightingActivity::Paused);
  EXPECT_EQ(c.ActivityReason(), LightingActivityReason::ChangedElsewhere);
  // Exactly one line is expected, so neither the controller's own write above nor a repeated
  // report of the user's change may add another.
  const auto lines = Matching(log_.Messages(), "[lighting] Interrupted by ");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(
      lines[0].starts_with("[lighting] Interrupted by Mock dimmer (recorded control "
                           "action). Expected LightControlState { IsOn = "))
      << lines[0];
  EXPECT_NE(lines[0].find(". Observed LightControlState { IsOn = True, Brightness = 77, "),
            std::string::npos)
      << lines[0];
  EXPECT_TRUE(lines[0].ends_with(" }.")) << lines[0];
  EXPECT_EQ(Matching(log_.Messages(), "[lighting] Paused: ChangedElsewhere").size(), 1u);
  EXPECT_TRUE(dimmer->State().IsOn);
  // The light was at 35 before the measurement, so 77 here shows that the restore left the user's
  // value alone.
  EXPECT_NEAR(dimmer->State().Brightness, 77, 0.5);
}

// Makes two changes to one light in a row and checks which of them is kept and how often they are
// logged.
TEST_F(LightingControllerTest, TwoChangesOfOneLightKeepTheLater) {
  LightingController& c = h_.Controller();
  auto outcome = StartMeasuring();
  ASSERT_TRUE(h_.RunUntil([&] { return progress_ > 1; }, 60s));
  // With run set to false for both changes, the test doesn't wait for the measurement to end
  // between them.
  h_.UserChange("mock-dimmer", {.Power = true, .Brightness = 70}, /*run=*/false);
  h_.UserChange("mock-dimmer", {.Power = true, .Brightness = 20}, /*run=*/false);
  ASSERT_TRUE(h_.RunUntilDone(outcome));
  const auto interventions = c.Interventions();
  // Interventions are kept by light id, so the second change replaces the first instead of adding
  // an entry.
  ASSERT_EQ(interventions.size(), 1u);
  EXPECT_NEAR(interventions.at("mock-dimmer").Brightness, 20, 0.5);
  // The log still has a line for each change, though only the later state is kept.
  EXPECT_EQ(Matching(log_.Messages(), "[lighting] Interrupted by ").size(), 2u);
  EXPECT_NEAR(h_.Light("mock-dimmer")->State().Brightness, 20, 0.5);
  EXPECT_EQ(c.PendingIntervention(), "Mock dimmer");
}

// A vanished light stops the operation for good: the activity goes to idle without a reason, where
// a change made elsewhere would leave it paused.
TEST_F(LightingControllerTest, ALightRemovedMidOperationStopsIt) {
  LightingController& c = h_.Controller();
  auto outcome = StartMeasuring();
  ASSERT_TRUE(h_.RunUntil([&] { return progress_ > 1; }, 60s));
  h_.Remove("mock-dimmer");
  ASSERT_TRUE(h_.RunUntilDone(outcome));
  EXPECT_EQ(outcome.Value(), nullptr);
  EXPECT_EQ(c.StatusText(), "Stopped: Mock dimmer disconnected.");
  EXPECT_EQ(c.Activity(), LightingActivity::Idle);
  EXPECT_EQ(c.ActivityReason(), LightingActivityReason::None);
}

// Each case is refused before any light is written, and the following edit shows that the refusal
// didn't keep the lock.
TEST_F(LightingControllerTest, ApplyRefusalsLeaveLightsAndLockAlone) {
  LightingController& c = h_.Controller();
  testing::FixtureLight dimmer{.Id = "mock-dimmer",
                               .Capabilities = h_.Light("mock-dimmer")->Capabilities(),
                               .DeltaY = {0.1, 0.1, 0.1, 0.1, 0.1}};
  testing::FixtureLight rgbww{.Id = "mock-rgbww",
                              .Capabilities = h_.Light("mock-rgbww")->Capabilities(),
                              .DeltaY = {0.1, 0.1, 0.1, 0.1, 0.1}};
  // Both lights are in the profile with an effect on the face, so the second case is refused
  // because of the exclusions and not for want of measured lights.
  const ProfilePtr profile = testing::FixtureProfileBuilder()
                                 .Ambient({0.05, 0.05, 0.05})
                                 .Light(dimmer)
                                 .Light(rgbww)
                                 .Build();
  struct Case {
    const char* name;
    ProfilePtr profile;
    LightIdSet excluded;
    std::string status;
    LightingActivityReason reason;
  };
  const std::vector<Case> cases = {
      {"without a profile",
       nullptr,
       {},
       "Your lights haven't been measured yet.",
       LightingActivityReason::NeedsMeasurement},
      {"every measured light excluded",
       profile,
       {"mock-dimmer", "mock-rgbww"},
       "No measured lights are available",
       LightingActivityReason::NoLightReachesFace},
  };
  // The cases share one controller and one set of lights, so each must leave the lights as it
  // found them.
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    c.Load(k.profile, std::nullopt);
    c.Excluded() = k.excluded;
    LightingTarget target;
    target.PresetId = "daylight";
    auto applied = h_.Executor().Start(c.ApplyAsync(h_.Sampler(), target, false, {}));
    // Running until idle must be enough for a refusal, which therefore can't depend on a timed
    // wait.
    h_.Executor().RunUntilIdle();
    ASSERT_TRUE(applied.Done());
    EXPECT_FALSE(applied.Value());
    EXPECT_EQ(c.StatusText(), k.status);
    EXPECT_EQ(c.Activity(), LightingActivity::CannotReach);
    EXPECT_EQ(c.ActivityReason(), k.reason);
    EXPECT_FALSE(c.OperationRunning());
    ExpectLightsAsBefore();
    // The lock is free: a page edit goes through at once.
    auto edit = h_.Executor().Start(c.SetLightAsync("mock-dimmer", {.Brightness = 35}, {}));
    h_.Executor().RunUntilIdle();
    ASSERT_TRUE(edit.Done());
    EXPECT_TRUE(edit.Value());
  }
}

// Runs pairs of profile and sample through the camera check and compares the result, the status
// text and the reason for each.
TEST_F(LightingControllerTest, ValidateCamera) {
  LightingController& c = h_.Controller();
  // The built profile is copied so that its source and camera can be set, then wrapped as const
  // again for loading.
  const auto with_camera = [](std::optional<CameraSampleMetadata> camera, FaceSource source) {
    LightingProfile p = *testing::FixtureProfileBuilder().Ambient({0.1, 0.1, 0.1}).Build();
    p.Source = source;
    p.Camera = std::move(camera);
    return std::make_shared<const LightingProfile>(std::move(p));
  };
  // The grey face is the same in each case, so only the camera data can make a difference.
  const auto sample = [](std::optional<CameraSampleMetadata> camera) {
    testing::FaceSampleSpec spec = testing::GreySpec(0.2);
    spec.Camera = std::move(camera);
    return testing::BuildSample(spec);
  };
  const auto cam1 = testing::FixedCamera("camera-1");
  const auto cam2 = testing::FixedCamera("camera-2");
  struct Case {
    const char* name;
    ProfilePtr profile;
    // An optional step run after the profile is loaded, for cases that need an earlier mismatch or
    // invalidation.
    std::function<void()> before;
    std::optional<CameraSampleMetadata> camera;
    bool valid;
    std::string status;
    LightingActivityReason reason;
  };
  const std::vector<Case> cases = {
      {"a simulated profile",
       with_camera(std::nullopt, FaceSource::Simulated),
       {},
       std::nullopt,
       true,
       "",
       LightingActivityReason::None},
      {"the same camera",
       with_camera(cam1, FaceSource::Camera),
       {},
       cam1,
       true,
       "",
       LightingActivityReason::None},
      {"a sample without camera data",
       with_camera(cam1, FaceSource::Camera),
       {},
       std::nullopt,
       false,
       "Couldn't identify this camera.",
       LightingActivityReason::NeedsMeasurement},
      {"a profile without camera data",
       with_camera(std::nullopt, FaceSource::Camera),
       {},
       cam1,
       false,
       "Couldn't identify this camera.",
       LightingActivityReason::NeedsMeasurement},
      {"another camera",
       with_camera(cam1, FaceSource::Camera),
       {},
       cam2,
       false,
       "Camera or video format changed.",
       LightingActivityReason::CameraChanged},
      {"the camera matching again clears the old problem", with_camera(cam1, FaceSource::Camera),
       [&] { c.ValidateCamera(sample(cam2)); }, cam1, true, "", LightingActivityReason::None},
      {"an invalidated camera", with_camera(cam1, FaceSource::Camera),
       [&] { c.InvalidateCamera(); }, cam1, false, "Camera changed.",
       LightingActivityReason::CameraChanged},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // Undoes what an earlier case may have left behind. The optional step has to come after the
    // load and the forgotten sample, so that it acts on this case's own state.
    c.RestoreCamera();
    c.Load(k.profile, std::nullopt);
    c.ForgetSample();
    if (k.before) k.before();
    EXPECT_EQ(c.ValidateCamera(sample(k.camera)), k.valid);
    EXPECT_EQ(c.StatusText(), k.status);
    EXPECT_EQ(c.ActivityReason(), k.reason);
  }
  // Restoring without an invalidation does nothing.
  c.Load(with_camera(cam1, FaceSource::Camera), std::nullopt);
  // Sets a text the camera code wouldn't produce, so any status written by the restore would show
  // up as a difference.
  c.SetStatus("kept", LightingActivity::Idle, LightingActivityReason::None, false);
  c.RestoreCamera();
  EXPECT_EQ(c.StatusText(), "kept");
}

// Separates two effects of setting a status: telling subscribers, and writing a log line for a new
// kind of pause.
TEST_F(LightingControllerTest, StatusLogsOnlyNewPausesAndCannotReach) {
  LightingController& c = h_.Controller();
  int changed = 0;
  auto subscription = c.Changed().Subscribe([&] { ++changed; });
  c.SetStatus("a", LightingActivity::Paused, LightingActivityReason::NoFace, false);
  c.SetStatus("b", LightingActivity::Paused, LightingActivityReason::NoFace, true);
  // Repeats the text, activity and reason and changes only the hold flag. The flag must follow,
  // but subscribers aren't told, hence three notices for four calls.
  c.SetStatus("b", LightingActivity::Paused, LightingActivityReason::NoFace, false);
  EXPECT_FALSE(c.HoldStatus());
  c.SetStatus("c", LightingActivity::Paused, LightingActivityReason::HeadTurned, false);
  EXPECT_EQ(changed, 3);
  // The change of text from a to b adds no line, because activity and reason stayed the same; the
  // new reason does.
  EXPECT_EQ(
      Matching(log_.Messages(), "[lighting] Paused: "),
      (std::vector<std::string>{"[lighting] Paused: NoFace", "[lighting] Paused: HeadTurned"}));
}

// Takes one measured profile through three applies: one that completes, one that is cancelled, and
// one that is interrupted by a change on a light. Each starts from the state the one before it
// left.
TEST_F(LightingControllerTest, ApplyingAfterMeasuringWritesTheLookAndAChangeElsewherePausesIt) {
  LightingController& c = h_.Controller();
  auto measured = StartMeasuring();
  ASSERT_TRUE(h_.RunUntilDone(measured));
  const ProfilePtr profile = measured.Value();
  ASSERT_TRUE(profile);
  LightIdSet ids;
  // The look is built only for the lights the controller controls with this profile.
  for (const auto& light : c.ControlledLights(*profile)) ids.insert(light->Id());
  ASSERT_FALSE(ids.empty());
  const LightingTarget target =
      LightingPresets::Build("daylight", profile, ids, std::nullopt, nullptr);

  auto applied = h_.Executor().Start(c.ApplyAsync(h_.Sampler(), target, false, {}));
  ASSERT_TRUE(h_.RunUntilDone(applied));
  ASSERT_FALSE(applied.Failed());
  EXPECT_TRUE(applied.Value()) << c.StatusText();
  ASSERT_TRUE(c.Target());
  EXPECT_EQ(*c.Target(), target);
  EXPECT_TRUE(c.LastSample());
  EXPECT_TRUE(c.AppliedSolution());
  EXPECT_FALSE(Matching(log_.Messages(), "[lighting] Wrote ").empty());
  EXPECT_TRUE(c.ShowsAppliedOutput());

  // A cancelled apply puts every light back as it was before it.
  std::vector<core::LightControlState> applied_states;
  // Taken after the first apply, because a cancelled second apply must return to that look and not
  // to the state before measuring.
  for (const auto& light : h_.Lights()) applied_states.push_back(light->State());
  LightingTarget brighter = target;
  // Raises the targets by half, so that the second apply has something to write.
  for (auto& region : *brighter.Regions) {
    if (region) region->Y *= 1.5;
  }
  brighter.PresetId.reset();
  const auto not_before = c.NotBefore();
  auto cancelled = h_.Executor().Start(c.ApplyAsync(h_.Sampler(), brighter, false, {}));
  // A moved time limit for samples is the sign that the apply has begun to write. Cancelling
  // earlier could pass without there being anything to put back.
  ASSERT_TRUE(h_.RunUntil([&] { return cancelled.Done() || c.NotBefore() != not_before; }, 1min));
  // If the apply had already finished, the cancel below would test nothing, so the test stops
  // here.
  ASSERT_FALSE(cancelled.Done()) << c.StatusText();
  auto cancel = h_.Executor().Start(c.CancelAsync());
  ASSERT_TRUE(h_.RunUntilDone(cancel, 1min));
  ASSERT_TRUE(cancelled.Done());
  // Cancelling through the controller gives false as the result and not an exception.
  EXPECT_FALSE(cancelled.Value());
  EXPECT_EQ(c.StatusText(), "Applying cancelled");
  const auto lights = h_.Lights();
  for (std::size_t i = 0; i < lights.size(); ++i) {
    SCOPED_TRACE(lights[i]->Id());
    EXPECT_NEAR(lights[i]->State().Brightness, applied_states[i].Brightness, 0.5);
    EXPECT_EQ(lights[i]->State().IsOn, applied_states[i].IsOn);
  }

  // Another look, changed on the light itself while it ramps: a state update, not a user action.
  LightingTarget dim = target;
  // Halves the targets, again so that there are writes to interrupt.
  for (auto& region : *dim.Regions) {
    if (region) region->Y *= 0.5;
  }
  dim.PresetId.reset();
  const auto written_before = c.NotBefore();
  auto second = h_.Executor().Start(c.ApplyAsync(h_.Sampler(), dim, false, {}));
  ASSERT_TRUE(h_.RunUntil([&] { return second.Done() || c.NotBefore() != written_before; }, 1min));
  ASSERT_FALSE(second.Done()) << c.StatusText();
  {
    // One report from the light: the change keeps the power the look has given it.
    const bool on = h_.Light("mock-dimmer")->State().IsOn;
    h_.Set("mock-dimmer", {.Power = on, .Brightness = 5});
    ASSERT_TRUE(h_.RunUntilDone(second));
    EXPECT_FALSE(second.Value());
    EXPECT_EQ(c.StatusText(), "Paused: Mock dimmer was changed elsewhere");
    const auto lines =
        Matching(log_.Messages(), "[lighting] Interrupted by Mock dimmer (state update)");
    // The prefix names the cause as a state update, which tells this change apart from the
    // recorded control action in the measuring test.
    EXPECT_EQ(lines.size(), 1u);
    // The user's state wins over the state from before the apply.
    EXPECT_NEAR(h_.Light("mock-dimmer")->State().Brightness, 5, 0.5);
  }
}

// Repeats the change during a measurement, but with the user action running on a thread that has
// its own event loop.
TEST_F(LightingControllerTest, AChangeReportedOnAnotherThreadPausesTheOperation) {
  LightingController& c = h_.Controller();
  auto outcome = StartMeasuring();
  ASSERT_TRUE(h_.RunUntil([&] { return progress_ > 1; }, 60s));
  const auto dimmer = h_.Light("mock-dimmer");
  // The light is captured by value, so the thread holds its own pointer to it.
  std::thread other([dimmer] {
    boost::asio::io_context io;
    core::Spawn(
        io.get_executor(),
        core::LightUserActions::ApplyAsync(dimmer, {.Power = true, .Brightness = 66}, false, {}),
        [](std::exception_ptr, auto...) {});
    // Returns when the spawned action has no work left, so the thread ends by itself.
    io.run();
  });
  // Joining first means the change is complete before the measurement goes on, and the two threads
  // don't run test code side by side.
  other.join();
  ASSERT_TRUE(h_.RunUntilDone(outcome));
  EXPECT_EQ(c.StatusText(), "Paused: Mock dimmer was changed elsewhere");
  // One change made on the other thread must be logged once, not once for each way it could be
  // noticed.
  EXPECT_EQ(Matching(log_.Messages(), "[lighting] Interrupted by ").size(), 1u);
  EXPECT_NEAR(dimmer->State().Brightness, 66, 0.5);
}

}  // namespace
}  // namespace lumora::looks
