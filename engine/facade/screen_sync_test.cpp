/*
 * Checks which on-screen lights a sync makes, keeps and disposes as the announced displays change.
 * The fixture supplies the make and dispose steps and notes the ids passed to them, while the
 * light list shows the outcome. The lights have their own render services, so each light has to be
 * disposed and its service stopped, either by the sync or when the fixture ends.
 */
#include "engine/facade/screen_sync.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/runtime/runtime.h"
#include "engine/scenes/screen/shapes_service.h"
#include "engine/scenes/screen/virtual_light_service.h"
#include "testing/in_memory_settings.h"
#include "testing/virtual_clock.h"

namespace lumora::facade {
namespace {

using Displays = std::vector<std::pair<std::string, std::string>>;

class ScreenSyncTest : public ::testing::Test {
 protected:
  // The sync disposes just the lights it removes, so those still listed at the end of a test are
  // disposed here, while the runtime is alive.
  ~ScreenSyncTest() override {
    for (const auto& light : *lights_.Snapshot()) {
      if (auto screen = std::dynamic_pointer_cast<scenes::ScreenLight>(light)) Dispose(screen);
    }
  }

  std::shared_ptr<scenes::ScreenLight> Make(const std::string& id, const std::string& name) {
    made_.push_back(id);
    auto render = std::make_shared<scenes::VirtualLightService>(
        settings_, nullptr, nullptr, nullptr, clock_, runtime_.GetExecutor());
    return std::make_shared<scenes::ScreenLight>(std::move(render), settings_, shapes_, id, name);
  }

  // Disposes the light before its render service and blocks until that service has stopped, so a
  // test does not go on while it is still stopping.
  void Dispose(const std::shared_ptr<scenes::ScreenLight>& light) {
    disposed_.push_back(light->Id());
    light->Dispose();
    core::BlockOn(runtime_.GetExecutor(), light->Render()->DisposeAsync());
  }

  void Sync(ScreenSync& sync, const Displays& displays) {
    sync.Begin();
    for (const auto& [id, name] : displays) sync.Add(id, name);
    sync.End();
  }

  // The on-screen lights listed, as id and name.
  Displays Listed() {
    Displays out;
    for (const auto& light : *lights_.Snapshot()) out.emplace_back(light->Id(), light->Name());
    return out;
  }

  // Declared first and so destroyed last, after the lights and services that use its executor.
  core::Runtime runtime_{1};
  testing::VirtualClock clock_;
  std::shared_ptr<testing::InMemorySettingsService> settings_ =
      std::make_shared<testing::InMemorySettingsService>();
  std::shared_ptr<scenes::IShapesService> shapes_ = std::make_shared<scenes::NativeShapesService>();
  core::LightManager lights_{[](std::string_view) {}};
  std::vector<std::string> made_;
  std::vector<std::string> disposed_;
};

TEST_F(ScreenSyncTest, EachEndMakesTheNewDisplaysAndDisposesTheOnesNotAnnounced) {
  struct Pass {
    const char* what;
    Displays announced;
    Displays listed;
    std::vector<std::string> made;
    std::vector<std::string> disposed;
  };
  // The passes share one sync and one light list, so each starts from the lights the pass before
  // left. In the third, a and b are present and b, c, c are announced: a is disposed, b is kept,
  // and c is made once under its first name, TV.
  const Pass passes[] = {
      {"two displays",
       {{"a", "Left"}, {"b", "Right"}},
       {{"a", "Left"}, {"b", "Right"}},
       {"a", "b"},
       {}},
      {"the same again, one renamed",
       {{"a", "Left"}, {"b", "Renamed"}},
       {{"a", "Left"}, {"b", "Right"}},
       {},
       {}},
      {"one unplugged, one new, a repeat",
       {{"b", "Right"}, {"c", "TV"}, {"c", "TV again"}},
       {{"b", "Right"}, {"c", "TV"}},
       {"c"},
       {"a"}},
      {"a display without an id",
       {{"", "Built-in"}},
       {{"screen", "Built-in"}},
       {"screen"},
       {"b", "c"}},
      {"again without an id", {{"", "Built-in"}}, {{"screen", "Built-in"}}, {}, {}},
      {"none", {}, {}, {}, {"screen"}},
  };
  ScreenSync sync(
      lights_, [this](const std::string& id, const std::string& name) { return Make(id, name); },
      [this](const std::shared_ptr<scenes::ScreenLight>& light) { Dispose(light); });
  for (const Pass& pass : passes) {
    made_.clear();
    disposed_.clear();
    Sync(sync, pass.announced);
    Displays listed = Listed();
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, pass.listed) << pass.what;
    // Not sorted, unlike the other two lists: new lights are made in the order announced.
    EXPECT_EQ(made_, pass.made) << pass.what;
    std::sort(disposed_.begin(), disposed_.end());
    EXPECT_EQ(disposed_, pass.disposed) << pass.what;
  }
}

TEST_F(ScreenSyncTest, AnEndWithoutABeginRepeatsTheLastAnnouncement) {
  ScreenSync sync(
      lights_, [this](const std::string& id, const std::string& name) { return Make(id, name); },
      [this](const std::shared_ptr<scenes::ScreenLight>& light) { Dispose(light); });
  Sync(sync, {{"a", "Left"}});
  // End leaves the pending list in place and Begin is what clears it, so this second End finds a
  // both announced and present and has nothing to do.
  sync.End();
  EXPECT_EQ(Listed(), (Displays{{"a", "Left"}}));
  EXPECT_EQ(made_, std::vector<std::string>{"a"}) << "nothing made twice";
  EXPECT_TRUE(disposed_.empty());
}

}  // namespace
}  // namespace lumora::facade
