/*
 * Checks how the page's view model finds, opens, shares and gives up a camera, using a fake
 * service with two cameras, a factory of fake samplers and a virtual clock. A test stores settings
 * first, because the page reads them while it is constructed, then makes the page, acts on it and
 * runs the executor until the queued work settles. Time passes when a test advances the clock, so
 * waits for frames and timeouts cost no real delay. Tests that hold a sampler's release decide
 * themselves when the old camera is free, which makes the steps in between visible.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/core/model/light_controller.h"
#include "engine/core/model/light_manager.h"
#include "engine/core/model/mock_lights.h"
#include "engine/looks/page/intelligent_lighting_view_model.h"
#include "testing/camera/fake_camera_service.h"
#include "testing/in_memory_settings.h"
#include "testing/looks/face_sample_builders.h"
#include "testing/looks/fake_camera_sampler_factory.h"
#include "testing/looks/fixture_profile.h"
#include "testing/looks/page_fixture.h"
#include "testing/test_executor.h"
#include "testing/virtual_clock.h"

namespace lumora::looks {
namespace {

using testing::FakeCamera;
using testing::FakeCameraSamplerFactory;
using testing::FakeCameraService;
using testing::FixtureLight;
using testing::FixtureProfileBuilder;

// Fixture with two cameras, of which cam-a is active until a test selects the other. With no
// source stored the page starts on the camera, so tests of the simulated source store or set it
// themselves.
class CameraPageTest : public testing::PageFixture {
 protected:
  CameraPageTest() { AddMocks({"mock-dimmer", "mock-rgbww"}); }
  // The page uses the cameras and samplers of this fixture: it is disposed before they go.
  ~CameraPageTest() override {
    // Dropped first, so that nothing announced during disposal is appended to changed_ through the
    // captured fixture.
    subscription_.Reset();
    // Disposal waits for a held release. A sampler that a test left held must be finished here, or
    // the disposal below could not complete.
    for (const auto& sampler : factory_.All()) sampler->FinishRelease();
    if (vm_) executor_.Run(vm_->DisposeAsync());
    vm_.reset();
    // Work left on the executor runs while the fakes still exist.
    executor_.RunUntilIdle();
  }

  // Subscribes after construction, so what the constructor announces is not counted in changed_.
  // Passing false gives the page no camera service.
  IntelligentLightingViewModel& Make(bool with_cameras = true) {
    subscription_.Reset();
    auto& vm = MakePage(with_cameras ? cameras_ : nullptr, true);
    // Set before a test asks for a sampler. The factory counts its calls, which lets tests tell a
    // reused sampler or a remembered failure from a new attempt.
    vm.CreateCameraSampler = factory_.Factory();
    subscription_ = vm.PropertyChanged().Subscribe(
        [this](const std::string& name) { changed_.push_back(name); });
    return vm;
  }

  // Runs a task that waits on camera frames, giving it up to a second of virtual time.
  void Drive(core::Task<void> task) {
    auto outcome = executor_.Start(std::move(task));
    // The clock has to move while the task is pending: it waits on virtual time, and running the
    // executor alone would leave it suspended.
    executor_.AdvanceAndRun(*clock_, std::chrono::seconds(1));
    // A failed ASSERT here leaves Drive but not the test that called it.
    ASSERT_TRUE(outcome.Done());
    // Rethrown so that an error of the task fails the calling test and is not lost.
    if (outcome.Error()) std::rethrow_exception(outcome.Error());
  }

  int Changes(const std::string& name) const {
    return static_cast<int>(std::count(changed_.begin(), changed_.end(), name));
  }

  // A camera profile of one light, measured with the given camera.
  static ProfilePtr CameraProfile(std::string camera_id) {
    // The shared profile is const, so its value is copied, given its camera and wrapped anew. The
    // camera id is what the page compares with the active camera.
    LightingProfile profile = *OneLightProfile(FaceSource::Camera);
    profile.Camera = testing::FixedCamera(std::move(camera_id));
    return std::make_shared<const LightingProfile>(std::move(profile));
  }

  static FaceSample CameraSample(std::string camera_id) {
    FaceSample sample = testing::GreySample(0.2);
    // The test of the camera controls reads them from the sample's camera, so the sample must
    // carry one.
    sample.Camera = testing::FixedCamera(std::move(camera_id));
    return sample;
  }

  std::shared_ptr<FakeCamera> cam_a_ = std::make_shared<FakeCamera>("cam-a", "Front camera");
  std::shared_ptr<FakeCamera> cam_b_ = std::make_shared<FakeCamera>("cam-b", "Desk camera");
  // The order of these members matters: the service needs both cameras, and factory_ takes the raw
  // pointer held by cameras_. Destruction runs in reverse, so the factory goes before the service.
  std::shared_ptr<FakeCameraService> cameras_ = std::make_shared<FakeCameraService>(
      *clock_, std::vector<std::shared_ptr<ICamera>>{cam_a_, cam_b_});
  FakeCameraSamplerFactory factory_{*clock_, cameras_.get()};
  std::vector<std::string> changed_;
  core::Subscription subscription_;
};

// The changed flag is worked out again at construction from the two camera ids. Measured with
// cam-b while cam-a is active, a stored false becomes true; measured with cam-a, a stored true
// becomes false.
TEST_F(CameraPageTest, ConstructionFollowsTheMeasuredCamera) {
  struct Case {
    std::string measured_with;
    bool stored_changed;
    LightingActivityReason expected;
  };
  const Case cases[] = {
      // The active camera is cam-a.
      {"cam-b", false, LightingActivityReason::CameraChanged},
      // Back on the camera it was measured with: a stored change no longer holds.
      {"cam-a", true, LightingActivityReason::None},
  };
  for (const auto& c : cases) {
    // Fresh settings keep what the previous page stored out of this case.
    settings_ = std::make_shared<testing::InMemorySettingsService>();
    settings_->Set(PageRules::kSourceKey, "Camera");
    settings_->Set(PageRules::kProfileKey, CameraProfile(c.measured_with)->ToJson());
    settings_->Set(PageRules::kCameraChangedKey, c.stored_changed);
    auto& vm = Make();
    EXPECT_EQ(vm.LineState().Reason, c.expected) << c.measured_with;
    EXPECT_EQ(settings_->Get(PageRules::kCameraChangedKey, false),
              c.expected == LightingActivityReason::CameraChanged);
    executor_.Run(vm.DisposeAsync());
  }
}

// Loading twice must give the same objects, not equal copies, so the entry and the selection are
// compared by pointer. The selection is announced once over both loads.
TEST_F(CameraPageTest, ReloadingTheCameraListKeepsEntries) {
  auto& vm = Make();
  executor_.Run(vm.LoadCamerasAsync());
  ASSERT_EQ(vm.Cameras().size(), 2u);
  const auto first = vm.Cameras()[0];
  const auto selected = vm.SelectedCamera();
  ASSERT_NE(selected, nullptr);
  EXPECT_EQ(selected->Id(), "cam-a");
  executor_.Run(vm.LoadCamerasAsync());
  EXPECT_EQ(vm.Cameras()[0], first);
  EXPECT_EQ(vm.SelectedCamera(), selected);
  EXPECT_EQ(Changes("SelectedCamera"), 1);
}

TEST_F(CameraPageTest, WithoutACameraServiceNothingIsListedOrSelected) {
  factory_.FailAll(true);
  auto& vm = Make(false);
  executor_.Run(vm.LoadCamerasAsync());
  EXPECT_EQ(vm.Cameras().size(), 0u);
  EXPECT_EQ(vm.SelectedCamera(), nullptr);
  EXPECT_EQ(vm.Sampler(), nullptr);
  // One attempt is made although there is no service; the null sampler comes from the factory,
  // which was told to fail.
  EXPECT_EQ(factory_.Calls(), 1);
  // Without an active camera's id a failure is not remembered: neither ready nor failed.
  EXPECT_EQ(vm.CameraSamplerReady(), std::nullopt);
  EXPECT_EQ(vm.Status(), "No camera");
}

// The generation counts real switches: picking cam-a again leaves it at 0, picking cam-b raises it
// to 1.
TEST_F(CameraPageTest, SelectingTheActiveCameraDoesNothing) {
  auto& vm = Make();
  executor_.Run(vm.LoadCamerasAsync());
  executor_.Run(vm.SelectCameraAsync(cam_a_));
  executor_.RunUntilIdle();
  EXPECT_EQ(vm.CameraSwitchGeneration(), 0u);
  executor_.Run(vm.SelectCameraAsync(cam_b_));
  executor_.RunUntilIdle();
  EXPECT_EQ(vm.CameraSwitchGeneration(), 1u);
  EXPECT_EQ(vm.SelectedCamera()->Id(), "cam-b");
}

// Both switches happen before the executor runs, so the restart for cam-b is outdated by the time
// its turn comes and must lead to nothing. The factory therefore ends at 2 samplers, not 3.
TEST_F(CameraPageTest, OnlyTheNewestCameraSwitchRestartsThePreview) {
  auto& vm = Make();
  vm.PageLoaded();
  executor_.RunUntilIdle();
  ASSERT_TRUE(vm.IsCameraPreviewOn());
  ASSERT_EQ(factory_.Made(), 1);
  factory_.HoldReleases(true);
  // The first sampler's release is not held; the second one's is.
  cameras_->SelectCamera(cam_b_);
  cameras_->SelectCamera(cam_a_);
  // The preview is off as soon as SelectCamera returns, before queued work runs.
  EXPECT_FALSE(vm.IsCameraPreviewOn());
  EXPECT_EQ(vm.CameraSwitchGeneration(), 2u);
  // Cleared so that the count below covers the restart alone, not the earlier changes of the
  // preview.
  changed_.clear();
  executor_.RunUntilIdle();
  EXPECT_TRUE(vm.IsCameraPreviewOn());
  EXPECT_EQ(Changes("IsCameraPreviewOn"), 1);
  // One new sampler, for the camera that is active now.
  ASSERT_EQ(factory_.Made(), 2);
  EXPECT_EQ(factory_.Last()->CameraId(), "cam-a");
  EXPECT_EQ(factory_.All()[0]->Releases(), 1);
}

// Releases are held before the first sampler is made, so its release stays pending until
// FinishRelease. Until then Sampler() answers null without calling the factory, and the count
// moves from 1 to 2 after the release.
TEST_F(CameraPageTest, ANewCameraSamplerWaitsForTheOldOnesRelease) {
  factory_.HoldReleases(true);
  auto& vm = Make();
  ASSERT_NE(vm.Sampler(), nullptr);
  const auto first = factory_.Last();
  vm.ReleaseCameraSampler();
  // Readiness is forgotten at once, while the release is still to finish.
  EXPECT_EQ(vm.CameraSamplerReady(), std::nullopt);
  executor_.RunUntilIdle();
  EXPECT_TRUE(vm.CameraReleasing());
  EXPECT_EQ(vm.Sampler(), nullptr);
  EXPECT_EQ(factory_.Calls(), 1);
  first->FinishRelease();
  executor_.RunUntilIdle();
  EXPECT_FALSE(vm.CameraReleasing());
  EXPECT_NE(vm.Sampler(), nullptr);
  EXPECT_EQ(factory_.Calls(), 2);
  factory_.Last()->FinishRelease();
}

// A failure is remembered together with the camera id it happened on, so asking again costs no
// factory call. The count stays at 1 for the repeated question, becomes 2 after the refresh and 3
// after the switch to cam-b.
TEST_F(CameraPageTest, AFailedCameraIsTriedAgainOnlyOnAnotherCameraOrAReset) {
  factory_.FailFor({"cam-a"});
  auto& vm = Make();
  EXPECT_EQ(vm.Sampler(), nullptr);
  EXPECT_EQ(vm.CameraSamplerReady(), std::optional<bool>(false));
  EXPECT_EQ(vm.SamplerCameraId(), std::optional<std::string>("cam-a"));
  EXPECT_EQ(vm.Status(), "No camera");
  EXPECT_EQ(vm.Sampler(), nullptr);
  EXPECT_EQ(factory_.Calls(), 1);
  // Refreshing the readings resets the failure.
  executor_.Run(vm.RefreshReadingsAsync());
  EXPECT_EQ(factory_.Calls(), 2);
  EXPECT_EQ(vm.CameraSamplerReady(), std::optional<bool>(false));
  cameras_->SelectCamera(cam_b_);
  executor_.RunUntilIdle();
  EXPECT_NE(vm.Sampler(), nullptr);
  EXPECT_EQ(factory_.Calls(), 3);
  EXPECT_EQ(vm.CameraSamplerReady(), std::optional<bool>(true));
}

TEST_F(CameraPageTest, ASourceChangeToTheSameValueAnnouncesAndWritesNothing) {
  settings_->Set(PageRules::kSourceKey, "Camera");
  auto& vm = Make();
  // With the key deleted after construction, a write of the same value would show as "Camera" in
  // place of the fallback "unset".
  settings_->Delete(PageRules::kSourceKey);
  changed_.clear();
  vm.SetSource(FaceSource::Camera);
  EXPECT_EQ(Changes("Source"), 0);
  EXPECT_EQ(settings_->Get(PageRules::kSourceKey, std::string("unset")), "unset");
  vm.SetSource(FaceSource::Simulated);
  executor_.RunUntilIdle();
  EXPECT_EQ(Changes("Source"), 1);
  EXPECT_EQ(settings_->Get(PageRules::kSourceKey, std::string()), "Simulated");
}

// The simulated sampler is kept while the set of mock lights stays the same, and the camera
// factory is not called for it.
TEST_F(CameraPageTest, TheSimulatedSamplerFollowsTheMockLights) {
  settings_->Set(PageRules::kSourceKey, "Simulated");
  auto& vm = Make();
  const auto sampler = vm.Sampler();
  ASSERT_NE(sampler, nullptr);
  EXPECT_EQ(vm.SceneControllers().size(), 2u);
  EXPECT_EQ(vm.Sampler(), sampler);
  EXPECT_EQ(factory_.Calls(), 0);
  // The loop walks a snapshot, so removing lights from the manager does not disturb it.
  const auto present = manager_->Snapshot();
  for (const auto& light : *present) manager_->Remove(light->Id());
  executor_.RunUntilIdle();
  // No mock lights left: a new simulated sampler over none.
  const auto empty = vm.Sampler();
  ASSERT_NE(empty, nullptr);
  EXPECT_NE(empty, sampler);
  EXPECT_TRUE(vm.SceneControllers().empty());
}

TEST_F(CameraPageTest, SwitchingSourcesReleasesTheCameraSampler) {
  auto& vm = Make();
  vm.PageLoaded();
  executor_.RunUntilIdle();
  ASSERT_TRUE(vm.IsCameraPreviewOn());
  const auto camera = factory_.Last();
  vm.SetSource(FaceSource::Simulated);
  // The preview is already off before the executor runs; the release is checked once the queued
  // work is done.
  EXPECT_FALSE(vm.IsCameraPreviewOn());
  executor_.RunUntilIdle();
  EXPECT_TRUE(camera->Released());
  EXPECT_EQ(vm.CameraSampler(), nullptr);
  EXPECT_FALSE(vm.IsCameraPreviewOn());
  vm.SetSource(FaceSource::Camera);
  executor_.RunUntilIdle();
  EXPECT_TRUE(vm.IsCameraPreviewOn());
  // A released sampler is not reused: coming back to the camera makes a second one.
  EXPECT_EQ(factory_.Made(), 2);
}

// A loaded page or a shown flyout is enough on its own to keep the preview on. It ends when
// neither is left.
TEST_F(CameraPageTest, HidingTheFlyoutWhileThePageIsLoadedKeepsThePreview) {
  auto& vm = Make();
  executor_.Run(vm.SetFlyoutPresentedAsync(true));
  EXPECT_TRUE(vm.IsCameraPreviewOn());
  ASSERT_TRUE(vm.FlyoutCancellation());
  // A copy of the token, because the page drops its own when the flyout hides and the test must
  // still see the cancellation.
  const auto flyout = *vm.FlyoutCancellation();
  vm.PageLoaded();
  executor_.Run(vm.SetFlyoutPresentedAsync(false));
  EXPECT_TRUE(flyout.IsCancellationRequested());
  EXPECT_FALSE(vm.FlyoutCancellation());
  EXPECT_TRUE(vm.IsCameraPreviewOn());
  // Closed page and hidden flyout: the preview ends and the camera is given up.
  vm.SetIsPageLoaded(false);
  vm.UpdateCameraPreview();
  vm.Refresh();
  executor_.RunUntilIdle();
  EXPECT_FALSE(vm.IsCameraPreviewOn());
  EXPECT_EQ(vm.CameraSampler(), nullptr);
  EXPECT_TRUE(factory_.Last()->Released());
}

// Call 1 fails during the first presentation, hiding makes no attempt, and call 2 succeeds during
// the second. Without the retry on presenting, the remembered failure of cam-a would keep the
// camera closed.
TEST_F(CameraPageTest, PresentingTheFlyoutRetriesAFailedCamera) {
  factory_.FailAll(true);
  auto& vm = Make();
  executor_.Run(vm.SetFlyoutPresentedAsync(true));
  EXPECT_EQ(vm.CameraSamplerReady(), std::optional<bool>(false));
  executor_.Run(vm.SetFlyoutPresentedAsync(false));
  factory_.FailAll(false);
  executor_.Run(vm.SetFlyoutPresentedAsync(true));
  EXPECT_EQ(vm.CameraSamplerReady(), std::optional<bool>(true));
  EXPECT_EQ(factory_.Calls(), 2);
  EXPECT_EQ(vm.Cameras().size(), 2u);
}

TEST_F(CameraPageTest, APreviewReadingShowsTheFace) {
  settings_->Set(PageRules::kSourceKey, "Camera");
  settings_->Set(PageRules::kProfileKey, CameraProfile("cam-a")->ToJson());
  // Set on the factory before a sampler exists, so the one made for the loaded page starts out
  // with this face.
  factory_.SetSample(CameraSample("cam-a"));
  auto& vm = Make();
  vm.PageLoaded();
  executor_.RunUntilIdle();
  // An open sampler and a matching profile are not enough: until a reading has brought a face, the
  // format counts as unverified and the sliders stay locked.
  EXPECT_FALSE(vm.IsCameraFormatVerified());
  EXPECT_FALSE(vm.CanAdjustSliders());
  const auto before = clock_->Now();
  Drive(vm.RefreshReadingsAsync());
  ASSERT_TRUE(vm.PreviewSample());
  // Strictly later, because Drive moves the clock while the reading waits for a frame.
  EXPECT_GT(vm.PreviewReadAt(), before);
  EXPECT_GE(vm.PreviewReadAt(), vm.PreviewSample()->Timestamp);
  EXPECT_TRUE(vm.IsCameraFormatVerified());
  EXPECT_TRUE(vm.CanAdjustSliders());
  ASSERT_TRUE(vm.Sample());
  EXPECT_EQ(*vm.Sample(), *vm.PreviewSample());
  ASSERT_EQ(vm.RegionColours()->size(), kRegionCount);
  EXPECT_FALSE(vm.PreviewReadInFlight());
  // The same face again keeps the same colours array.
  const auto colours = vm.RegionColours();
  Drive(vm.RefreshPreviewAsync());
  EXPECT_EQ(factory_.Last()->Samples(), 2);
  EXPECT_EQ(vm.RegionColours(), colours);
}

TEST_F(CameraPageTest, WithoutAFaceTheRegionColoursComeFromTheProfile) {
  settings_->Set(PageRules::kSourceKey, "Camera");
  settings_->Set(PageRules::kProfileKey, CameraProfile("cam-a")->ToJson());
  auto& vm = Make();
  EXPECT_FALSE(vm.Sample());
  // Without a sample the colours fall back to the profile's, one for each region, as long as the
  // profile was measured with the page's current source.
  EXPECT_EQ(vm.RegionColours()->size(), kRegionCount);
  // A profile from the other source shows nothing.
  vm.SetSource(FaceSource::Simulated);
  executor_.RunUntilIdle();
  EXPECT_TRUE(vm.RegionColours()->empty());
}

TEST_F(CameraPageTest, StoppingAReadingEndsItQuietly) {
  auto& vm = Make();
  vm.PageLoaded();
  executor_.RunUntilIdle();
  factory_.Last()->SetSample(std::nullopt);
  // With no face the reading keeps waiting for one (up to 5 s).
  auto reading = executor_.Start(vm.RefreshReadingsAsync());
  // Running without advancing the clock leaves the reading waiting, so it is still in flight
  // below.
  executor_.RunUntilIdle();
  ASSERT_TRUE(vm.PreviewReadInFlight());
  // A second reading does not start while one is in flight.
  const int samples = factory_.Last()->Samples();
  executor_.Run(vm.RefreshPreviewAsync());
  EXPECT_EQ(factory_.Last()->Samples(), samples);
  auto stop = executor_.Start(vm.StopReadingAsync());
  executor_.AdvanceAndRun(*clock_, std::chrono::milliseconds(100));
  EXPECT_TRUE(stop.Done());
  ASSERT_TRUE(reading.Done());
  // Being stopped is not a failure: the task completes normally, unlike one that runs out of time.
  EXPECT_FALSE(reading.Failed());
  EXPECT_FALSE(vm.PreviewReadInFlight());
  EXPECT_FALSE(vm.PreviewSample());
}

TEST_F(CameraPageTest, AReadingWithoutAFaceFailsItsTask) {
  auto& vm = Make();
  vm.PageLoaded();
  executor_.RunUntilIdle();
  factory_.Last()->SetSample(std::nullopt);
  auto reading = executor_.Start(vm.RefreshReadingsAsync());
  // Six virtual seconds go past the five that a reading waits for a face. The in-flight flag must
  // be cleared on this path too, or later readings would be turned away.
  executor_.AdvanceAndRun(*clock_, std::chrono::seconds(6));
  ASSERT_TRUE(reading.Done());
  EXPECT_TRUE(reading.Failed());
  EXPECT_FALSE(vm.PreviewReadInFlight());
}

TEST_F(CameraPageTest, CameraControlsPreferTheSamplersOwn) {
  auto& vm = Make();
  const FaceSample sample = CameraSample("cam-a");
  EXPECT_EQ(vm.CameraControls(std::nullopt), std::nullopt);
  EXPECT_EQ(vm.CameraControls(sample), sample.Camera->Controls);
  // Sampler() creates the sampler on demand, so the checks without one had to come first.
  ASSERT_NE(vm.Sampler(), nullptr);
  // A sampler that has reported nothing yet leaves the sample's.
  EXPECT_EQ(vm.CameraControls(sample), sample.Camera->Controls);
  CameraControlStatusSet automatic{
      CameraControlStatus{CameraControlState::Automatic, std::nullopt, std::nullopt},
      CameraControlStatus{CameraControlState::Automatic, std::nullopt, std::nullopt}};
  factory_.Last()->SetControlStatus(automatic);
  EXPECT_EQ(vm.CameraControls(sample), automatic);
}

TEST_F(CameraPageTest, AccessDeniedCountsOnlyForTheCamera) {
  settings_->Set(PageRules::kSourceKey, "Camera");
  settings_->Set(PageRules::kProfileKey, CameraProfile("cam-a")->ToJson());
  auto& vm = Make();
  cameras_->SetAccessDenied(true);
  EXPECT_TRUE(vm.AccessDenied());
  EXPECT_TRUE(vm.IsCameraAccessDenied());
  // The denial decides the line even though the profile fits the active camera.
  EXPECT_EQ(vm.LineState(), (looks::LineState{IntelligentLightingState::CannotReach,
                                              LightingActivityReason::CameraAccessDenied}));
  vm.SetSource(FaceSource::Simulated);
  executor_.RunUntilIdle();
  // The service's denial holds under both sources; what the source changes is whether it concerns
  // the page.
  EXPECT_TRUE(vm.AccessDenied());
  EXPECT_FALSE(vm.IsCameraAccessDenied());
}

TEST_F(CameraPageTest, DisposeReleasesTheCamera) {
  factory_.HoldReleases(true);
  auto& vm = Make();
  vm.PageLoaded();
  executor_.RunUntilIdle();
  const auto camera = factory_.Last();
  ASSERT_NE(camera, nullptr);
  auto disposed = executor_.Start(vm.DisposeAsync());
  executor_.RunUntilIdle();
  EXPECT_FALSE(vm.IsCameraPreviewOn());
  // Disposal has ended the preview but stays pending until the release is finished, so its
  // completion means that the camera has been released.
  EXPECT_FALSE(disposed.Done());
  camera->FinishRelease();
  executor_.RunUntilIdle();
  EXPECT_TRUE(disposed.Done());
  EXPECT_TRUE(camera->Released());
  // Events after disposal change nothing.
  cameras_->SelectCamera(cam_b_);
  // The fixture owns the page until its destructor, so a disposed page can still be asked.
  EXPECT_EQ(vm.CameraSwitchGeneration(), 0u);
}

TEST_F(CameraPageTest, SelectingTheMeasuredCameraMakesTheProfileValidAgain) {
  cameras_->SelectCamera(cam_b_);
  settings_->Set(PageRules::kSourceKey, "Camera");
  settings_->Set(PageRules::kProfileKey, CameraProfile("cam-a")->ToJson());
  auto& vm = Make();
  EXPECT_EQ(vm.LineState().Reason, LightingActivityReason::CameraChanged);
  EXPECT_EQ(vm.StateAction(), IntelligentLightingAction::RefreshMeasurements);
  executor_.Run(vm.LoadCamerasAsync());
  executor_.Run(vm.SelectCameraAsync(cam_a_));
  executor_.RunUntilIdle();
  EXPECT_EQ(vm.SelectedCamera(), cam_a_);
  EXPECT_EQ(vm.LineState().Reason, LightingActivityReason::None);
  // The fallback is true, so reading false shows that the flag was stored as false and not merely
  // removed.
  EXPECT_FALSE(settings_->Get(PageRules::kCameraChangedKey, true));
}

TEST_F(CameraPageTest, CameraSwitchesOfTheSimulatedSourceOnlyMoveTheSelection) {
  settings_->Set(PageRules::kSourceKey, "Simulated");
  auto& vm = Make();
  vm.PageLoaded();
  executor_.RunUntilIdle();
  EXPECT_FALSE(vm.IsCameraPreviewOn());
  cameras_->SelectCamera(cam_b_);
  executor_.RunUntilIdle();
  EXPECT_EQ(vm.SelectedCamera(), cam_b_);
  // A switch under the simulated source has no camera sampler to restart, so it neither counts nor
  // calls the factory.
  EXPECT_EQ(vm.CameraSwitchGeneration(), 0u);
  EXPECT_EQ(factory_.Calls(), 0);
}

TEST_F(CameraPageTest, WhileMeasuringThePageShowsTheMeasurementsFaces) {
  factory_.SetSample(CameraSample("cam-a"));
  auto& vm = Make();
  vm.PageLoaded();
  executor_.RunUntilIdle();
  const auto camera = factory_.Last();
  ASSERT_NE(camera, nullptr);
  auto measuring = executor_.Start(vm.MeasureAsync());
  // Half a second gets the measurement under way without letting it finish.
  executor_.AdvanceAndRun(*clock_, std::chrono::milliseconds(500));
  ASSERT_TRUE(vm.IsMeasuring());
  const int samples = camera->Samples();
  ASSERT_GT(samples, 0);
  // While a measurement uses the camera, the preview keeps no sample of its own, and Sample()
  // passes on the camera's latest one.
  executor_.Run(vm.RefreshPreviewAsync());
  EXPECT_FALSE(vm.PreviewReadInFlight());
  EXPECT_FALSE(vm.PreviewSample());
  ASSERT_TRUE(vm.Sample());
  EXPECT_EQ(*vm.Sample(), *camera->LatestSample());
  executor_.Run(vm.CancelAsync());
  // The clock runs on so that waits left in the cancelled task can end.
  executor_.AdvanceAndRun(*clock_, std::chrono::seconds(30));
  EXPECT_TRUE(measuring.Done());
}

TEST_F(CameraPageTest, AReadingKeepsTheCameraUntilItEnds) {
  factory_.SetSample(CameraSample("cam-a"));
  auto& vm = Make();
  // Neither the page nor the flyout shows: the reading makes the sampler and gives it up after.
  auto reading = executor_.Start(vm.RefreshReadingsAsync());
  executor_.RunUntilIdle();
  ASSERT_TRUE(vm.PreviewReadInFlight());
  const auto camera = factory_.Last();
  ASSERT_NE(camera, nullptr);
  // A refresh gives up a camera that neither page nor flyout shows. The reading in flight counts
  // as a user and must prevent that.
  vm.Refresh();
  EXPECT_EQ(vm.CameraSampler(), camera);
  executor_.AdvanceAndRun(*clock_, std::chrono::milliseconds(200));
  ASSERT_TRUE(reading.Done());
  EXPECT_FALSE(reading.Failed());
  // The face outlives the sampler that delivered it.
  EXPECT_TRUE(vm.PreviewSample());
  EXPECT_EQ(vm.CameraSampler(), nullptr);
  EXPECT_TRUE(camera->Released());
}

TEST_F(CameraPageTest, HoldingCameraSettingsIsStoredOnlyWhenItChanges) {
  auto& vm = Make();
  ASSERT_TRUE(vm.HoldCameraSettings());
  changed_.clear();
  vm.SetHoldCameraSettings(true);
  EXPECT_EQ(Changes("HoldCameraSettings"), 0);
  // The value was already true without being stored, so setting true again leaves the key absent.
  EXPECT_EQ(settings_->Get(PageRules::kHoldCameraKey, std::string("unset")), "unset");
  vm.SetHoldCameraSettings(false);
  EXPECT_FALSE(vm.HoldCameraSettings());
  EXPECT_FALSE(vm.Controller().HoldCameraSettings());
  EXPECT_FALSE(settings_->Get(PageRules::kHoldCameraKey, true));
  EXPECT_EQ(Changes("HoldCameraSettings"), 1);
}

// The three requests are started before the executor is run to idle. The outcome must be that of
// the last one, with no camera left open by the first.
TEST_F(CameraPageTest, FlyoutPresentationsApplyInOrder) {
  auto& vm = Make();
  auto shown = executor_.Start(vm.SetFlyoutPresentedAsync(true));
  auto hidden = executor_.Start(vm.SetFlyoutPresentedAsync(false));
  // The same value again answers the presentation already under way.
  auto again = executor_.Start(vm.SetFlyoutPresentedAsync(false));
  executor_.RunUntilIdle();
  ASSERT_TRUE(shown.Done() && hidden.Done() && again.Done());
  EXPECT_FALSE(vm.IsFlyoutPresented());
  EXPECT_FALSE(vm.IsCameraPreviewOn());
  EXPECT_EQ(vm.CameraSampler(), nullptr);
  // Hidden before its turn came: the first presentation loads no camera list.
  EXPECT_EQ(vm.Cameras().size(), 0u);
}

// A new sampler cannot be made while the old camera is being released, so the presentation's task
// waits for it. Opening too early would show as a second factory call while the release is held.
TEST_F(CameraPageTest, PresentingTheFlyoutWaitsForTheCamerasRelease) {
  factory_.HoldReleases(true);
  auto& vm = Make();
  ASSERT_NE(vm.Sampler(), nullptr);
  const auto first = factory_.Last();
  vm.ReleaseCameraSampler();
  auto shown = executor_.Start(vm.SetFlyoutPresentedAsync(true));
  executor_.RunUntilIdle();
  EXPECT_FALSE(shown.Done());
  EXPECT_FALSE(vm.IsCameraPreviewOn());
  EXPECT_EQ(factory_.Calls(), 1);
  first->FinishRelease();
  executor_.RunUntilIdle();
  EXPECT_TRUE(shown.Done());
  EXPECT_TRUE(vm.IsCameraPreviewOn());
  EXPECT_EQ(factory_.Calls(), 2);
}

}  // namespace
}  // namespace lumora::looks
