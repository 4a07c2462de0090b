// The camera functions driven through dlopen only, with the fake app camera registered as the
// app's host, one child process per scenario.
#include <gtest/gtest.h>

#include <boost/json/serialize.hpp>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "testing/camera/fake_app_camera.h"
#include "testing/native/lighting_snapshot_reader.h"
#include "testing/native/native_scenario.h"

namespace lumora::testing {
namespace {

using namespace std::chrono_literals;

// Passed to each scenario in these tests, so none of them depends on real lights.
const ScenarioEnvironment kMockLights = {{"LUMORA_MOCK_LIGHTS", "1"},
                                         {"LUMORA_UITEST_NO_REAL_LIGHTS", "1"}};

// Waits up to `limit` until `done` holds.
bool Eventually(const std::function<bool()>& done, std::chrono::milliseconds limit = 5000ms) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// The fake app camera registered as the app's, with two cameras listed.
struct AppCamera {
  // Ties the two sides together: the fake gets the library's three report functions, then the
  // library gets the fake's four. The fake has to exist first, since the library may call it once
  // it is registered.
  explicit AppCamera(NativeBinding& lib)
      : lib(lib), app({lib.lm_camera_format, lib.lm_camera_frame, lib.lm_camera_stopped}) {
    lib.lm_camera_set_host(&FakeAppCamera::StartFunction, &FakeAppCamera::StopFunction,
                           &FakeAppCamera::ReadFunction, &FakeAppCamera::SetAutomaticFunction);
    // One camera per line, with a tab between id and name.
    lib.lm_camera_devices("cam-a\tCamera A\ncam-b\tCamera B\n");
  }
  // The last snapshot's value of `key` as text; "" without a snapshot.
  std::string Key(const char* key) {
    // Each call takes a fresh snapshot, so a polled condition sees the current state.
    const std::string text = Take(lib, lib.lm_lighting_snapshot());
    if (text.empty()) return "";
    std::string why;
    const auto doc = ReadSnapshotStrictly(text, why);
    // EXPECT_TRUE records the failure at once, so a malformed snapshot fails the test even when a
    // later poll succeeds.
    EXPECT_TRUE(doc.has_value()) << why;
    // The value comes back as JSON text: a string keeps its quotes, while booleans and numbers are
    // bare. A key absent from the snapshot makes at() throw.
    return doc ? boost::json::serialize(doc->at(key)) : "";
  }

