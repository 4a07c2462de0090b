// Disposing the preview while a step waits for a light that never answers: the step ends, so the
// engine's teardown is not held up by it.
#include "engine/scenes/scene_preview_session.h"

#include <gtest/gtest.h>

#include <boost/asio/use_future.hpp>
#include <chrono>
#include <future>
#include <memory>
#include <vector>

#include "engine/base/runtime/runtime.h"
#include "testing/held_write_controller.h"

namespace lumora::scenes {
namespace {

const core::LightCapabilities kWhite{.HasDiscretePower = true,
                                     .HasWhite = true,
                                     .MinTemperatureK = 2700.0,
                                     .MaxTemperatureK = 6500.0};

core::LightControlState Showing(double brightness) {
  return {.IsOn = true,
          .Brightness = brightness,
          .Mode = "white",
          .TemperatureK = 4000,
          .Availability = core::LightAvailability::Ready};
}

TEST(ScenePreviewSessionTest, DisposalEndsStepsWaitingForALight) {
  core::Runtime runtime(2, 1);
  const core::Executor ex = runtime.GetExecutor();
  auto held = std::make_shared<testing::HeldWriteController>("desk", kWhite, Showing(40));
  ScenePreviewSession preview(
      [held] { return std::vector<std::shared_ptr<core::ILightController>>{held}; }, nullptr, ex);
  preview.Open();
  held->SetState(Showing(70));
  held->Hold();
  // The put-back of the room and the step queued behind it.
  const core::Completion<> restore = preview.RestoreRoomAsync({});
  const core::Completion<> settled = preview.SettledAsync();
  ASSERT_TRUE(held->WaitForHeld(1));

  auto disposed = core::Spawn(ex, preview.DisposeAsync(), boost::asio::use_future);
  const bool ended = disposed.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  held->Release();  // a disposal that left the step waiting ends now
  disposed.get();
  EXPECT_TRUE(ended) << "disposal waited for the light";
  EXPECT_TRUE(restore.IsCompleted());
  EXPECT_TRUE(settled.IsCompleted());
}

}  // namespace
}  // namespace lumora::scenes
