/*
 * Exercises the service against a fake app camera, with a virtual clock and a test executor, so
 * back-off, stall and preview limits are checked to the millisecond without waiting. The fake
 * calls the engine through plain function pointers, which reach the fixture's host through g_host.
 * Tests start and stop through the executor, push frames directly or from the fake, and then
 * compare service state, the app's recorded calls and log messages.
 */
#include "engine/looks/camera/native_camera_service.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "testing/camera/fake_app_camera.h"
#include "testing/scoped_app_log.h"
#include "testing/test_executor.h"
#include "testing/virtual_clock.h"

namespace lumora::looks {
namespace {

using namespace std::chrono_literals;
using ::testing::Contains;
using testing::FakeAppCamera;
using ::testing::Not;

// Plain functions carry no context, so the current fixture's host is kept here; only one fixture
// can be alive at a time.
CallbackCameraHost* g_host = nullptr;

void EngineFormat(const char* format, std::int32_t numerator, std::int32_t denominator) {
  g_host->SetFormat(format, numerator, denominator);
}
void EngineFrame(const std::uint8_t* pixels, std::int32_t width, std::int32_t height,
                 std::int32_t row_bytes) {
  // A buffer that OverBgra turns down is silently skipped.
  if (auto frame = NativeCameraFrame::OverBgra(pixels, width, height, row_bytes)) {
    g_host->Push(*frame);
  }
}
void EngineStopped() { g_host->Stopped(); }

class NativeCameraServiceTest : public ::testing::Test {
 protected:
  // The service already exists when this body runs. That works because the camera is chosen on
  // first use, not in Create.
  NativeCameraServiceTest() {
    g_host = host.get();
    host->Register({&FakeAppCamera::StartFunction, &FakeAppCamera::StopFunction,
                    &FakeAppCamera::ReadFunction, &FakeAppCamera::SetAutomaticFunction});
    host->SetDevices("front\tFront Camera\nback\tBack Camera\n");
  }
  ~NativeCameraServiceTest() override {
    // Joins the queued stops while g_host is still set, since app functions they call may report
    // back through it.
    executor.Run(service->DisposeAsync());
    g_host = nullptr;
  }

  void Start() { executor.Run(service->StartCameraAsync()); }
  // Goes straight to the host, so it can also push a frame after the camera has stopped. Rows are
  // tightly packed at four bytes per pixel.
  void Frame(std::int32_t width, std::int32_t height) {
    const auto pixels = FakeAppCamera::Pattern(width, height, 0);
    EngineFrame(pixels.data(), width, height, width * 4);
  }

