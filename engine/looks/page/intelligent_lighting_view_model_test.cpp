/*
 * Checks the parts of the page that need no camera: the view model is made without a camera
 * service, over mock lights and in-memory settings. Settings and profile are stored before the
 * page is made, since construction reads them, brings them into range and in places writes them
 * back. Edits go from the page through its controller to a light whose writes can be held, so a
 * test can freeze one write and watch how later ones queue, merge or are cancelled. A status or
 * target set straight on the controller reaches the page at a refresh or at the controller's next
 * change.
 */
#include "engine/looks/page/intelligent_lighting_view_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <mutex>

#include "engine/core/model/light_controller.h"
#include "engine/core/model/light_manager.h"
#include "engine/core/model/mock_light_base.h"
#include "engine/core/model/mock_lights.h"
#include "engine/looks/lighting_presets.h"
#include "testing/held_write_controller.h"
#include "testing/in_memory_settings.h"
#include "testing/looks/fixture_profile.h"
#include "testing/looks/page_fixture.h"
#include "testing/test_executor.h"
#include "testing/virtual_clock.h"

namespace lumora::looks {
namespace {

using testing::FixtureLight;
using testing::FixtureProfileBuilder;

// Fixture with two mock lights, mock-dimmer and mock-rgbww. Profile() measures the second unless
// told otherwise, which leaves the dimmer as the light that is listed but not measured.
class ViewModelTest : public testing::PageFixture {
 protected:
  ViewModelTest() { AddMocks({"mock-dimmer", "mock-rgbww"}); }
  // A mock light standing in for the on-screen light.
  static std::shared_ptr<core::ILight> ScreenLight() {
    for (const auto& light : core::MockLights::Create()) {
      if (light->Id() != "mock-warm-panel") continue;
      // The brand can be set on the mock base class, not through ILight, hence the cast.
      if (auto* mock = dynamic_cast<core::MockLightBase*>(light.get()))
        mock->SetBrand(core::LightBrand::Screen);
      return light;
    }
    // Reached when the catalogue has no mock-warm-panel; the caller's ASSERT on the brand needs a
    // light.
    return nullptr;
  }

  IntelligentLightingViewModel& Make(bool allow_simulation = true) {
    return MakePage(nullptr, allow_simulation);
  }

