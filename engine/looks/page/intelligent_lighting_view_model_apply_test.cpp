// The page's operations over mock lights and the simulated face on virtual time: measuring with
// its progress and outcome, applying and activating looks, stopping and cancelling, and the page
// edits of a region's colour and of one light.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <mutex>
#include <set>

#include "engine/core/model/light_controller.h"
#include "engine/core/model/light_manager.h"
#include "engine/core/model/mock_lights.h"
#include "engine/looks/lighting_presets.h"
#include "engine/looks/page/intelligent_lighting_text.h"
#include "engine/looks/page/intelligent_lighting_view_model.h"
#include "engine/util/hue_colour.h"
#include "testing/held_write_controller.h"
#include "testing/in_memory_settings.h"
#include "testing/looks/fixture_profile.h"
#include "testing/looks/page_fixture.h"
#include "testing/test_executor.h"
#include "testing/virtual_clock.h"

namespace lumora::looks {
namespace {

using namespace std::chrono_literals;
using testing::FixtureLight;
using testing::FixtureProfileBuilder;

// A light is left out by storing false under this prefix followed by its id, so this key switches
// off the light "mock-dimmer".
const std::string kUseDimmer = std::string(PageRules::kUseLightKeyPrefix) + "mock-dimmer";

// Each test adds its lights and settings first, then calls Make, and from then on works through
// vm_. Long operations are begun with executor_.Start and driven by RunUntil, whose limits are
// virtual time, so 30min costs no real waiting.
class PageApplyTest : public testing::PageFixture {
 protected:
  // Stored before Make builds the page, so the page comes up reading the simulated face and no
  // camera is involved.
  PageApplyTest() { settings_->Set(PageRules::kSourceKey, "Simulated"); }
  IntelligentLightingViewModel& Make() { return MakePage(nullptr, /*allow_simulation=*/true); }

  // Writes straight to the light's controller and not through the page, so the page sees a change
  // made elsewhere and counts no edit of its own. It needs vm_, so Make has to come first. A
  // failed ASSERT here returns only from this helper; the test itself goes on.
  void Switch(const std::string& id, core::LightIntent intent) {
    auto light = vm_->Controller().Resolve(id);
    ASSERT_NE(light, nullptr) << id;
    executor_.Run(light->ApplyAsync(std::move(intent), {}));
  }

  // The dimmer, the RGBWW light and the mixer behind the face, all on; the dimmer left out.
  void MeasureRoom(bool from_flyout = false) {
    // The three lights cover three outcomes: the dimmer is excluded by its setting, the RGBWW
    // light is measured and contributes, and the mixer is measured but found not to reach the
    // face.
    AddMocks({"mock-dimmer", "mock-rgbww", "mock-mixer"});
    settings_->Set(kUseDimmer, false);
    auto& vm = Make();
    Switch("mock-dimmer", {.Power = true, .Brightness = 40});
    Switch("mock-rgbww", {.Power = true, .Brightness = 60, .Mode = "white", .TemperatureK = 4000});
    Switch("mock-mixer", {.Power = true, .Brightness = 50});
    // The flyout has to be up before measuring starts, because the default look is offered only
    // for a measurement that the flyout showed.
    if (from_flyout) Present(true);
    // Started and then polled, not simply run: the measurement waits on the virtual clock, which
    // RunUntil moves forward. The checks after it ensure that a test using this helper begins with
    // a usable profile.
    auto measured = executor_.Start(vm.MeasureAsync());
    ASSERT_TRUE(RunUntil([&] { return measured.Done(); }, 30min));
    ASSERT_FALSE(measured.Failed());
    ASSERT_NE(vm.Controller().Profile(), nullptr) << vm.Status();
    ASSERT_FALSE(vm.NeedsMeasurement());
  }

  // Waits for the whole presentation change, not just the flag. SetFlyoutPresentedAsync sets the
  // flag at once but finishes releasing and preview work later.
  void Present(bool presented) {
    auto shown = executor_.Start(vm_->SetFlyoutPresentedAsync(presented));
    ASSERT_TRUE(RunUntil([&] { return shown.Done(); }, 10s));
    ASSERT_FALSE(shown.Failed());
  }

