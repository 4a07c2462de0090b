/*
 * Checks the parts of the lighting snapshot that depend on cameras: the camera list, the status
 * after a sampler failure, and the tracked face. The fixture joins a real page to fake cameras and
 * fake samplers, all driven by one virtual clock and a test executor. Settings and sampler
 * behaviour are set up before Make, then the executor runs the page's pending work, and
 * SnapshotFrom is called on the result. Tests that loop over cases dispose and drop the page at
 * the end of each pass.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/model/light_controller.h"
#include "engine/core/model/light_manager.h"
#include "engine/core/model/mock_lights.h"
#include "engine/looks/host/lighting_snapshot_from.h"
#include "engine/looks/page/page_rules.h"
#include "testing/camera/fake_camera_service.h"
#include "testing/in_memory_settings.h"
#include "testing/looks/face_sample_builders.h"
#include "testing/looks/fake_camera_sampler_factory.h"
#include "testing/looks/page_fixture.h"
#include "testing/test_executor.h"
#include "testing/virtual_clock.h"

namespace lumora::looks {
namespace {

using namespace std::chrono_literals;
namespace kit = ::lumora::testing;

// A Looks page over a fake camera service with two cameras and a fake sampler factory.
class SnapshotCameraTest : public kit::PageFixture {
 protected:
  SnapshotCameraTest() {
    for (const auto& light : core::MockLights::Create()) manager_->Add(light);
  }
  // The page uses the cameras and samplers of this fixture: it is disposed before they go.
  ~SnapshotCameraTest() override {
    // The samplers finish their releases before the page's disposal is run to its end. The last
    // RunUntilIdle then clears leftover work while the fixture's members still exist.
    for (const auto& sampler : factory_.All()) sampler->FinishRelease();
    if (page_) executor_.Run(page_->DisposeAsync());
    page_.reset();
    executor_.RunUntilIdle();
  }

  // Passing false gives the page a null camera service. The sampler factory is installed right
  // after construction, before a test asks the page for a sampler.
  IntelligentLightingViewModel& Make(bool with_cameras = true) {
    auto& page = MakePage(with_cameras ? cameras_ : nullptr, true);
    page.CreateCameraSampler = factory_.Factory();
    return page;
  }

  // A plausible 640 x 480 face of the camera.
  static FaceSample Face(std::string camera_id) {
    auto spec = kit::GreySpec(0.2);
    spec.Landmarks = kit::SharedLandmarks(kit::FrontalCamera());
    spec.Camera = kit::FixedCamera(std::move(camera_id));
    // The sampled picture's size has to match the frame delivered later, or the face is not
    // accepted as belonging to the current picture.
    spec.Camera->Identity->Width = 640;
    spec.Camera->Identity->Height = 480;
    return kit::BuildSample(spec);
  }

  std::shared_ptr<kit::FakeCamera> cam_a_ = std::make_shared<kit::FakeCamera>("cam-a", "Front");
  // The literal is split because a hex escape takes in as many hex digits as follow it: joined up,
  // the "c" and "a" of "cam" would become part of \x99.
  std::shared_ptr<kit::FakeCamera> cam_b_ = std::make_shared<kit::FakeCamera>("cam-b",
                                                                              "Desk \xE2\x80\x99"
                                                                              "cam");
  std::shared_ptr<kit::FakeCameraService> cameras_ = std::make_shared<kit::FakeCameraService>(
      *clock_, std::vector<std::shared_ptr<ICamera>>{cam_a_, cam_b_});
  // Built from clock_ and cameras_, so it must stay declared after cameras_.
  kit::FakeCameraSamplerFactory factory_{*clock_, cameras_.get()};
  // The page under test.
  std::unique_ptr<IntelligentLightingViewModel>& page_ = vm_;
};

TEST_F(SnapshotCameraTest, TheCameraListAndTheSelectedCamera) {
  struct Case {
    bool with_cameras;
    std::vector<CameraItem> expected;
    std::optional<std::string> selected;
  };
  const Case cases[] = {
      {true,
       {{"cam-a", "Front"},
        {"cam-b",
         "Desk \xE2\x80\x99"
         "cam"}},
       "cam-a"},
      {false, {}, std::nullopt},
  };
  for (const auto& c : cases) {
    auto& page = Make(c.with_cameras);
    executor_.Run(page.LoadCamerasAsync());
    const auto snapshot = SnapshotFrom(page, {.Revision = 1});
    EXPECT_EQ(snapshot.Cameras, c.expected);
    EXPECT_EQ(snapshot.SelectedCameraId, c.selected);
    const std::string text = WriteLightingSnapshot(snapshot);
    const char* written =
        c.with_cameras ? R"("cameras":[{"id":"cam-a","name":"Front"},)"
                         R"({"id":"cam-b","name":"Desk \u2019cam"}],"selectedCameraId":"cam-a",)"
                       : R"("cameras":[],"selectedCameraId":null,)";
    EXPECT_NE(text.find(written), std::string::npos) << text;
    executor_.Run(page.DisposeAsync());
    page_.reset();
  }
}

TEST_F(SnapshotCameraTest, AFailedCameraSamplerReplacesTheStatusOnlyForTheCamera) {
  struct Case {
    const char* source;
    bool fail;
    std::optional<bool> ready;
    bool fixed_status;
  };
  // In the last case the factory is told to fail too, but the simulated source leaves the camera
  // sampler's readiness unset, so the page's status stays.
  const Case cases[] = {
      {"Camera", true, false, true},
      {"Camera", false, true, false},
      {"Simulated", true, std::nullopt, false},
  };
  for (const auto& c : cases) {
    // New settings for each pass keep the source stored by the previous case out of this one.
    settings_ = std::make_shared<kit::InMemorySettingsService>();
    settings_->Set(PageRules::kSourceKey, c.source);
    factory_.FailAll(c.fail);
    auto& page = Make();
    // Asking for the sampler is what starts it. Its readiness is known once the executor has run
    // the pending work.
    page.Sampler();
    executor_.RunUntilIdle();
    ASSERT_EQ(page.CameraSamplerReady(), c.ready) << c.source << c.fail;
    const auto snapshot = SnapshotFrom(page, {});
    EXPECT_EQ(snapshot.CameraSamplerReady, c.ready);
    if (c.fixed_status) {
      EXPECT_EQ(snapshot.Status, "Couldn't start face tracking.");
    } else {
      EXPECT_EQ(snapshot.Status, page.Status());
    }
    executor_.Run(page.DisposeAsync());
    page_.reset();
  }
}

TEST_F(SnapshotCameraTest, TheTrackedFaceOnlyWhileTheFlyoutIsReady) {
  settings_->Set(PageRules::kSourceKey, "Camera");
  factory_.SetSample(Face("cam-a"));
  auto& page = Make();
  page.PageLoaded();
  executor_.RunUntilIdle();
  // Started and not run to its end, because the read waits on the virtual clock, which the next
  // step moves on by 100 ms.
  auto read = executor_.Start(page.RefreshReadingsAsync());
  executor_.AdvanceAndRun(*clock_, 100ms);
  ASSERT_TRUE(read.Done());
  ASSERT_TRUE(page.Sample());
  // The fake sampler starts no capture; a real one would have.
  executor_.Run(cameras_->StartCameraAsync());
  ASSERT_TRUE(cameras_->DeliverSolid(640, 480, 0, 0, 0));

  EXPECT_FALSE(SnapshotFrom(page, {.FlyoutReady = false}).TrackedFace);
  const auto snapshot = SnapshotFrom(page, {.FlyoutReady = true});
  ASSERT_TRUE(snapshot.TrackedFace);
  EXPECT_EQ(snapshot.TrackedFace->Width, 640);
  EXPECT_EQ(snapshot.TrackedFace->Height, 480);
  for (const auto& outlines : snapshot.TrackedFace->Regions) EXPECT_FALSE(outlines.empty());
  EXPECT_TRUE(snapshot.ReadingsLabel.starts_with("Last reading \xC2\xB7 "))
      << snapshot.ReadingsLabel;
  // A real sample is present, so the readings are measured and not predicted.
  EXPECT_FALSE(snapshot.Predicted);

  // A frame of another size: the face is not of the picture shown now.
  ASSERT_TRUE(cameras_->DeliverSolid(1280, 720, 0, 0, 0));
  // The sample and the flyout are unchanged since the check that found a face, so the frame's new
  // size alone accounts for the loss.
  EXPECT_FALSE(SnapshotFrom(page, {.FlyoutReady = true}).TrackedFace);
}

}  // namespace
}  // namespace lumora::looks
