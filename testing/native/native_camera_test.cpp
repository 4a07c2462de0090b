// The camera functions driven through dlopen only, with the fake app camera registered as the
// app's host, one child process per scenario.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "testing/camera/fake_app_camera.h"
#include "testing/native/native_scenario.h"

namespace lumora::testing {
namespace {

const ScenarioEnvironment kMockLights = {{"LUMORA_MOCK_LIGHTS", "1"},
                                         {"LUMORA_UITEST_NO_REAL_LIGHTS", "1"}};

TEST(NativeCamera, FramesAndPreviewsOfAnUnstartedCameraAreDroppedSafely) {
  RunScenario(kMockLights, [](ScenarioContext& c) {
    NativeBinding& lib = c.lib;
    ASSERT_NE(lib.lm_camera_set_host, nullptr);
    FakeAppCamera app({lib.lm_camera_format, lib.lm_camera_frame, lib.lm_camera_stopped});
    lib.lm_camera_set_host(&FakeAppCamera::StartFunction, &FakeAppCamera::StopFunction,
                           &FakeAppCamera::ReadFunction, &FakeAppCamera::SetAutomaticFunction);
    lib.lm_camera_devices("front\tFront Camera\nbroken line\n");
    lib.lm_camera_devices(nullptr);
    lib.lm_camera_devices("front\tFront Camera\n");

    // Nobody asked for the camera: frames, formats and reports reach nothing.
    app.PushPattern(8, 4, 20);
    app.JoinPattern();
    lib.lm_camera_format(nullptr, 30, 1);
    lib.lm_camera_stopped();
    const std::vector<std::uint8_t> pixels(64, 1);
    struct Bad {
      const std::uint8_t* pixels;
      std::int32_t width, height, row_bytes;
    };
    for (const Bad& bad :
         {Bad{pixels.data(), 4, 4, 12}, Bad{pixels.data(), 4, 4, 15}, Bad{nullptr, 4, 4, 16},
          Bad{pixels.data(), 0x40000001, 1, 4}, Bad{pixels.data(), -4, 4, 16}}) {
      lib.lm_camera_frame(bad.pixels, bad.width, bad.height, bad.row_bytes);
    }

    std::vector<std::uint8_t> buffer(128, 0);
    std::int32_t width = -1, height = -1;
    EXPECT_EQ(lib.lm_camera_preview(7, nullptr, 128, nullptr, nullptr), 7);
    EXPECT_EQ(lib.lm_camera_preview(7, buffer.data(), 128, &width, &height), 7);
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 0);
    EXPECT_EQ(buffer, std::vector<std::uint8_t>(128, 0));
    EXPECT_TRUE(app.Starts().empty());
    EXPECT_EQ(app.Stops(), 0);
  });
}

TEST(NativeCamera, TheFaceViewBeforeAnyPublishDrawsNothingAndStillTurns) {
  RunScenario(kMockLights, [](ScenarioContext& c) {
    NativeBinding& lib = c.lib;
    std::vector<float> items(14, -1);
    EXPECT_EQ(lib.lm_lighting_face(0xFFFFFFFF, 0xFF0000FF, items.data(), 14, 400, 300), 0);
    EXPECT_EQ(lib.lm_lighting_face_points(0xFFFFFFFF, 0xFF0000FF, nullptr, 1 << 20, 400, 300), 0);
    EXPECT_EQ(items, std::vector<float>(14, -1));
    EXPECT_EQ(lib.lm_lighting_face_input(0, 400, 300, 200, 150), 0);
    EXPECT_EQ(lib.lm_lighting_face_input(4, 400, 300, 1, 0), 1);
    EXPECT_EQ(lib.lm_lighting_face_input(4, 400, 300, 7, 0), 0);
    EXPECT_EQ(lib.lm_lighting_face_input(9, 400, 300, 0, 0), 0);
  });
}

}  // namespace
}  // namespace lumora::testing