  // The RGBWW light answered by a controller whose writes can be held, with a stored profile.
  std::shared_ptr<testing::HeldWriteController> HeldRgbww() {
    // The mock is added so that the light is in the list, while the controller made below is the
    // one that answers for it. Call this before Make, as the tests here do.
    AddMocks({"mock-rgbww"});
    core::LightControlState state;
    state.IsOn = true;
    state.Brightness = 50;
    state.Availability = core::LightAvailability::Ready;
    auto light = std::make_shared<testing::HeldWriteController>(
        "mock-rgbww", FixtureProfileBuilder::WhiteAndColour(), state, "RGBWW");
    // Registered under the same id as the mock, so the page's writes land in this object and can
    // be read back from Writes().
    held_["mock-rgbww"] = light;
    // A stored profile for this one light lets the page start as already measured, so these tests
    // need no measuring run.
    settings_->Set(PageRules::kProfileKey, OneLightProfile(FaceSource::Simulated, "mock-rgbww",
                                                           FixtureProfileBuilder::WhiteAndColour())
                                               ->ToJson());
    return light;
  }
};

// Follows one measurement through three stages: the plan before it, the notifications while it
// runs, and the cleared progress and stored results after it.
TEST_F(PageApplyTest, MeasuringShowsItsProgressAndLeavesOutTheLightThatDoesNotReachTheFace) {
  AddMocks({"mock-dimmer", "mock-rgbww", "mock-mixer"});
  settings_->Set(kUseDimmer, false);
  auto& vm = Make();
  Switch("mock-rgbww", {.Power = true, .Brightness = 60, .Mode = "white", .TemperatureK = 4000});
  Switch("mock-mixer", {.Power = true, .Brightness = 50});
  const auto plan = vm.MeasurementPlanText();
  // Two of three lights are planned, because the dimmer's setting excludes it while it still
  // counts in the total.
  EXPECT_EQ(plan, IntelligentLightingText::MeasurementPlan(
                      2, 3, IntelligentLightingText::RoundSeconds(vm.MeasurementEstimate())));
  // Kept from before the start, to compare with the time left at the start and again near the end.
  const std::string full_time = IntelligentLightingText::SecondsLeft(
      IntelligentLightingText::RoundSeconds(vm.MeasurementEstimate()));

  struct Seen {
    std::string Text;
    double Fraction;
    std::string Left;
  };
  // Values are copied inside the notification, because the page clears its progress when the
  // measurement ends and nothing would be left to read afterwards.
  std::vector<Seen> seen;
  std::set<std::string> measuring_ids;
  auto sub = vm.PropertyChanged().Subscribe([&](const std::string& name) {
    if (name == "ProgressFraction" && vm.IsMeasuring())
      seen.push_back({vm.ProgressText(), vm.ProgressFraction(), vm.MeasurementRemainingText()});
    // The light is tested before it is dereferenced, since it is empty again once the measurement
    // is over. A set is used because the same light may be announced more than once.
    if (name == "MeasuringLight" && vm.MeasuringLight())
      measuring_ids.insert(vm.MeasuringLight()->Id);
  });
  auto measured = executor_.Start(vm.MeasureAsync());
  // Lets the ready work run so that the measurement has begun, while the remaining time still
  // equals the full estimate.
  executor_.RunUntilIdle();
  ASSERT_TRUE(vm.IsMeasuring());
  EXPECT_TRUE(vm.IsBusy());
  EXPECT_EQ(vm.MeasurementRemainingText(), full_time);
  std::vector<std::string> offered;
  for (const auto& light : vm.MeasuringLights()) offered.push_back(light->Id());
  // Compared as a vector, so the order counts too: the lights are offered in the order they were
  // added, without the dimmer.
  EXPECT_EQ(offered, (std::vector<std::string>{"mock-rgbww", "mock-mixer"}));
  ASSERT_TRUE(RunUntil([&] { return measured.Done(); }, 30min));
  ASSERT_FALSE(measured.Failed());

  // With fewer than two entries the loop below would compare nothing and pass without proving
  // anything.
  ASSERT_GE(seen.size(), 2u);
  // Starts at 1 because each entry is compared with the one before it. Equal fractions are
  // allowed; only a step backwards fails.
  for (std::size_t i = 1; i < seen.size(); ++i) {
    EXPECT_GE(seen[i].Fraction, seen[i - 1].Fraction);
    EXPECT_FALSE(seen[i].Text.empty());
  }
  EXPECT_GT(seen.back().Fraction, 0.5);
  EXPECT_NE(seen.back().Left, full_time) << "the time left shrinks with the fraction";
  EXPECT_EQ(measuring_ids, (std::set<std::string>{"mock-rgbww", "mock-mixer"}));

  EXPECT_FALSE(vm.IsMeasuring());
  EXPECT_FALSE(vm.OperationRunning());
  EXPECT_FALSE(vm.MeasuringLight());
  EXPECT_EQ(vm.MeasurementRemainingText(), "");
  EXPECT_TRUE(vm.MeasuringLights().empty());
  EXPECT_FALSE(vm.MeasuredSoFar());
  EXPECT_EQ(vm.SuccessfulMeasurements(), 1);
  const auto profile = vm.Controller().Profile();
  ASSERT_NE(profile, nullptr) << vm.Status();
  // The dimmer was never measured, so it has no entry at all. The mixer was measured, so it does
  // have one, marked as not contributing.
  EXPECT_EQ(profile->Find("mock-dimmer"), nullptr);
  const auto mixer = profile->Find("mock-mixer");
  ASSERT_NE(mixer, nullptr);
  EXPECT_EQ(mixer->Contribution, LightContribution::Noncontributing);
  EXPECT_EQ(vm.MeasurementSummary(),
            IntelligentLightingText::MeasurementSummary(1, std::vector<std::string>{"Mock mixer"}));
  // The fallback passed to Get is true, so false can only come from a stored value. The
  // measurement itself has switched the mixer off for later use.
  EXPECT_FALSE(settings_->Get(std::string(PageRules::kUseLightKeyPrefix) + "mock-mixer", true));
  EXPECT_TRUE(vm.Controller().Excluded().contains("mock-mixer"));
  // Again true is the fallback, so this proves that the measurement stored false and did not
  // merely leave the key unset.
  EXPECT_FALSE(settings_->Get(PageRules::kCameraChangedKey, true));
  EXPECT_FALSE(vm.DefaultLookOffered()) << "no flyout showed the measurement";
  // Comparing the times shows that the stored profile and the one in the controller come from the
  // same measurement.
  EXPECT_EQ(LightingProfile::FromJson(settings_->Get(PageRules::kProfileKey, ""))->MeasuredAt,
            profile->MeasuredAt);
}

// Runs a second measurement over a finished first one and stops it part way, so there is an old
// profile to keep.
TEST_F(PageApplyTest, AStoppedMeasurementKeepsTheOldProfileAndClearsItsProgress) {
  MeasureRoom();
  auto& vm = *vm_;
  // The pointer is kept, not a copy, so the later comparison proves that the very same profile
  // object is still in place.
  const ProfilePtr before = vm.Controller().Profile();
  auto measured = executor_.Start(vm.MeasureCommand().Execute());
  // The rows show what the running measurement has found so far, not the old profile.
  ASSERT_TRUE(RunUntil([&] { return vm.MeasuredSoFar() && !vm.MeasuredSoFar()->empty(); }, 10min));
  ASSERT_FALSE(measured.Done());
  // Only one light has a result at this moment. The rows must agree with it: a row counts as
  // measured exactly when its id is this one, even though the old profile knows more lights.
  const auto found = vm.MeasuredSoFar()->front()->LightId;
  for (const auto& row : vm.LightRows())
    EXPECT_EQ(row->IsMeasured(), row->Id() == found) << row->Id();

  auto stopped = executor_.Start(vm.StopOperationsAsync());
  // Both tasks are awaited. The stop has to return, and the measurement it interrupts has to end
  // as well, without reporting its cancellation as a failure.
  ASSERT_TRUE(RunUntil([&] { return stopped.Done() && measured.Done(); }, 2min));
  EXPECT_FALSE(measured.Failed());
  EXPECT_EQ(vm.Controller().Profile(), before);
  EXPECT_EQ(vm.ProgressText(), "");
  EXPECT_EQ(vm.ProgressFraction(), 0);
  EXPECT_FALSE(vm.IsMeasuring());
  EXPECT_FALSE(vm.MeasuredSoFar());
  // The count stays at the 1 that MeasureRoom produced, because a stopped run isn't a successful
  // one.
  EXPECT_EQ(vm.SuccessfulMeasurements(), 1);
  // The mixer's row is measured again through the old profile, now that the partial results are
  // gone.
  EXPECT_TRUE(Row("mock-mixer") && Row("mock-mixer")->IsMeasured());
}

TEST_F(PageApplyTest, AMeasurementFromTheFlyoutOffersTheDefaultLookAndKeepsItsSummary) {
  MeasureRoom(/*from_flyout=*/true);
  auto& vm = *vm_;
  ASSERT_TRUE(vm.DefaultLookOffered());
  // The expected default is worked out from the cards themselves, so the test holds for whichever
  // looks these lights can produce.
  std::optional<std::string> first_available;
  for (const auto& card : vm.PresetCards())
    if (card.IsAvailable && !first_available) first_available = card.Id;
  ASSERT_TRUE(first_available);
  EXPECT_EQ(vm.DefaultPresetId(), first_available);
  EXPECT_TRUE(vm.CanApplyDefaultPreset());
  // Taken before the look is applied, because applying is the step that might clear it.
  const std::string summary = vm.MeasurementSummary();
  ASSERT_FALSE(summary.empty());

  auto applied = executor_.Start(vm.ActivateDefaultPresetAsync({}));
  ASSERT_TRUE(RunUntil([&] { return applied.Done(); }, 10min));
  ASSERT_FALSE(applied.Failed());
  EXPECT_TRUE(vm.HasAppliedLook()) << vm.Status();
  EXPECT_EQ(vm.SelectedPresetId(), *first_available);
  EXPECT_EQ(vm.MeasurementSummary(), summary) << "the default look keeps the summary";
  // The offer is good for one use: once the default look is applied, both the offer and its id are
  // gone.
  EXPECT_FALSE(vm.DefaultLookOffered());
  EXPECT_EQ(vm.DefaultPresetId(), std::nullopt);
}

// The measurement itself must still finish and store a profile; only the offer depends on the
// flyout staying open.
TEST_F(PageApplyTest, HidingTheFlyoutBeforeTheMeasurementEndsOffersNoDefaultLook) {
  AddMocks({"mock-rgbww", "mock-mixer"});
  auto& vm = Make();
  Switch("mock-rgbww", {.Power = true, .Brightness = 60, .Mode = "white", .TemperatureK = 4000});
  Present(true);
  auto measured = executor_.Start(vm.MeasureAsync());
  // Waiting for some progress makes sure that the flyout is hidden in the middle of the run, not
  // before it begins.
  ASSERT_TRUE(RunUntil([&] { return vm.ProgressFraction() > 0; }, 10min));
  ASSERT_FALSE(measured.Done());
  // Hiding cancels the flyout's own token, but this measurement was started without it and
  // therefore runs on to its end.
  Present(false);
  ASSERT_TRUE(RunUntil([&] { return measured.Done(); }, 30min));
  ASSERT_NE(vm.Controller().Profile(), nullptr) << vm.Status();
  EXPECT_FALSE(vm.MeasurementSummary().empty());
  EXPECT_FALSE(vm.DefaultLookOffered());
  EXPECT_FALSE(vm.CanApplyDefaultPreset());
}

// Leaving out every light must not look like having no lights: the plan still counts two, with
// none to measure and no time needed.
TEST_F(PageApplyTest, WithEveryLightLeftOutTheUserIsAskedToChooseLights) {
  AddMocks({"mock-dimmer", "mock-rgbww"});
  auto& vm = Make();
  EXPECT_FALSE(vm.ShouldChooseMeasurementLights());
  executor_.Run(vm.SetLightsIncludedAsync({"mock-dimmer", "mock-rgbww"}, false, false));
  EXPECT_TRUE(vm.MeasurableLights().empty());
  EXPECT_TRUE(vm.ShouldChooseMeasurementLights());
  EXPECT_EQ(vm.MeasurementPlanText(), IntelligentLightingText::MeasurementPlan(0, 2, 0));
}

// Tapping the look that is being applied means stop, but a quick double tap must not cancel what
// it has just started. The test taps once inside the half second and once after it.
TEST_F(PageApplyTest, ActivatingTheLookBeingAppliedAgainStopsItOnlyAfterHalfASecond) {
  MeasureRoom();
  auto& vm = *vm_;
  auto first = executor_.Start(vm.ActivatePresetAsync("daylight", std::nullopt, {}, false));
  // Waits until the controller is really at work, so that the later taps meet a running apply and
  // not one still being prepared.
  ASSERT_TRUE(RunUntil([&] { return vm.Controller().OperationRunning(); }, 10s));
  ASSERT_TRUE(vm.IsApplyingLook());
  // An ignored tap has to leave this number alone, which shows that it did not become a new
  // activation.
  const auto generation = vm.ActivationGeneration();

  // 200ms is inside the half second, so the tap below has to return at once and change nothing.
  executor_.AdvanceAndRun(*clock_, 200ms);
  auto early = executor_.Start(vm.ActivatePresetAsync("daylight", std::nullopt, {}, false));
  executor_.RunUntilIdle();
  EXPECT_TRUE(early.Done());
  EXPECT_TRUE(vm.IsApplyingLook()) << "a second tap within half a second is ignored";
  EXPECT_EQ(vm.ActivationGeneration(), generation);

  // With the earlier 200ms this makes at least 600ms since the first tap, which is past the half
  // second.
  executor_.AdvanceAndRun(*clock_, 400ms);
  // If the first apply had already finished, the next tap would start the look afresh and the test
  // would no longer be about stopping.
  ASSERT_FALSE(first.Done()) << vm.Status();
  auto later = executor_.Start(vm.ActivatePresetAsync("daylight", std::nullopt, {}, false));
  ASSERT_TRUE(RunUntil([&] { return later.Done(); }, 2min));
  EXPECT_TRUE(first.Done());
  EXPECT_FALSE(vm.IsApplyingLook());
  EXPECT_FALSE(vm.HasAppliedLook());
  EXPECT_FALSE(vm.IsBusy());
  // One more second gives a wrongly queued apply the chance to start before the check.
  executor_.AdvanceAndRun(*clock_, 1s);
  EXPECT_FALSE(vm.Controller().OperationRunning()) << "no new apply starts";
}

// Unlike a second tap on the same look, choosing a different one takes effect immediately, with no
// half second to wait.
TEST_F(PageApplyTest, ActivatingAnotherLookStopsTheFirstAndAppliesTheSecond) {
  MeasureRoom();
  auto& vm = *vm_;
  auto first = executor_.Start(vm.ActivatePresetAsync("daylight", std::nullopt, {}, false));
  ASSERT_TRUE(RunUntil([&] { return vm.Controller().OperationRunning(); }, 10s));
  // Started while the first apply is still in progress, so it has to stop that one before it can
  // do its own work.
  auto second = executor_.Start(vm.ActivatePresetAsync("softbox", std::nullopt, {}, false));
  ASSERT_TRUE(RunUntil([&] { return second.Done(); }, 10min));
  // Only the second task was waited for, so this shows that the first had ended by the time the
  // second was done.
  EXPECT_TRUE(first.Done());
  ASSERT_FALSE(second.Failed());
  EXPECT_EQ(vm.SelectedPresetId(), "softbox");
  EXPECT_TRUE(vm.HasAppliedLook()) << vm.Status();
  ASSERT_TRUE(vm.AppliedTarget());
  EXPECT_EQ(vm.AppliedTarget()->PresetId, "softbox");
  EXPECT_EQ(vm.AppliedLookPresetId(), "softbox");
  // The stored target is checked too, so that what is kept in the settings is the second look and
  // not the interrupted one.
  EXPECT_EQ(LightingTarget::FromJson(settings_->Get(PageRules::kTargetKey, ""))->PresetId,
            "softbox");
}

TEST_F(PageApplyTest, AnEditAfterAnApplyMakesTheLookEditedUntilTheNextApply) {
  MeasureRoom();
  auto& vm = *vm_;
  auto applied = executor_.Start(vm.ApplyOnceCommand().Execute());
  ASSERT_TRUE(RunUntil([&] { return applied.Done(); }, 10min));
  ASSERT_TRUE(vm.HasAppliedLook()) << vm.Status();
  EXPECT_EQ(vm.AppliedLookPresetId(), "daylight");
  EXPECT_EQ(vm.SelectedPresetName(), "Daylight");
  EXPECT_EQ(vm.LineState().State, IntelligentLightingState::Applied);

  // The sliders belong to the selected region, so a region has to be selected before there is a
  // row to move.
  vm.SelectRegion(FaceRegion::Forehead);
  ASSERT_EQ(vm.SelectedRegion(), FaceRegion::Forehead);
  ASSERT_FALSE(vm.Sliders().empty());
  const auto row = vm.Sliders()[0];
  // Picks a value that is sure to differ from the present one: a light at 60 goes to 20 and a
  // light at 40 goes to 80. Setting the same brightness might count as no edit.
  row->SetBrightness(row->Brightness() > 50 ? 20 : 80);
  // The setter only queues the write. The edit is complete when the queue is empty again.
  ASSERT_TRUE(RunUntil([&] { return vm.QueuedEdits() == 0; }, 1min));
  EXPECT_TRUE(vm.LightsEdited());
  EXPECT_TRUE(vm.IsPresetEdited());
  EXPECT_EQ(vm.SelectedPresetName(), "Daylight \u00b7 Edited");
  // An edited look keeps its name with a suffix, but no preset counts as the applied one any more,
  // so no card may be shown as active.
  EXPECT_EQ(vm.AppliedLookPresetId(), std::nullopt);
  EXPECT_TRUE(vm.CanReopenOnLooks());

  auto again = executor_.Start(vm.ApplyOnceCommand().Execute());
  // Runs only the work that is ready, so the next check sees the state just after the apply has
  // begun and not after it has finished.
  executor_.RunUntilIdle();
  EXPECT_FALSE(vm.LightsEdited()) << "an apply clears the edit as it starts";
  ASSERT_TRUE(RunUntil([&] { return again.Done(); }, 10min));
  EXPECT_EQ(vm.AppliedLookPresetId(), "daylight");
}

// A stop has to end the apply quietly: the task completes without failure and no look is left
// marked as applied.
TEST_F(PageApplyTest, StoppingOperationsEndsTheApplyWithoutAnAppliedLook) {
  MeasureRoom();
  auto& vm = *vm_;
  auto applied = executor_.Start(vm.ApplySelectedAsync(false));
  ASSERT_TRUE(RunUntil([&] { return vm.Controller().OperationRunning(); }, 10s));
  // Read after the apply has begun, so the step of exactly one that follows belongs to the stop.
  const auto generation = vm.OperationGeneration();
  auto stopped = executor_.Start(vm.StopOperationsAsync());
  ASSERT_TRUE(RunUntil([&] { return stopped.Done(); }, 2min));
  EXPECT_TRUE(applied.Done());
  EXPECT_FALSE(applied.Failed());
  EXPECT_EQ(vm.OperationGeneration(), generation + 1);
  EXPECT_FALSE(vm.IsApplyingLook());
  EXPECT_FALSE(vm.HasAppliedLook());
  EXPECT_FALSE(vm.IsBusy());
  // The summary left by MeasureRoom is gone as well, unlike after the default look, which keeps
  // it.
  EXPECT_EQ(vm.MeasurementSummary(), "");
  EXPECT_EQ(vm.LineState().State, IntelligentLightingState::Off);
}

TEST_F(PageApplyTest, CancellingRaisesTheActivationGenerationAndStopsTheApply) {
  MeasureRoom();
  auto& vm = *vm_;
  auto applied = executor_.Start(vm.ActivatePresetAsync("daylight", std::nullopt, {}, false));
  ASSERT_TRUE(RunUntil([&] { return vm.Controller().OperationRunning(); }, 10s));
  // This is the activation count, not the operation count used in the test before. Cancelling has
  // to raise it so that an activation still in progress can tell that it is out of date.
  const auto activation = vm.ActivationGeneration();
  auto cancelled = executor_.Start(vm.CancelAsync());
  ASSERT_TRUE(RunUntil([&] { return cancelled.Done(); }, 2min));
  EXPECT_TRUE(applied.Done());
  EXPECT_EQ(vm.ActivationGeneration(), activation + 1);
  EXPECT_FALSE(vm.HasAppliedLook());
  EXPECT_FALSE(vm.IsApplyingLook());
}

// Dispose doesn't wait for the running apply, so the test first checks the flag and then lets time
// run until the apply has ended.
TEST_F(PageApplyTest, DisposingWhileALookIsAppliedReleasesEverythingInTheBackground) {
  MeasureRoom();
  auto& vm = *vm_;
  auto applied = executor_.Start(vm.ApplySelectedAsync(false));
  ASSERT_TRUE(RunUntil([&] { return vm.Controller().OperationRunning(); }, 10s));
  // Only closes the page; the object stays alive in vm_, so its state can still be read below.
  vm.Dispose();
  EXPECT_TRUE(vm.IsDisposed());
  ASSERT_TRUE(RunUntil([&] { return applied.Done(); }, 2min));
  EXPECT_FALSE(applied.Failed());
  EXPECT_FALSE(vm.Controller().OperationRunning());
  EXPECT_FALSE(vm.HasAppliedLook());
  // Every operation returns at its first check now.
  auto late = executor_.Start(vm.ActivatePresetAsync("softbox", std::nullopt, {}, false));
  executor_.RunUntilIdle();
  EXPECT_TRUE(late.Done());
  // The late activation returned before it selected anything, so the id is still the one from
  // before Dispose.
  EXPECT_EQ(vm.SelectedPresetId(), "daylight");
}

// Walks one hold through its states: started, paused by an outside change, resumed and stopped.
TEST_F(PageApplyTest, TheHoldStartsStopsAndAPauseForAChangeElsewhereResumes) {
  MeasureRoom();
  auto& vm = *vm_;
  ASSERT_TRUE(vm.CanStartContinuous());
  auto started = executor_.Start(vm.StartContinuousCommand().Execute());
  ASSERT_TRUE(RunUntil([&] { return started.Done(); }, 10min));
  ASSERT_FALSE(started.Failed());
  ASSERT_TRUE(vm.IsContinuousRunning()) << vm.Status();
  EXPECT_TRUE(vm.CanStopContinuous());
  EXPECT_FALSE(vm.CanStartContinuous());
  EXPECT_FALSE(vm.CanChangeCameraSettings());
  // Read first so that the setter can be given the opposite value, which must be refused while the
  // hold runs.
  const bool hold_camera = vm.HoldCameraSettings();
  vm.SetHoldCameraSettings(!hold_camera);
  EXPECT_EQ(vm.HoldCameraSettings(), hold_camera) << "kept while the hold runs";
  EXPECT_EQ(vm.AppliedLookPresetId(), "daylight");
  ASSERT_TRUE(vm.AppliedTarget());
  // The running target must also be stored, with the page's intensity.
  const auto stored = LightingTarget::FromJson(settings_->Get(PageRules::kTargetKey, ""));
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->PresetId, "daylight");
  EXPECT_EQ(stored->IntensityPercent, vm.Intensity());