  // Only a reference, so the binding must outlive this object.
  NativeBinding& lib;
  FakeAppCamera app;
};

TEST(NativeCamera, FramesAndPreviewsOfAnUnstartedCameraAreDroppedSafely) {
  RunScenario(kMockLights, [](ScenarioContext& c) {
    NativeBinding& lib = c.lib;
    ASSERT_NE(lib.lm_camera_set_host, nullptr);
    FakeAppCamera app({lib.lm_camera_format, lib.lm_camera_frame, lib.lm_camera_stopped});
    lib.lm_camera_set_host(&FakeAppCamera::StartFunction, &FakeAppCamera::StopFunction,
                           &FakeAppCamera::ReadFunction, &FakeAppCamera::SetAutomaticFunction);
    // A line without a tab, then a null list: the library has to survive both before it gets a
    // proper list.
    lib.lm_camera_devices("front\tFront Camera\nbroken line\n");
    lib.lm_camera_devices(nullptr);
    lib.lm_camera_devices("front\tFront Camera\n");

    // Nobody asked for the camera: frames, formats and reports reach nothing.
    app.PushPattern(8, 4, 20);
    app.JoinPattern();
    lib.lm_camera_format(nullptr, 30, 1);
    lib.lm_camera_stopped();
    // 64 bytes hold exactly one 4 by 4 image at four bytes per pixel, or 16 bytes per row.
    const std::vector<std::uint8_t> pixels(64, 1);
    struct Bad {
      const std::uint8_t* pixels;
      std::int32_t width, height, row_bytes;
    };
    // Rows of 12 and 15 bytes are too short for four pixels; then come a null pointer, a huge
    // width and a negative one. The huge width is chosen for overflow: 0x40000001 times 4 is
    // 0x100000004, which wraps to 4 in 32 bits and would then match the row size given.
    for (const Bad& bad :
         {Bad{pixels.data(), 4, 4, 12}, Bad{pixels.data(), 4, 4, 15}, Bad{nullptr, 4, 4, 16},
          Bad{pixels.data(), 0x40000001, 1, 4}, Bad{pixels.data(), -4, 4, 16}}) {
      lib.lm_camera_frame(bad.pixels, bad.width, bad.height, bad.row_bytes);
    }

    std::vector<std::uint8_t> buffer(128, 0);
    // Start at -1, so the zeros checked below must have been written by the call.
    std::int32_t width = -1, height = -1;
    // Without a frame the call returns the version it was given, here 7, and it must accept null
    // pointers even with a capacity of 128.
    EXPECT_EQ(lib.lm_camera_preview(7, nullptr, 128, nullptr, nullptr), 7);
    EXPECT_EQ(lib.lm_camera_preview(7, buffer.data(), 128, &width, &height), 7);
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 0);
    // The pixel buffer stays untouched when there is no frame to copy.
    EXPECT_EQ(buffer, std::vector<std::uint8_t>(128, 0));
    EXPECT_TRUE(app.Starts().empty());
    EXPECT_EQ(app.Stops(), 0);
  });
}

TEST(NativeCamera, TheFaceViewBeforeAnyPublishDrawsNothingAndStillTurns) {
  RunScenario(kMockLights, [](ScenarioContext& c) {
    NativeBinding& lib = c.lib;
    // Filled with -1, so any value the call writes would show in the comparison below.
    std::vector<float> items(14, -1);
    EXPECT_EQ(lib.lm_lighting_face(0xFFFFFFFF, 0xFF0000FF, items.data(), 14, 400, 300), 0);
    // A null buffer with a large claimed capacity: the call has to return 0 without writing
    // through the pointer.
    EXPECT_EQ(lib.lm_lighting_face_points(0xFFFFFFFF, 0xFF0000FF, nullptr, 1 << 20, 400, 300), 0);
    EXPECT_EQ(items, std::vector<float>(14, -1));
    EXPECT_EQ(lib.lm_lighting_face_input(0, 400, 300, 200, 150), 0);
    // The same first argument, 4, gives 1 when followed by 1 and 0 when followed by 7, so the
    // result depends on the value as well as on the kind of input.
    EXPECT_EQ(lib.lm_lighting_face_input(4, 400, 300, 1, 0), 1);
    EXPECT_EQ(lib.lm_lighting_face_input(4, 400, 300, 7, 0), 0);
    EXPECT_EQ(lib.lm_lighting_face_input(9, 400, 300, 0, 0), 0);
  });
}

TEST(NativeCamera, TheFlyoutListsTheAppsCamerasAndSelectsTheFirst) {
  RunScenario(kMockLights, [](ScenarioContext& c) {
    AppCamera camera(c.lib);
    c.lib.lm_lighting_command("flyoutOpen", "", 0);
    EXPECT_TRUE(Eventually([&] {
      return camera.Key("cameras") ==
             R"([{"id":"cam-a","name":"Camera A"},{"id":"cam-b","name":"Camera B"}])";
    })) << camera.Key("cameras");
    // The quotes belong to the expected text, because Key returns JSON. The choice falls on the
    // first camera without any command naming it.
    EXPECT_EQ(camera.Key("selectedCameraId"), R"("cam-a")");
    // A new list reaches the open flyout.
    c.lib.lm_camera_devices("cam-b\tCamera B\n");
    // The new list replaces the old one: cam-a has to disappear, not merely be joined by cam-b.
    EXPECT_TRUE(Eventually([&] {
      return camera.Key("cameras") == R"([{"id":"cam-b","name":"Camera B"}])";
    })) << camera.Key("cameras");
    // Listing and selecting cameras must not start one.
    EXPECT_TRUE(camera.app.Starts().empty());
  });
}

TEST(NativeCamera, TheCameraSourceWithThePreviewStartsTheActiveCameraAndShowsItsFrames) {
  RunScenario(kMockLights, [](ScenarioContext& c) {
    AppCamera camera(c.lib);
    c.lib.lm_lighting_open();
    c.lib.lm_lighting_command("source", "Camera", 0);
    ASSERT_TRUE(Eventually([&] { return !camera.app.Starts().empty(); }));
    EXPECT_TRUE(Eventually([&] { return camera.Key("isCameraPreviewOn") == "true"; }));
    EXPECT_TRUE(Eventually([&] { return camera.Key("cameraSamplerReady") == "true"; }));
    // Gives the page time for further starts and stops before they are counted.
    std::this_thread::sleep_for(300ms);
    // The page settles on the camera: it runs (started once more than stopped).
    const std::size_t starts = camera.app.Starts().size();
    // Compares the balance, not a fixed number: one start and no stop passes, and so do two starts
    // with one stop.
    EXPECT_EQ(static_cast<int>(starts), camera.app.Stops() + 1);
    // Showing the preview again adds no second handler and no second start.
    c.lib.lm_lighting_command("flyoutOpen", "", 0);
    c.lib.lm_lighting_command("flyoutPreview", "", 1);
    c.lib.lm_lighting_command("source", "Camera", 0);
    c.lib.lm_lighting_open();
    // A second start might come late, so the count is compared only after a pause.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(camera.app.Starts().size(), starts);
    for (const auto& id : camera.app.Starts()) EXPECT_EQ(id, "cam-a");

    // The preview the app may draw is the frame it pushed, byte for byte.
    std::int32_t width = 0, height = 0;
    // 16 by 8 pixels at four bytes each, 512 bytes, which is exactly one frame.
    std::vector<std::uint8_t> buffer(16 * 8 * 4);
    // No frame has been pushed yet, so the version stays at the 0 passed in, even with the camera
    // running.
    EXPECT_EQ(c.lib.lm_camera_preview(0, buffer.data(), 0, &width, &height), 0);
    camera.app.PushPattern(16, 8, 1);
    camera.app.JoinPattern();
    const std::int64_t version = c.lib.lm_camera_preview(
        0, buffer.data(), static_cast<std::int32_t>(buffer.size()), &width, &height);
    // A version above the 0 passed in tells the caller that the buffer holds a newer frame.
    EXPECT_GT(version, 0);
    EXPECT_EQ(width, 16);
    EXPECT_EQ(height, 8);
    EXPECT_EQ(buffer, FakeAppCamera::Pattern(16, 8, 0));
  });
}

TEST(NativeCamera, AStoppedCameraIsStartedAgainAfterTheRetryDelayAndAMargin) {
  RunScenario(kMockLights, [](ScenarioContext& c) {
    AppCamera camera(c.lib);
    c.lib.lm_lighting_open();
    c.lib.lm_lighting_command("source", "Camera", 0);
    ASSERT_TRUE(Eventually([&] { return camera.Key("cameraSamplerReady") == "true"; }));
    // Start-up has to settle first, or a late start would be mistaken for the retry.
    std::this_thread::sleep_for(300ms);
    const std::size_t starts = camera.app.Starts().size();
    ASSERT_EQ(static_cast<int>(starts), camera.app.Stops() + 1);
    // Taken before the stop is reported, so the measured wait cannot come out shorter than the
    // real one.
    const auto stopped = std::chrono::steady_clock::now();
    camera.app.ReportStopped();
    // Asks for exactly one more start. The 10 s limit lies beyond the 6 s bound below, so a
    // restart that is merely late fails on its measured time.
    ASSERT_TRUE(Eventually([&] { return camera.app.Starts().size() == starts + 1; }, 10s));
    const auto waited = std::chrono::steady_clock::now() - stopped;
    // The service's 2 s back-off and the host's 250 ms.
    EXPECT_GE(waited, 2250ms);
    EXPECT_LT(waited, 6s);
    EXPECT_EQ(camera.app.Starts().back(), "cam-a");
  });
}

TEST(NativeCamera, ClosingTheFlyoutStopsTheCamera) {
  RunScenario(kMockLights, [](ScenarioContext& c) {
    AppCamera camera(c.lib);
    c.lib.lm_lighting_command("flyoutOpen", "", 0);
    c.lib.lm_lighting_command("flyoutPreview", "", 1);
    c.lib.lm_lighting_command("source", "Camera", 0);
    // The camera has to be running before the flyout closes, otherwise the stop awaited below
    // would prove nothing.
    ASSERT_TRUE(Eventually([&] { return camera.app.Starts().size() == 1; }));
    EXPECT_EQ(camera.app.Stops(), 0);
    c.lib.lm_lighting_command("flyoutClose", "", 0);
    // At once, or once the page has released the face sampler that used the camera.
    EXPECT_TRUE(Eventually([&] { return camera.app.Stops() >= 1; }));
    EXPECT_TRUE(Eventually([&] { return camera.Key("isCameraPreviewOn") == "false"; }));
  });
}

TEST(NativeCamera, ReportsFromInsideTheAppsStartFunctionDoNotHoldTheEngineUp) {
  // Each way of reporting back gets its own scenario, so a hang in one leaves no state behind for
  // the next.
  for (const auto on_start :
       {FakeAppCamera::OnStart::ReportFormat, FakeAppCamera::OnStart::ReportFormatAndFrame,
        FakeAppCamera::OnStart::ReportStopped}) {
    RunScenario(kMockLights, [on_start](ScenarioContext& c) {
      AppCamera camera(c.lib);
      // Set before the source command, because the start call it triggers is where the fake
      // reports back into the library.
      camera.app.SetOnStart(on_start);
      c.lib.lm_lighting_open();
      c.lib.lm_lighting_command("source", "Camera", 0);
      ASSERT_TRUE(Eventually([&] { return !camera.app.Starts().empty(); }));
      // The owner thread still runs words and the camera functions still answer.
      c.lib.lm_lighting_command("colourTolerance", "", 42);
      // The new value shows up only if the engine goes on handling commands after the nested
      // report.
      EXPECT_TRUE(Eventually([&] { return camera.Key("colourTolerancePercent") == "42"; }))
          << static_cast<int>(on_start);
      std::int32_t width = 0, height = 0;
      (void)c.lib.lm_camera_preview(0, nullptr, 0, &width, &height);
      // The results of these last calls are not checked; what matters is that they return, which
      // they would not do if the start call had left the engine blocked.
      c.lib.lm_camera_devices("cam-a\tCamera A\n");
    });
  }
}

}  // namespace
}  // namespace lumora::testing