  // Declared first because the service keeps a reference to the clock; service comes last and is
  // destroyed before everything it uses.
  testing::VirtualClock clock;
  testing::TestExecutor executor;
  testing::ScopedAppLog log{clock};
  std::string saved;
  std::shared_ptr<CallbackCameraHost> host = std::make_shared<CallbackCameraHost>();
  FakeAppCamera app{{&EngineFormat, &EngineFrame, &EngineStopped}};
  std::shared_ptr<NativeCameraService> service = NativeCameraService::Create(
      host, clock, executor.Get(),
      {[this] { return saved; }, [this](const std::string& id) { saved = id; }});
};

// Each row gets its own host, with devices but no registered app functions. The choice can
// therefore be tested, while the start must leave the camera not running.
TEST(NativeCameraServiceChoice, PicksTheSavedIdThenKivoThenTheFirst) {
  struct Case {
    std::string devices;
    std::string saved;
    std::string active;  // empty: none
  };
  const std::vector<Case> cases = {
      {"a\tA\nKivo\tK\nb\tB", "b", "b"},
      {"a\tA\nKivo\tK\nb\tB", "", "Kivo"},
      {"a\tA\nb\tB", "gone", "a"},
      {"", "a", ""},
  };
  testing::VirtualClock clock;
  testing::TestExecutor executor;
  for (const auto& c : cases) {
    auto host = std::make_shared<CallbackCameraHost>();
    host->SetDevices(c.devices);
    auto service =
        NativeCameraService::Create(host, clock, executor.Get(), {[&] { return c.saved; }, {}});
    // Row three has a saved id that is not in the list and no Kivo, so the first device wins; row
    // four has no devices, so the saved id does not help.
    const auto active = service->ActiveCamera();
    EXPECT_EQ(active ? active->Id() : "", c.active) << c.devices;
    executor.Run(service->StartCameraAsync());
    EXPECT_FALSE(service->IsActiveCameraRunning());
    executor.Run(service->DisposeAsync());
  }
}

TEST_F(NativeCameraServiceTest, SettingTheCameraStopsTheRunningOneAndRemembersIt) {
  Start();
  ASSERT_TRUE(service->IsActiveCameraRunning());
  int changes = 0;
  auto sub = service->ActiveCameraChanged.Subscribe([&] { ++changes; });
  auto cameras = executor.Run(service->GetCamerasAsync());
  ASSERT_EQ(cameras.size(), 2u);
  // Nothing was saved, so Front Camera is running here; the switch has to stop it before storing
  // the new choice.
  executor.Run(service->SetActiveCameraAsync(cameras[1]));
  EXPECT_FALSE(service->IsActiveCameraRunning());
  EXPECT_EQ(app.Stops(), 1);
  EXPECT_EQ(saved, "back");
  EXPECT_EQ(changes, 1);
  Start();
  // The second start goes through without moving the clock, since an ordinary stop sets no
  // back-off.
  EXPECT_EQ(app.Starts(), (std::vector<std::string>{"front", "back"}));
}

TEST_F(NativeCameraServiceTest, ARefusedStartBacksOffForTheRetryDelay) {
  app.AcceptStarts(false);
  Start();
  EXPECT_FALSE(service->IsActiveCameraRunning());
  EXPECT_THAT(log.Messages(), Contains("[camera] Could not start Front Camera."));
  // The app would accept from here on, so only the back-off can hold the next starts back.
  app.AcceptStarts(true);
  struct Step {
    core::Duration advance;
    std::size_t starts;
  };
  // The steps add up to 1 s, 1.999 s and 2 s after the refusal. The first two never reach the app,
  // so its count stays at 1 until the delay has fully passed.
  for (const Step& step : {Step{1s, 1}, Step{999ms, 1}, Step{1ms, 2}}) {
    clock.Advance(step.advance);
    Start();
    EXPECT_EQ(app.Starts().size(), step.starts);
  }
  EXPECT_TRUE(service->IsActiveCameraRunning());
}

TEST_F(NativeCameraServiceTest, ForcedRecoveryDeclaresOnlyAStalledCameraLost) {
  struct Case {
    bool frame;
    core::Duration age;
    bool lost;
  };
  // The last row has neither a frame nor a format, so there is no moment to measure a stall from
  // and the camera stays.
  const std::vector<Case> cases = {{true, 3s, false}, {true, 6s, true}, {false, 6s, false}};
  for (const auto& c : cases) {
    int lost = 0;
    auto sub = service->CameraLost.Subscribe([&] { ++lost; });
    // Row one leaves the camera running, so it is stopped to make the next start a real one. That
    // start also clears the frame state; otherwise row three would inherit the frame of row two.
    executor.Run(service->StopCameraAsync());
    clock.Advance(3s);  // past any back-off
    Start();
    ASSERT_TRUE(service->IsActiveCameraRunning());
    if (c.frame) Frame(4, 2);
    clock.Advance(c.age);
    // Counted per row, because the stop at the top of the loop may add one of its own.
    const int stops = app.Stops();
    executor.Run(service->RecoverPreviewAsync(true));
    EXPECT_EQ(lost, c.lost ? 1 : 0) << c.age.count();
    // A lost camera is told to stop; the recovery's own start then waits out the back-off.
    EXPECT_EQ(app.Stops() - stops, c.lost ? 1 : 0);
    EXPECT_EQ(service->IsActiveCameraRunning(), !c.lost);
  }
  EXPECT_THAT(log.Messages(),
              Contains("[camera] The camera stopped; trying it again in 2 seconds."));
}

TEST_F(NativeCameraServiceTest, AStoppedReportLosesTheCameraAndTellsTheAppToStop) {
  Start();
  int lost = 0;
  auto sub = service->CameraLost.Subscribe([&] { ++lost; });
  // The event is raised inside this call, so lost is 1 before the executor runs again; the stop
  // sent to the app is queued and needs RunUntilIdle.
  app.ReportStopped();
  EXPECT_EQ(lost, 1);
  EXPECT_FALSE(service->IsActiveCameraRunning());
  executor.RunUntilIdle();
  EXPECT_EQ(app.Stops(), 1);
  // A second report of the same start reaches nobody.
  app.ReportStopped();
  EXPECT_EQ(lost, 1);
}

TEST_F(NativeCameraServiceTest, AnAppReportingFromInsideItsStartDoesNotDeadlock) {
  // Both reports arrive before the start has returned and take the service's mutex, so holding it
  // across the call would hang here.
  app.SetOnStart(FakeAppCamera::OnStart::ReportFormatAndFrame);
  Start();
  EXPECT_TRUE(service->IsActiveCameraRunning());

  executor.Run(service->StopCameraAsync());
  app.SetOnStart(FakeAppCamera::OnStart::ReportStopped);
  int lost = 0;
  auto sub = service->CameraLost.Subscribe([&] { ++lost; });
  clock.Advance(3s);
  Start();
  EXPECT_FALSE(service->IsActiveCameraRunning());
  EXPECT_EQ(lost, 1);
  // One stop is the explicit one above; the other is sent by the service after the loss during the
  // start.
  EXPECT_EQ(app.Stops(), 2);
}

TEST_F(NativeCameraServiceTest, MatchesOnlyARecentFrameOfTheSize) {
  struct Case {
    std::int32_t width, height;
    core::Duration age;
    std::optional<std::int32_t> query_width, query_height;
    bool matches;
  };
  // The first row is recent but has the wrong size. The last shows that the limit is exclusive: a
  // frame exactly 1 s old no longer counts.
  const std::vector<Case> cases = {
      {1920, 1080, 500ms, 1280, 720, false},
      {1280, 720, 500ms, 1280, 720, true},
      {1280, 720, 500ms, std::nullopt, std::nullopt, true},
      {1280, 720, 1s, std::nullopt, std::nullopt, false},
  };
  Start();
  EXPECT_FALSE(service->HasRecentFrame());
  for (const auto& c : cases) {
    Frame(c.width, c.height);
    clock.Advance(c.age);
    EXPECT_EQ(service->MatchesRecentFrame(c.query_width, c.query_height), c.matches)
        << c.width << " " << c.age.count();
  }
  executor.Run(service->StopCameraAsync());
  // A frame pushed after the stop must not make the service look live.
  Frame(1280, 720);
  EXPECT_FALSE(service->HasRecentFrame());
}

TEST_F(NativeCameraServiceTest, ThePreviewIsKeptOnlyWhileAskedFor) {
  Start();
  std::vector<std::uint8_t> buffer(4 * 2 * 4, 0);
  std::int32_t width = -1, height = -1;
  Frame(4, 2);
  // Nobody had asked before the first frame, so it was not kept: version 0, width 0. This call
  // opens the one-second window in which the next frame is kept.
  EXPECT_EQ(service->CopyPreview(0, buffer.data(), 32, &width, &height), 0);
  EXPECT_EQ(width, 0);

  Frame(4, 2);
  // The 4 by 2 frame needs 32 bytes, so 31 is one short; the version stays at 0, but the size is
  // still reported.
  EXPECT_EQ(service->CopyPreview(0, buffer.data(), 31, &width, &height), 0);
  EXPECT_EQ(width, 4);
  EXPECT_EQ(height, 2);
  EXPECT_EQ(service->CopyPreview(0, nullptr, 32, nullptr, nullptr), 0);
  const std::int64_t version = service->CopyPreview(0, buffer.data(), 32, &width, &height);
  EXPECT_EQ(version, 1);
  EXPECT_EQ(buffer, FakeAppCamera::Pattern(4, 2, 0));
  EXPECT_EQ(service->CopyPreview(version, buffer.data(), 32, &width, &height), version);

  // The request is now exactly 1000 ms old, which is outside the window, so the next frame is not
  // kept and the version stays at 1.
  clock.Advance(1s);
  Frame(4, 2);
  EXPECT_EQ(service->CopyPreview(version, buffer.data(), 32, &width, &height), version);
}

TEST_F(NativeCameraServiceTest, FramesFromTheAppsThreadMeetPreviewCopiesOnAnother) {
  Start();
  std::atomic<int> frames{0};
  auto sub = service->CameraFrameArrived.Subscribe(
      [&](ICameraService*, const NativeCameraFrame&) { ++frames; });
  std::vector<std::uint8_t> buffer(8 * 4 * 4, 0);
  std::int32_t width = 0, height = 0;
  // Opens the window before any frame is pushed. The virtual clock then stands still, so it does
  // not close and all 200 frames are kept.
  std::int64_t version = service->CopyPreview(0, buffer.data(), 128, &width, &height);
  app.PushPattern(8, 4, 200);
  for (int i = 0; i < 200; ++i) {
    version = service->CopyPreview(version, buffer.data(), 128, &width, &height);
  }
  app.JoinPattern();
  EXPECT_EQ(frames.load(), 200);
  // Passing 0 forces a full copy even if the loop already had the latest version. Patterns count
  // from 0, so version 200 holds pattern 199.
  EXPECT_EQ(service->CopyPreview(0, buffer.data(), 128, &width, &height), 200);
  EXPECT_EQ(buffer, FakeAppCamera::Pattern(8, 4, 199));
  executor.Run(service->StopCameraAsync());
  // Frames after the stop are dropped before the event, so the count stays at 200.
  app.PushPattern(8, 4, 5);
  app.JoinPattern();
  EXPECT_EQ(frames.load(), 200);
}

TEST_F(NativeCameraServiceTest, DenyingAccessBlocksStartsAndIsAnnouncedOnChange) {
  int changes = 0;
  auto sub = service->AccessChanged.Subscribe([&] { ++changes; });
  service->SetAccessDenied(true);
  // Repeating the same value returns early and raises no event.
  service->SetAccessDenied(true);
  EXPECT_EQ(changes, 1);
  Start();
  EXPECT_TRUE(app.Starts().empty());
  service->SetAccessDenied(false);
  EXPECT_EQ(changes, 2);
  Start();
  EXPECT_TRUE(service->IsActiveCameraRunning());
}

TEST_F(NativeCameraServiceTest, AllowingAccessClearsTheBackOff) {
  app.AcceptStarts(false);
  Start();
  app.AcceptStarts(true);
  // The clock has not moved since the refusal, so the start below would still be held back for 2
  // s; changing the access flag clears that.
  service->SetAccessDenied(true);
  service->SetAccessDenied(false);
  Start();
  EXPECT_TRUE(service->IsActiveCameraRunning());
  EXPECT_THAT(log.Messages(), Contains("[camera] Started Front Camera."));
  EXPECT_THAT(log.Messages(), Not(Contains("[camera] Stopped the camera.")));
}

TEST_F(NativeCameraServiceTest, ControlsHoldThroughTheStartedCamera) {
  NativeCameraControls controls(host);
  EXPECT_EQ(controls.Inspect(), CameraControlStatusSet::None());
  core::CancellationSource cancelled;
  cancelled.Cancel();
  // HoldAsync is a coroutine, so the cancellation surfaces when the task is run.
  EXPECT_THROW(executor.Run(controls.HoldAsync(cancelled.Token())), core::OperationCanceled);

  Start();
  app.ScriptRead(0, 2, 0.01);
  app.ScriptRead(1, 2, 5000);
  EXPECT_EQ(controls.Inspect().Exposure->State, CameraControlState::Automatic);
  auto hold = executor.Run(controls.HoldAsync({}));
  executor.Run(hold->DisposeAsync());
  const auto calls = app.SetAutomaticCalls();
  ASSERT_GE(calls.size(), 4u);
  // Holding starts by switching automatic mode off, and disposing the hold ends by switching it on
  // again.
  EXPECT_EQ(calls.front(), std::make_pair(0, 0));
  EXPECT_EQ(calls.back().second, 1);
}

}  // namespace
}  // namespace lumora::looks