  // A change made on the light itself pauses the hold until the user asks to return.
  const bool on = vm.Controller().Resolve("mock-rgbww")->State().IsOn;
  // Power stays as it was, so the brightness of 5 is what the hold notices. Switch bypasses the
  // page, which makes this an outside change.
  Switch("mock-rgbww", {.Power = on, .Brightness = 5});
  ASSERT_TRUE(RunUntil([&] { return vm.IsContinuousPaused(); }, 1min)) << vm.Status();
  EXPECT_EQ(vm.AppliedLookPresetId(), std::nullopt) << "a named intervention is not the look";
  // Nothing is awaited from this command, so the test watches the paused flag instead.
  vm.ResumeCommand().Execute();
  ASSERT_TRUE(RunUntil([&] { return !vm.IsContinuousPaused(); }, 2min)) << vm.Status();

  auto stopped = executor_.Start(vm.StopKeepActiveCommand().Execute());
  ASSERT_TRUE(RunUntil([&] { return stopped.Done(); }, 2min));
  EXPECT_FALSE(vm.CanStopContinuous());
  // Stopping clears the ability to stop at once, but the running flag is read again only on a
  // refresh.
  vm.Refresh();
  EXPECT_FALSE(vm.IsContinuousRunning()) << "a refresh sees the hold gone";
  EXPECT_TRUE(vm.CanStartContinuous());
}

// One apply and a hold can't both steer the lights, so applying once has to end the hold first.
TEST_F(PageApplyTest, ApplyingOnceEndsARunningHold) {
  MeasureRoom();
  auto& vm = *vm_;
  auto started = executor_.Start(vm.StartContinuousAsync());
  ASSERT_TRUE(RunUntil([&] { return started.Done(); }, 10min));
  ASSERT_TRUE(vm.IsContinuousRunning()) << vm.Status();
  auto applied = executor_.Start(vm.ApplySelectedAsync(false));
  ASSERT_TRUE(RunUntil([&] { return applied.Done(); }, 10min));
  EXPECT_FALSE(vm.IsContinuousRunning());
  EXPECT_FALSE(vm.CanStopContinuous());
  EXPECT_TRUE(vm.HasAppliedLook()) << vm.Status();
}

TEST_F(PageApplyTest, ACapturedCustomLookIsAdoptedWholeAndALookAfterItTakesThePresetIntensity) {
  HeldRgbww();
  // A value other than 100 lets the test tell the intensity kept for presets from the one that the
  // custom look brings along.
  settings_->Set(PageRules::kPresetIntensityKey, 65.0);
  auto& vm = Make();
  ASSERT_FALSE(vm.NeedsMeasurement());
  EXPECT_EQ(vm.Intensity(), 65);
  LightingTarget custom;
  custom.PresetId = "custom";
  custom.IntensityPercent = 100;
  // Builds one region target for each of the kRegionCount regions, all with the same Y.
  custom.Regions.emplace(kRegionCount, RegionTarget{.Y = 0.3});
  vm.Controller().Load(vm.Controller().Profile(), custom);
  // Load only hands the target over. The status change that follows is what the page reacts to
  // when it adopts the look.
  vm.Controller().SetStatus("Captured", LightingActivity::Idle, LightingActivityReason::None,
                            false);
  executor_.RunUntilIdle();
  EXPECT_EQ(vm.SelectedPresetId(), "custom");
  EXPECT_EQ(vm.SelectedTarget(), custom);
  EXPECT_EQ(vm.Intensity(), 100);
  // The fallback of -1 can't be mistaken for a real intensity, so 100 must have been stored.
  EXPECT_EQ(settings_->Get(PageRules::kIntensityKey, -1.0), 100);
  EXPECT_EQ(vm.SelectedPresetName(), "Custom");
  EXPECT_FALSE(vm.IsPresetEdited());

  // Counts how often the cards are announced from here on, leaving out the announcements made
  // while the custom look was adopted.
  int cards = 0;
  auto sub = vm.PropertyChanged().Subscribe([&](const std::string& name) {
    if (name == "PresetCards") ++cards;
  });
  const auto& command = vm.SelectPresetCommand();
  EXPECT_EQ(&command, &vm.SelectPresetCommand()) << "made once and kept";
  // Going from the custom look to a preset brings back the stored 65 and drops the custom look's
  // 100.
  command.Execute("softbox");
  EXPECT_EQ(vm.SelectedPresetId(), "softbox");
  EXPECT_EQ(vm.Intensity(), 65);
  EXPECT_EQ(vm.SelectedPresetName(), LightingPresets::NameOf("softbox"));
  EXPECT_EQ(cards, 0) << "no card changes until the look is applied";
  EXPECT_EQ(settings_->Get(PageRules::kIntensityKey, -1.0), 65);
}

// A look can count as edited for two separate reasons: the user changed a light, or its gains
// differ from the preset's. Here only the second applies.
TEST_F(PageApplyTest, ALookWhoseGainsTheControllerChangedCountsAsEdited) {
  HeldRgbww();
  auto& vm = Make();
  vm.SelectPresetCommand().Execute("daylight");
  ASSERT_TRUE(vm.SelectedTarget());
  EXPECT_FALSE(vm.IsPresetEdited());
  const ProfilePtr profile = vm.Controller().Profile();
  LightingTarget held =
      LightingTarget::WithIntensity(*vm.SelectedTarget(), *profile, vm.Intensity());
  // The second gain of 0.8 is what sets this target apart from the plain preset.
  held.Gains = std::vector<double>{1.0, 0.8};
  vm.Controller().Load(profile, held);
  // As with a captured look, the page takes over the controller's target when the status changes.
  vm.Controller().SetStatus("Applied", LightingActivity::Idle, LightingActivityReason::None, false);
  executor_.RunUntilIdle();
  ASSERT_TRUE(vm.SelectedTarget());
  EXPECT_EQ(vm.SelectedTarget()->Gains, held.Gains);
  // No light was touched by hand, so the edited mark below can only come from the gains.
  EXPECT_FALSE(vm.LightsEdited());
  EXPECT_TRUE(vm.IsPresetEdited());
  EXPECT_EQ(vm.SelectedPresetName(), "Daylight \u00b7 Edited");
}

TEST_F(PageApplyTest, AColourEditOnALightWithoutSaturationUsesFullSaturation) {
  const auto light = HeldRgbww();
  auto& vm = Make();
  // Asks for hue 120 at saturation 40. This light has a hue control but none for saturation, so
  // the write has to carry the colour for 120 at 100.
  executor_.Run(vm.SetRegionColourAsync(FaceRegion::Forehead, {}, 120, 40));
  ASSERT_EQ(light->Writes().size(), 1u);
  const core::LightIntent intent = light->Writes()[0];
  const auto hue = LightingMeasurer::ToneWith(light->Capabilities(), core::ToneControl::Hue);
  ASSERT_TRUE(hue);
  EXPECT_EQ(intent.Mode, hue->Id);
  EXPECT_EQ(intent.Colour, util::HueColour::ToColour(120, 100));
  EXPECT_TRUE(vm.LightsEdited());

  // The count stays at 1 from the edit before, so the invalid hue was dropped before it reached
  // the light.
  executor_.Run(vm.SetRegionColourAsync(FaceRegion::Forehead, {},
                                        std::numeric_limits<double>::quiet_NaN(), 40));
  EXPECT_EQ(light->Writes().size(), 1u) << "a value that is not finite writes nothing";
}

TEST_F(PageApplyTest, AnEditorEditOfALightThatIsNotTheEditableOneWritesNothing) {
  const auto light = HeldRgbww();
  auto& vm = Make();
  // Same id, capabilities and state as the real controller, but a different object. An edit must
  // be tied to the controller the page holds, not merely to a matching id.
  auto stranger = std::make_shared<testing::HeldWriteController>(
      "mock-rgbww", FixtureProfileBuilder::WhiteAndColour(), light->State(), "RGBWW");
  auto change = [](core::ILightController&) -> std::optional<core::LightIntent> {
    return core::LightIntent{.Brightness = 20};
  };
  executor_.Run(vm.EditLightStateAsync(stranger, change, {}));
  EXPECT_TRUE(light->Writes().empty());
  EXPECT_TRUE(stranger->Writes().empty());
  EXPECT_FALSE(vm.LightsEdited());

  // The same change on the page's own controller goes through, which shows that the refusal above
  // was about the object and not about the change.
  executor_.Run(vm.EditLightStateAsync(light, change, {}));
  ASSERT_EQ(light->Writes().size(), 1u);
  EXPECT_EQ(light->Writes()[0].Brightness, 20);
  EXPECT_TRUE(vm.LightsEdited());
  EXPECT_EQ(vm.QueuedEdits(), 0);
}

// Tries the three ways to get a look going without a profile: apply once, hold and resume. Each
// has to return without leaving an operation behind.
TEST_F(PageApplyTest, ApplyingWithoutAMeasurementSaysSoAndStartsNothing) {
  AddMocks({"mock-rgbww"});
  auto& vm = Make();
  executor_.Run(vm.ApplyOnceCommand().Execute());
  EXPECT_EQ(vm.Status(), "Your lights haven't been measured yet.");
  EXPECT_FALSE(vm.IsApplyingLook());
  executor_.Run(vm.StartContinuousCommand().Execute());
  EXPECT_FALSE(vm.IsContinuousRunning());
  EXPECT_FALSE(vm.OperationRunning());
  vm.ResumeCommand().Execute();
  EXPECT_FALSE(vm.IsContinuousPaused());
}

}  // namespace
}  // namespace lumora::looks
