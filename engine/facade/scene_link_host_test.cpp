/*
 * Runs the host over a scripted scene source, a scene service and a light controller that can hold
 * its writes back. Work moves on when a test runs the executor until idle, so the state between a
 * request and its end can be checked. A switch by the source travels through the link service to
 * Apply, and the controller's write count shows which way the scene took. The last test takes the
 * default programs instead of scripted ones.
 */
#include "engine/facade/scene_link_host.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/scenes/settings_scene_store.h"
#include "testing/held_write_controller.h"
#include "testing/in_memory_settings.h"
#include "testing/test_executor.h"
#include "testing/virtual_clock.h"

namespace lumora::facade {
namespace {

using scenes::links::ExternalScene;
using scenes::links::ISceneSourceListener;
using scenes::links::SceneLinkSource;
using scenes::links::SceneLinkStatus;

// A Kivo Studio that lists two scenes once connected and switches when the test says so.
class ScriptedSource final : public scenes::links::ISceneSource {
 public:
  SceneLinkSource Kind() const override { return SceneLinkSource::Kivo; }
  // Keeps the listener for SwitchTo, so a test has to start the links and run the executor before
  // it switches; until then the pointer is null.
  core::Task<SceneLinkStatus> RunAsync(ISceneSourceListener& listener,
                                       core::CancellationToken stop) override {
    listener_ = &listener;
    listener.Catalogue({ExternalScene{"live", "Live"}, ExternalScene{"break", "Break"}});
    // Nothing completes this completion, so the source stays connected until stop ends the wait.
    co_await core::Completion<>().Wait(stop);
    co_return SceneLinkStatus::NotRunning;
  }
  void SwitchTo(const std::string& external_id) { listener_->Current(external_id, true); }

 private:
  ISceneSourceListener* listener_ = nullptr;
};

class SceneLinkHostTest : public ::testing::Test {
 protected:
  // The light gets its state before the capture, so that the scene holds a ready light that is on.
  SceneLinkHostTest() {
    controller_->SetState(core::LightControlState{.IsOn = true,
                                                  .Brightness = 40,
                                                  .Mode = "white",
                                                  .TemperatureK = 4000,
                                                  .Availability = core::LightAvailability::Ready});
    scene_id_ = scenes_->Capture("Desk", {controller_}).Id;
  }
  // Stops the links first, because their applies use the scene service and run their waits in the
  // background scope; the scope goes last.
  ~SceneLinkHostTest() override {
    executor_.Run(host_.DisposeAsync());
    executor_.Run(scenes_->DisposeAsync());
    executor_.Run(background_.DisposeAsync());
  }