  static ProfilePtr Profile(
      FaceSource source, std::string id = "mock-rgbww",
      core::LightCapabilities caps = FixtureProfileBuilder::WhiteAndColour()) {
    ProfilePtr profile = OneLightProfile(source, std::move(id), std::move(caps));
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot stand in a function
    // that returns one. An incomplete fixture is reported here, where it is built, before a page
    // reads it.
    EXPECT_TRUE(LightingProfile::IsComplete(*profile));
    return profile;
  }
};

// The measured light of Profile() answered by a controller whose writes can be held.
class PageEditTest : public ViewModelTest {
 protected:
  // Everything is in place before a test calls Make: the controller is registered under the
  // light's id, and source and profile are stored for the page to read. The starting brightness of
  // 50 is the number that later tests calculate with.
  PageEditTest() {
    core::LightControlState state;
    state.IsOn = true;
    state.Brightness = 50;
    state.Availability = core::LightAvailability::Ready;
    light_ = std::make_shared<testing::HeldWriteController>(
        "mock-rgbww", FixtureProfileBuilder::WhiteAndColour(), state, "RGBWW");
    held_["mock-rgbww"] = light_;
    settings_->Set(PageRules::kSourceKey, "Simulated");
    settings_->Set(PageRules::kProfileKey, Profile(FaceSource::Simulated)->ToJson());
  }
  std::shared_ptr<testing::HeldWriteController> light_;
};

// A stored source beats the mock hardware setting, which decides when nothing is stored. Where
// simulation is not allowed, a stored "Simulated" is passed over for the camera and the list of
// sources shrinks to one.
TEST_F(ViewModelTest, SourceAtConstruction) {
  struct Case {
    bool allow;
    std::optional<std::string> stored;
    bool mock_hardware;
    FaceSource expected;
  };
  const Case cases[] = {
      {true, std::nullopt, true, FaceSource::Simulated},
      {true, "Camera", true, FaceSource::Camera},
      {false, "Simulated", false, FaceSource::Camera},
  };
  for (const auto& c : cases) {
    settings_ = std::make_shared<testing::InMemorySettingsService>();
    if (c.stored) settings_->Set(PageRules::kSourceKey, *c.stored);
    settings_->Set(PageRules::kMockHardwareKey, c.mock_hardware);
    auto& vm = Make(c.allow);
    EXPECT_EQ(vm.Source(), c.expected);
    EXPECT_EQ(vm.Sources().size(), c.allow ? 2u : 1u);
  }
}

// A stored intensity is clamped to 0..100, so -5 gives 0 and 250 gives 100, while NaN gives 100.
// With none stored the preset's intensity is used, here 65, and with neither the default is 80.
TEST_F(ViewModelTest, IntensityKeySideAndHealthAtConstruction) {
  struct Case {
    std::optional<double> stored;
    std::optional<double> preset;
    double expected;
  };
  const Case cases[] = {{std::numeric_limits<double>::quiet_NaN(), std::nullopt, 100},
                        {-5, std::nullopt, 0},
                        {250, std::nullopt, 100},
                        {std::nullopt, 65, 65},
                        {std::nullopt, std::nullopt, 80}};
  for (const auto& c : cases) {
    settings_ = std::make_shared<testing::InMemorySettingsService>();
    if (c.stored) settings_->Set(PageRules::kIntensityKey, *c.stored);
    if (c.preset) settings_->Set(PageRules::kPresetIntensityKey, *c.preset);
    // The key side is stored as text; "2" must load as Right in each of the cases.
    settings_->Set(PageRules::kKeySideKey, "2");
    EXPECT_EQ(Make().Intensity(), c.expected);
    EXPECT_EQ(vm_->SelectedPresetId(), "daylight");
    EXPECT_EQ(vm_->KeySide(), LightPosition::Right);
  }

  // The health count is kept within 0..6: a stored 9 loads as 6 and a stored -1 as 0.
  for (const auto& [stored, expected] : {std::pair{9, 6}, std::pair{-1, 0}}) {
    settings_ = std::make_shared<testing::InMemorySettingsService>();
    const auto profile = Profile(FaceSource::Simulated);
    settings_->Set(PageRules::kProfileKey, profile->ToJson());
    // The count belongs to one measurement: its key ends in the ticks of the time the profile was
    // measured, so a new profile starts with a key of its own.
    settings_->Set(
        PageRules::kHealthKeyPrefix.data() + std::to_string(profile->MeasuredAt.UtcTicks()),
        stored);
    auto& vm = Make();
    ASSERT_NE(vm.Controller().Profile(), nullptr);
    EXPECT_EQ(vm.Controller().Health().Count(), expected);
    // The fallback of -100 lies outside the clamped range, so a missing key cannot pass for a
    // written count.
    EXPECT_EQ(settings_->Get(vm.HealthStorageKey(), std::int32_t{-100}), expected)
        << "the clamped count is written back";
  }
}

// With no profile at all the line is Off, not CannotReach, and the health key is the bare prefix
// because there is no measuring time to add.
TEST_F(ViewModelTest, WithoutAProfileTheSourceMustBeMeasuredFirst) {
  auto& vm = Make();
  EXPECT_TRUE(vm.NeedsMeasurement());
  EXPECT_EQ(vm.CalibrationReason(), "Measure this source first");
  EXPECT_EQ(vm.LineState(),
            (LineState{IntelligentLightingState::Off, LightingActivityReason::None}));
  EXPECT_EQ(vm.Headline(), "Choose a look");
  EXPECT_EQ(vm.HealthStorageKey(), "intelligentLighting.responseHealth.");
}

// The profile is still loaded into the controller although its source differs. What changes is the
// line, which becomes CannotReach, and that the look cannot be applied.
TEST_F(ViewModelTest, AProfileOfTheOtherSourceCannotBeApplied) {
  settings_->Set(PageRules::kSourceKey, "Camera");
  settings_->Set(PageRules::kProfileKey, Profile(FaceSource::Simulated)->ToJson());
  auto& vm = Make();
  ASSERT_NE(vm.Controller().Profile(), nullptr);
  EXPECT_EQ(vm.LineState(), (LineState{IntelligentLightingState::CannotReach,
                                       LightingActivityReason::NeedsMeasurement}));
  EXPECT_FALSE(vm.CanApplyOnce());
  EXPECT_EQ(vm.CalibrationReason(), "Measure this source first");
  EXPECT_EQ(vm.StateActionLabel(), "Refresh measurements");
}

// There is no camera service here to compare ids with, so the stored flag is taken as it is and is
// still true afterwards.
TEST_F(ViewModelTest, ACameraDeclaredChangedAsksForNewMeasurements) {
  settings_->Set(PageRules::kSourceKey, "Camera");
  settings_->Set(PageRules::kProfileKey, Profile(FaceSource::Camera)->ToJson());
  settings_->Set(PageRules::kCameraChangedKey, true);
  auto& vm = Make();
  EXPECT_EQ(vm.LineState(), (LineState{IntelligentLightingState::CannotReach,
                                       LightingActivityReason::CameraChanged}));
  EXPECT_EQ(vm.StateAction(), IntelligentLightingAction::RefreshMeasurements);
  EXPECT_EQ(vm.StateActionLabel(), "Refresh measurements");
  EXPECT_EQ(vm.Headline(), "Can't reach: camera changed");
  EXPECT_TRUE(settings_->Get(PageRules::kCameraChangedKey, false));
}

TEST_F(ViewModelTest, AppliedWithNoDetailShowsNoActivityStatus) {
  settings_->Set(PageRules::kSourceKey, "Simulated");
  settings_->Set(PageRules::kProfileKey, Profile(FaceSource::Simulated)->ToJson());
  auto& vm = Make();
  // Sets the controller's status directly, as an apply that has nothing more to report would leave
  // it. The page then shows the status, while the activity text stays empty.
  vm.Controller().SetStatus("Applied", LightingActivity::Idle, LightingActivityReason::None, false);
  vm.SetHasAppliedLook(true);
  vm.Refresh();
  EXPECT_EQ(vm.Status(), "Applied");
  EXPECT_EQ(vm.LineState().State, IntelligentLightingState::Applied);
  EXPECT_EQ(vm.ActivityStatus(), "");
  EXPECT_EQ(vm.Headline(), "Daylight applied");
  EXPECT_TRUE(vm.CanReopenOnLooks());
}

// Percentages are stored as fractions above 0 and up to 1. A value outside that range is not
// clamped to the nearer end but replaced by the default: 150 gives 0.1, not 1, and 0 gives 0.1 as
// well.
TEST_F(ViewModelTest, TolerancePercentagesOutsideTheRangeSetTheDefault) {
  settings_->Set(PageRules::kBrightnessToleranceKey, 7.0);  // outside (0, 1]: loads as 0.1
  settings_->Set(PageRules::kColourToleranceKey, 0.3);
  auto& vm = Make();
  EXPECT_DOUBLE_EQ(vm.BrightnessTolerancePercent(), 10);
  EXPECT_DOUBLE_EQ(vm.ColourTolerancePercent(), 30);
  std::vector<std::string> changed;
  // Subscribed after construction and filtered by name, so loading the stored values and other
  // announcements do not count.
  auto sub = vm.PropertyChanged().Subscribe([&](const std::string& n) {
    if (n.find("Tolerance") != std::string::npos) changed.push_back(n);
  });

  struct Case {
    double percent, stored;
  };
  // Traced from the loaded 10 %: 100 is a change, 0 goes back to 10, NaN stays there, 50 is a
  // change and 150 goes back to 10. That makes four announcements for five calls.
  const Case cases[] = {
      {100, 1}, {0, 0.1}, {std::numeric_limits<double>::quiet_NaN(), 0.1}, {50, 0.5}, {150, 0.1}};
  for (const auto& c : cases) {
    vm.SetBrightnessTolerancePercent(c.percent);
    EXPECT_DOUBLE_EQ(settings_->Get(PageRules::kBrightnessToleranceKey, -1.0), c.stored)
        << c.percent;
    EXPECT_DOUBLE_EQ(vm.BrightnessTolerancePercent(), c.stored * 100);
  }
  const auto writes = settings_->Get(PageRules::kColourToleranceKey, -1.0);
  vm.SetColourTolerancePercent(30);  // the current value: nothing written or announced
  EXPECT_EQ(settings_->Get(PageRules::kColourToleranceKey, -1.0), writes);
  EXPECT_EQ(changed.size(), 4u) << "NaN after 0 sets 10 % again, which is no change";
  vm.ResetTolerances();
  EXPECT_DOUBLE_EQ(vm.ColourTolerancePercent(), 10);
}

// No choice is stored for the screen light, so its inclusion depends on how many other lights
// there are, and it is worked out again when a light leaves. With a dimmer and a colour light
// present it is out; with one of them left it comes in.
TEST_F(ViewModelTest, TheOnScreenLightStartsOutBesideTwoLightsAndInBesideOne) {
  const auto screen = ScreenLight();
  ASSERT_EQ(screen->Brand(), core::LightBrand::Screen);
  manager_->Add(screen);
  auto& vm = Make();
  ASSERT_EQ(vm.LightRows().size(), 3u);
  EXPECT_FALSE(Row("mock-warm-panel")->IsIncluded());
  EXPECT_TRUE(vm.Controller().Excluded().contains("mock-warm-panel"));
  EXPECT_TRUE(Row("mock-dimmer")->IsIncluded());

  manager_->Remove("mock-dimmer");
  vm.Refresh();
  ASSERT_EQ(vm.LightRows().size(), 2u);
  EXPECT_TRUE(Row("mock-warm-panel")->IsIncluded());
  EXPECT_FALSE(vm.Controller().Excluded().contains("mock-warm-panel"));
}

TEST_F(ViewModelTest, StoredInclusionAndTheMeasuredLightThatWentAway) {
  settings_->Set(PageRules::kSourceKey, "Simulated");
  settings_->Set(PageRules::kProfileKey, Profile(FaceSource::Simulated)->ToJson());
  // A stored choice of the user is kept per light, under the prefix followed by the light's id.
  settings_->Set(std::string(PageRules::kUseLightKeyPrefix) + "mock-dimmer", false);
  auto& vm = Make();
  const auto dimmer = Row("mock-dimmer");
  ASSERT_NE(dimmer, nullptr);
  EXPECT_FALSE(dimmer->IsIncluded());
  EXPECT_FALSE(dimmer->IsMeasured());
  EXPECT_TRUE(vm.Controller().Excluded().contains("mock-dimmer"));
  // The dimmer is not in the profile, so it is neither measured nor configured, whatever its
  // inclusion says.
  EXPECT_FALSE(vm.Controller().Configured().contains("mock-dimmer"));

  const auto kept = Row("mock-rgbww");
  manager_->Remove("mock-rgbww");
  vm.Refresh();
  // The removed light is still part of the profile, so its row stays, marked offline and without
  // controls. Inclusion and region remain readable on it.
  const auto gone = Row("mock-rgbww");
  ASSERT_NE(gone, nullptr);
  EXPECT_EQ(gone, kept) << "a row keeps its identity while it is listed";
  EXPECT_EQ(gone->Mark(), "Offline");
  EXPECT_FALSE(gone->CanControl());
  EXPECT_TRUE(gone->IsMeasured());
  EXPECT_TRUE(gone->IsIncluded());
  EXPECT_EQ(gone->PrimaryRegion(), FaceRegion::Forehead);
}

// The answer is worked out from the controller's excluded set without a refresh: nothing excluded
// is true, one of two is no value, both is false.
TEST_F(ViewModelTest, AllLightsIncludedHasThreeStates) {
  auto& vm = Make();
  const std::vector<std::string> ids = vm.EligibleLightIds();
  ASSERT_EQ(ids, (std::vector<std::string>{"mock-dimmer", "mock-rgbww"}));
  EXPECT_EQ(vm.AllLightsIncluded(), true);
  vm.Controller().Excluded().insert(ids.front());
  EXPECT_EQ(vm.AllLightsIncluded(), std::nullopt);
  // This inserts the first id again, which a set ignores.
  for (const auto& id : ids) vm.Controller().Excluded().insert(id);
  EXPECT_EQ(vm.AllLightsIncluded(), false);
}

TEST_F(PageEditTest, TheFirstWriteAfterAnApplyMakesTheLookEdited) {
  auto& vm = Make();
  ASSERT_NE(vm.EditableLight("mock-rgbww"), nullptr);
  vm.SetHasAppliedLook(true);
  vm.Refresh();
  EXPECT_EQ(vm.Headline(), "Daylight applied");

  // The dimmer is not in the profile, so it is not editable. The call ends without an error, a
  // write or an edited mark.
  executor_.Run(vm.WriteSliderAsync("mock-dimmer", core::LightIntent{.Brightness = 30}, {}));
  EXPECT_FALSE(vm.LightsEdited()) << "a light that is not editable is not written";
  executor_.Run(vm.WriteSliderAsync("mock-rgbww", core::LightIntent{.Brightness = 130}, {}));
  // The mark follows a write that reached the light, and the headline goes from applied to edited.
  EXPECT_TRUE(vm.LightsEdited());
  EXPECT_EQ(vm.Headline(), "Daylight · Edited");
  EXPECT_TRUE(vm.CanReopenOnLooks());
  ASSERT_EQ(light_->Writes().size(), 1u);
  EXPECT_EQ(light_->Writes()[0].Brightness, 130) << "the app's value passes unclamped";
  EXPECT_EQ(vm.QueuedEdits(), 0);
}

TEST_F(PageEditTest, CancelQueuedEditsDropsTheWaitingWritesQuietly) {
  auto& vm = Make();
  light_->Hold();
  // A write that holds the controller's lock until released.
  auto first = executor_.Start(vm.Controller().SetLightAsync("mock-rgbww", {.Brightness = 10}, {}));
  executor_.RunUntilIdle();
  ASSERT_EQ(light_->HeldCount(), 1u);

  std::vector<testing::Outcome<void>> edits;
  for (double b : {20.0, 30.0, 40.0})
    edits.push_back(
        executor_.Start(vm.WriteSliderAsync("mock-rgbww", core::LightIntent{.Brightness = b}, {})));
  executor_.RunUntilIdle();
  EXPECT_EQ(vm.QueuedEdits(), 3);

  // The light is still holding the first write at this point. The waiting edits must end without
  // getting the lock, and as completed tasks, not failed ones.
  vm.CancelQueuedEdits();
  executor_.RunUntilIdle();
  for (const auto& edit : edits) {
    EXPECT_TRUE(edit.Done());
    EXPECT_FALSE(edit.Failed());
  }
  EXPECT_EQ(vm.QueuedEdits(), 0);
  // None of the three edits was written, so the look does not count as edited.
  EXPECT_FALSE(vm.LightsEdited());

  light_->Release();
  executor_.RunUntilIdle();
  EXPECT_TRUE(first.Done());
  EXPECT_EQ(light_->Writes().size(), 1u) << "only the write that held the lock reached the light";

  // Cancelling must not stop edits made afterwards: this one is the second write to reach the
  // light.
  executor_.Run(vm.WriteSliderAsync("mock-rgbww", core::LightIntent{.Brightness = 60}, {}));
  EXPECT_EQ(light_->Writes().size(), 2u) << "later edits use the new cancellation";
}

TEST_F(PageEditTest, IntensityMovesDuringAWriteAreWrittenOnceAfterIt) {
  auto& vm = Make();
  ASSERT_EQ(vm.Intensity(), 80);
  light_->Hold();
  auto first = executor_.Start(vm.SetIntensityAsync({}, 50));
  executor_.RunUntilIdle();
  ASSERT_EQ(light_->HeldCount(), 1u);
  EXPECT_TRUE(vm.IntensityWriting());
  // Both calls return while the first write is still held: they leave their value for the running
  // write to pick up. The page shows 30 at once, and the light has still seen one write.
  for (double v : {40.0, 30.0}) executor_.Run(vm.SetIntensityAsync({}, v));
  EXPECT_EQ(vm.Intensity(), 30);
  EXPECT_EQ(light_->Writes().size(), 1u);

  light_->Release();
  executor_.RunUntilIdle();
  EXPECT_TRUE(first.Done());
  EXPECT_FALSE(first.Failed());
  EXPECT_FALSE(vm.IntensityWriting());
  ASSERT_EQ(light_->Writes().size(), 2u) << "the middle value is never written";
  // Brightness 50 at intensity 80 is a base of 62.5; the newest value wins.
  EXPECT_DOUBLE_EQ(light_->Writes()[1].Brightness.value_or(-1), 62.5 * 30 / 100);
  // The stored intensity is the newest one, the same that was written last.
  EXPECT_EQ(settings_->Get(PageRules::kIntensityKey, -1.0), 30);
}

// Finite values are clamped, so 130 becomes 100 and -20 becomes 0. Infinity and NaN are dropped
// and leave the intensity as it was, and setting the current 100 again writes nothing.
TEST_F(PageEditTest, IntensityOutsideTheRangeIsClampedAndInfinityIgnored) {
  auto& vm = Make();
  executor_.Run(vm.SetIntensityAsync({}, 130));
  EXPECT_EQ(vm.Intensity(), 100);
  EXPECT_EQ(light_->Writes().size(), 1u);
  executor_.Run(vm.SetIntensityAsync({}, std::numeric_limits<double>::infinity()));
  executor_.Run(vm.SetIntensityAsync({}, std::numeric_limits<double>::quiet_NaN()));
  executor_.Run(vm.SetIntensityAsync({}, 100));
  EXPECT_EQ(vm.Intensity(), 100);
  EXPECT_EQ(light_->Writes().size(), 1u) << "nothing new to write";
  executor_.Run(vm.SetIntensityAsync({}, -20));
  EXPECT_EQ(vm.Intensity(), 0);
  EXPECT_EQ(light_->Writes().size(), 2u);
}

TEST_F(PageEditTest, ASelectedRegionsSlidersWriteItsLightsUnclamped) {
  auto& vm = Make();
  ASSERT_TRUE(vm.InteractiveRegions()[0]);
  vm.SelectRegion(FaceRegion::Forehead);
  ASSERT_EQ(vm.Sliders().size(), 1u);
  // The row takes its brightness from the light's state. The pointer is kept to show that a
  // refresh updates the same row and does not replace one that a user may be dragging.
  const auto row = vm.Sliders()[0];
  EXPECT_EQ(row->LightId(), "mock-rgbww");
  EXPECT_EQ(row->Brightness(), 50);
  vm.Refresh();
  ASSERT_EQ(vm.Sliders().size(), 1u);
  EXPECT_EQ(vm.Sliders()[0], row) << "a refresh keeps the rows";
  EXPECT_TRUE(light_->Writes().empty()) << "syncing writes nothing";

  vm.SetHasAppliedLook(true);
  // NaN has no brightness to send and must not reach the light.
  row->SetBrightness(std::numeric_limits<double>::quiet_NaN());
  executor_.RunUntilIdle();
  EXPECT_TRUE(light_->Writes().empty());
  // Setting the row's brightness starts the write by itself; running the executor lets it finish.
  // The value 130 arrives unchanged, as it does through WriteSliderAsync.
  row->SetBrightness(130);
  executor_.RunUntilIdle();
  ASSERT_EQ(light_->Writes().size(), 1u);
  EXPECT_EQ(light_->Writes()[0].Brightness, 130);
  EXPECT_TRUE(vm.LightsEdited());
  EXPECT_EQ(vm.Headline(), "Daylight · Edited");

  vm.SelectRegion(std::nullopt);
  EXPECT_TRUE(vm.Sliders().empty());
}

// Without a light pointed at, the hovered region alone is lit.
TEST_F(PageEditTest, PointingAtALightHighlightsItsRegions) {
  auto& vm = Make();
  vm.SetHoveredRegion(FaceRegion::Chin);
  EXPECT_EQ(vm.RegionHighlights(), (std::array<double, kRegionCount>{0, 0, 0, 0, 1}));
  // The chin is still hovered, yet it drops from 1 to 0.1: the values of the light replace the
  // region's highlight and are not combined with it.
  vm.SetHoveredLightId("mock-rgbww");
  const double expected[] = {1, 0.5, 0.5, 0.25, 0.1};
  for (std::size_t r = 0; r < kRegionCount; ++r)
    EXPECT_NEAR(vm.RegionHighlights()[r], expected[r], 1e-9) << r;
}

TEST_F(PageEditTest, IncludingAndExcludingLightsIsStoredAndSwitchesOnlyWhenAsked) {
  auto& vm = Make();
  ASSERT_EQ(vm.AllLightsIncluded(), true);
  vm.SetHasAppliedLook(true);
  // The unknown id "nowhere" must not keep the known one from being stored. Excluding a light also
  // ends the applied look, since that look was made with it.
  executor_.Run(vm.SetLightsIncludedAsync({"mock-rgbww", "nowhere"}, false, false));
  // The fallback is true, so false shows that the choice was stored.
  EXPECT_FALSE(settings_->Get(std::string(PageRules::kUseLightKeyPrefix) + "mock-rgbww", true));
  EXPECT_TRUE(vm.Controller().Excluded().contains("mock-rgbww"));
  // The dimmer is still included, hence no value instead of false.
  EXPECT_EQ(vm.AllLightsIncluded(), std::nullopt);
  EXPECT_FALSE(vm.HasAppliedLook());
  EXPECT_FALSE(vm.InclusionChanging());
  EXPECT_TRUE(light_->Writes().empty()) << "the single-light word switches nothing";

  // The last argument asks for switching, so including the light also sends it a power-on.
  executor_.Run(vm.SetLightsIncludedAsync({"mock-rgbww"}, true, true));
  EXPECT_FALSE(vm.Controller().Excluded().contains("mock-rgbww"));
  ASSERT_EQ(light_->Writes().size(), 1u);
  EXPECT_EQ(light_->Writes()[0].Power, true);
  EXPECT_EQ(vm.AllLightsIncluded(), true);
}

TEST_F(PageEditTest, AWarmRegionToneWritesTheLightsWarmestInRange) {
  auto& vm = Make();
  executor_.Run(vm.SetRegionToneAsync(FaceRegion::Forehead, LightingTone::Warm, {}));
  ASSERT_EQ(light_->Writes().size(), 1u);
  // The tone becomes a colour temperature for the light of this region, and the write counts as an
  // edit.
  EXPECT_EQ(light_->Writes()[0].TemperatureK, 3400);
  EXPECT_TRUE(vm.LightsEdited());
  const auto controls = vm.GetRegionToneControls(FaceRegion::Forehead);
  EXPECT_TRUE(controls.CanSetTone);
  EXPECT_TRUE(controls.CanSetNeutralTone);
  EXPECT_TRUE(controls.CanSetColour);
  // After the white tone, colour is still offered for the region but saturation is not.
  EXPECT_FALSE(controls.CanSetSaturation);
}

TEST_F(PageEditTest, AResetWithEditsQueuedChangesNothing) {
  auto& vm = Make();
  // Taken while the profile exists: the key contains its measuring time, and after the reset the
  // page would return the bare prefix.
  const std::string health_key = vm.HealthStorageKey();
  settings_->Set(health_key, 2);
  light_->Hold();
  auto edit = executor_.Start(vm.WriteSliderAsync("mock-rgbww", {.Brightness = 20}, {}));
  executor_.RunUntilIdle();
  ASSERT_EQ(vm.QueuedEdits(), 1);
  auto refused = executor_.Start(vm.ResetMeasurementAsync());
  executor_.RunUntilIdle();
  ASSERT_TRUE(refused.Done());
  // The refusal comes as a false result, not as an error, and profile and queued edit are left
  // alone.
  EXPECT_FALSE(refused.Value());
  EXPECT_NE(vm.Controller().Profile(), nullptr);
  light_->Release();
  executor_.RunUntilIdle();
  ASSERT_TRUE(edit.Done());

  // With the queue empty the same call goes through. It takes away the profile in the controller,
  // the stored profile and the health count of that measurement.
  EXPECT_TRUE(executor_.Run(vm.ResetMeasurementAsync()));
  EXPECT_EQ(vm.Controller().Profile(), nullptr);
  EXPECT_FALSE(settings_->GetText(PageRules::kProfileKey));
  EXPECT_FALSE(settings_->GetText(health_key));
  EXPECT_EQ(vm.LineState().State, IntelligentLightingState::Off);
  EXPECT_FALSE(vm.OperationRunning());
}

TEST_F(PageEditTest, AMasterBrightnessChangeMadeElsewhereBecomesThePagesLook) {
  auto& vm = Make();
  vm.SelectPreset("daylight", std::nullopt, false);
  ASSERT_TRUE(vm.SelectedTarget());
  // Built from the page's own target, so that the preset stays daylight and the intensity alone
  // differs.
  auto target = LightingTarget::WithIntensity(*vm.SelectedTarget(), *vm.Controller().Profile(), 60);
  executor_.Run(vm.Controller().SetMasterBrightnessAsync(target, {}, {}, 80, 60));
  // The page takes the new target at the controller's next change.
  vm.Controller().SetStatus("Applied", LightingActivity::Idle, LightingActivityReason::None, false);
  executor_.RunUntilIdle();
  ASSERT_TRUE(vm.AppliedTarget());
  // The page must hold the controller's target itself and also store it, so that a page made later
  // starts from the new intensity.
  EXPECT_EQ(vm.AppliedTarget(), vm.Controller().Target());
  EXPECT_EQ(vm.SelectedPresetId(), "daylight");
  EXPECT_EQ(LightingTarget::FromJson(settings_->Get(PageRules::kTargetKey, ""))->IntensityPercent,
            vm.Controller().Target()->IntensityPercent);
}

TEST_F(ViewModelTest, AnUnavailableLookIsRefusedWithItsReason) {
  settings_->Set(PageRules::kSourceKey, "Simulated");
  std::shared_ptr<core::ILight> panel;
  for (const auto& light : core::MockLights::Create())
    if (light->Id() == "mock-warm-panel") panel = light;
  ASSERT_NE(panel, nullptr);
  manager_->Add(panel);
  auto controller = std::make_shared<core::LightController>(panel);
  // Controllers are looked up by the light's address, so the entry must exist before the page asks
  // for one.
  lookup_[panel.get()] = controller;
  // A white light measured as it is, so the controller keeps it under its control.
  settings_->Set(
      PageRules::kProfileKey,
      Profile(FaceSource::Simulated, "mock-warm-panel", controller->Capabilities())->ToJson());
  auto& vm = Make();
  ASSERT_EQ(vm.PresetCards().size(), LightingPresets::Looks().size());
  EXPECT_FALSE(vm.PresetCards()[3].IsAvailable);

  // A refused look leaves the selection at daylight and stores no base target; its reason takes
  // the place of the status.
  vm.SelectPreset("chroma", std::nullopt, false);
  EXPECT_EQ(vm.Status(), "Needs a colour light in front of you or on both sides.");
  EXPECT_EQ(vm.StatusOverride(), vm.Status());
  EXPECT_EQ(vm.MeasurementSummary(), "");
  EXPECT_EQ(vm.SelectedPresetId(), "daylight");
  EXPECT_EQ(settings_->Get(PageRules::kBaseTargetKey, ""), "");

  // A look that is available clears the reason and stores both targets, along with the preset's
  // intensity of 80.
  vm.SelectPreset("softbox", std::nullopt, false);
  EXPECT_EQ(vm.StatusOverride(), "");
  EXPECT_EQ(vm.SelectedPresetId(), "softbox");
  ASSERT_TRUE(vm.SelectedTarget());
  EXPECT_EQ(vm.SelectedTarget()->PresetId, "softbox");
  const auto stored = LightingTarget::FromJson(settings_->Get(PageRules::kBaseTargetKey, ""));
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->PresetId, "softbox");
  EXPECT_TRUE(LightingTarget::FromJson(settings_->Get(PageRules::kTargetKey, "")));
  EXPECT_EQ(settings_->Get(PageRules::kPresetIntensityKey, -1.0), 80);
}

// The cards are rebuilt when something they show has changed, not at each refresh. The count of 1
// covers both refreshes and the setter.
TEST_F(ViewModelTest, ARefreshWithUnchangedInputsKeepsTheCards) {
  settings_->Set(PageRules::kSourceKey, "Simulated");
  settings_->Set(PageRules::kProfileKey, Profile(FaceSource::Simulated)->ToJson());
  auto& vm = Make();
  int rebuilt = 0;
  auto sub = vm.PropertyChanged().Subscribe([&](const std::string& n) {
    if (n == "PresetCards") ++rebuilt;
  });
  vm.Refresh();
  EXPECT_EQ(rebuilt, 0);
  vm.SetHasAppliedLook(true);
  vm.Refresh();
  EXPECT_EQ(rebuilt, 1) << "the applied look's card is selected now";
  EXPECT_TRUE(vm.PresetCards()[0].IsSelected);
}

TEST_F(ViewModelTest, RefreshAfterDisposeAnnouncesNothing) {
  auto& vm = Make();
  int announced = 0;
  auto sub = vm.PropertyChanged().Subscribe([&](const std::string&) { ++announced; });
  // Shows first that the subscription works; otherwise the zero at the end would prove nothing.
  vm.Refresh();
  EXPECT_GT(announced, 0);
  // Reset before Dispose, so an announcement made by the disposal itself would be counted too.
  announced = 0;
  vm.Dispose();
  vm.Refresh();
  EXPECT_EQ(announced, 0);
}

}  // namespace
}  // namespace lumora::looks