  testing::TestExecutor executor_;
  testing::VirtualClock clock_;
  std::shared_ptr<testing::InMemorySettingsService> settings_ =
      std::make_shared<testing::InMemorySettingsService>();
  std::shared_ptr<scenes::SceneService> scenes_ = scenes::SceneService::Make(
      std::make_shared<scenes::SettingsSceneStore>(settings_), nullptr,
      [] { return std::shared_ptr<scenes::ISceneBlackout>(); }, executor_.Get());
  std::shared_ptr<testing::HeldWriteController> controller_ =
      std::make_shared<testing::HeldWriteController>(
          "held-1", core::LightCapabilities{.HasDiscretePower = true,
                                            .HasWhite = true,
                                            .MinTemperatureK = 2700.0,
                                            .MaxTemperatureK = 6500.0});
  core::TaskScope background_{executor_.Get()};
  std::shared_ptr<ScriptedSource> source_ = std::make_shared<ScriptedSource>();
  std::string scene_id_;
  // Declared after everything it borrows, so it is built last and destroyed first.
  SceneLinkHost host_{
      SceneLinkHost::Services{
          .scenes = scenes_,
          .settings = settings_,
          .controllers = [this] { return SceneLinkHost::Controllers::result_type{controller_}; },
          .background = &background_,
          .clock = &clock_,
          .executor = executor_.Get()},
      SceneLinkHost::Programs{.sources = {source_}}};
};

TEST_F(SceneLinkHostTest, ALinkedSwitchAppliesTheSceneThroughTheSceneServiceOrTheApplier) {
  host_.Service().Start();
  executor_.RunUntilIdle();
  // Both external scenes link to the same saved scene, so each switch below asks for the same
  // lights and the write counts compare directly.
  host_.Service().Toggle(static_cast<int>(SceneLinkSource::Kivo), scene_id_, "live");
  host_.Service().Toggle(static_cast<int>(SceneLinkSource::Kivo), scene_id_, "break");

  // Without an applier the scene service writes the scene's lights.
  const std::size_t before = controller_->Writes().size();
  source_->SwitchTo("live");
  executor_.RunUntilIdle();
  EXPECT_EQ(controller_->Writes().size(), before + 1);

  std::vector<std::string> routed;
  host_.SetApplier([&routed](const std::string& scene_id) {
    routed.push_back(scene_id);
    // Returned already completed, so whoever waits on the apply goes on at once.
    core::Completion<> done;
    done.TrySetResult();
    return done;
  });
  source_->SwitchTo("break");
  executor_.RunUntilIdle();
  EXPECT_EQ(routed, std::vector<std::string>{scene_id_});
  EXPECT_EQ(controller_->Writes().size(), before + 1) << "the applier alone applies it";

  host_.SetApplier({});
  source_->SwitchTo("live");
  executor_.RunUntilIdle();
  EXPECT_EQ(controller_->Writes().size(), before + 2) << "back to the scene service";
}

TEST_F(SceneLinkHostTest, AnApplyCompletesOnceItsRequestEndedAndAnUnsavedSceneStillCompletes) {
  // With the write held the request cannot end, which exposes the moment when Apply has returned
  // but its completion is still open.
  controller_->Hold();
  core::Completion<> applied = host_.Apply(scene_id_);
  executor_.RunUntilIdle();
  EXPECT_EQ(controller_->HeldCount(), 1u);
  EXPECT_FALSE(applied.IsCompleted()) << "it completes after the request";
  controller_->Release();
  executor_.RunUntilIdle();
  EXPECT_TRUE(applied.IsCompleted());

  // However the request for an unknown id ends, the result has to complete.
  core::Completion<> missing = host_.Apply("no-such-scene");
  executor_.RunUntilIdle();
  EXPECT_TRUE(missing.IsCompleted()) << "so the links never wait for it";
}

// Passing no programs makes the constructor build the ones for this computer. The links are not
// started here; the test just asks which sources the service supports.
TEST(SceneLinkHostPrograms, ByDefaultKivoStudioAndObsAreLinked) {
  testing::TestExecutor executor;
  testing::VirtualClock clock;
  auto settings = std::make_shared<testing::InMemorySettingsService>();
  auto scenes = scenes::SceneService::Make(
      std::make_shared<scenes::SettingsSceneStore>(settings), nullptr,
      [] { return std::shared_ptr<scenes::ISceneBlackout>(); }, executor.Get());
  core::TaskScope background(executor.Get());
  SceneLinkHost host(SceneLinkHost::Services{
      .scenes = scenes,
      .settings = settings,
      .controllers = [] { return SceneLinkHost::Controllers::result_type{}; },
      .background = &background,
      .clock = &clock,
      .executor = executor.Get()});
  EXPECT_TRUE(host.Service().Supports(static_cast<int>(SceneLinkSource::Kivo)));
  EXPECT_TRUE(host.Service().Supports(static_cast<int>(SceneLinkSource::Obs)));
  executor.Run(host.DisposeAsync());
  executor.Run(scenes->DisposeAsync());
  executor.Run(background.DisposeAsync());
}

}  // namespace
}  // namespace lumora::facade
