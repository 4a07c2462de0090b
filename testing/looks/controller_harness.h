// A lighting controller over chosen mock lights, their light controllers (with usage records),
// the light manager and the simulated face on the test executor and the virtual clock: what
// every controller test needs, in one place.
#pragma once

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/core/model/light_controller.h"
#include "engine/core/model/light_intent.h"
#include "engine/core/model/light_manager.h"
#include "engine/core/model/light_usage.h"
#include "engine/looks/control/lighting_controller.h"
#include "engine/looks/simulated_scene.h"
#include "testing/in_memory_settings.h"
#include "testing/looks/virtual_time.h"
#include "testing/test_executor.h"
#include "testing/virtual_clock.h"

namespace lumora::testing {

class ControllerHarness {
 public:
  // Mock lights by id ("mock-dimmer", "mock-warm-panel", "mock-rgbww", "mock-mixer"), in order.
  explicit ControllerHarness(std::vector<std::string> mock_ids = {"mock-dimmer", "mock-rgbww"},
                             std::uint64_t seed = 4242);
  // A new instance of one of the mock lights.
  static std::shared_ptr<core::ILight> Mock(const std::string& id);
  // Lights of the test's own making, each given its controller.
  explicit ControllerHarness(std::vector<std::shared_ptr<core::ILight>> lights);
  ~ControllerHarness();
  ControllerHarness(const ControllerHarness&) = delete;
  ControllerHarness& operator=(const ControllerHarness&) = delete;

  TestExecutor& Executor() { return executor_; }
  VirtualClock& Clock() { return *clock_; }
  core::LightManager& Manager() { return *manager_; }
  looks::LightingController& Controller() { return *controller_; }
  const std::shared_ptr<core::LightUsage>& Usage() const { return usage_; }
  // The simulated face over the mock lights, made on first use.
  std::shared_ptr<looks::SimulatedFaceSampler> Sampler();
  // The options the simulated scene is made with; only before the first Sampler().
  void SetSceneOptions(looks::SimulatedSceneOptions options) {
    scene_options_ = std::move(options);
  }

  // The simulated room's ambient level follows *level; only before the first Sampler().
  void FollowAmbient(std::shared_ptr<double> level);
  // The four mock lights as the closed-loop and hold tests begin: on at 30 %, the white ones at
  // 3000 K.
  void StartAtThirty();
  // Measures the present lights on the simulated face; the profile, none when it failed or took
  // longer than the limit.
  looks::ProfilePtr Measure(core::Duration limit = std::chrono::minutes(30));
  // A built-in look for the lights the profile controls, at that intensity.
  looks::LightingTarget Look(const std::string& id, double percent);

  // The controller the lookup gives for the present light with that id (null when absent).
  std::shared_ptr<core::LightController> Light(const std::string& id);
  std::vector<std::shared_ptr<core::ILightController>> Lights();

  // Applies through the light's controller, as a driver's report would change it.
  void Set(const std::string& id, core::LightIntent intent);
  // A user's change through the user-action path, started now and run until idle unless `run` is
  // false.
  void UserChange(const std::string& id, core::LightIntent intent, bool run = true);
  // Removes the light from the manager.
  void Remove(const std::string& id);
  // What the controller's Autotune check answers from now on.
  void SetAutotune(bool on) { autotune_->store(on); }

  // Every change of a light's state from RecordChanges() on, with its virtual time: what the
  // lights were given and when (a write that changes nothing is not seen).
  struct StateChange {
    core::TimePoint At{};
    std::string Id{};
    core::LightControlState State{};
  };
  void RecordChanges();
  std::vector<StateChange> Changes() const;
  // The changes at or after `from`.
  std::vector<StateChange> ChangesSince(core::TimePoint from) const;

  // Steps the clock (10 ms at a time) until the outcome is done or the time is up.
  template <class T>
  bool RunUntilDone(Outcome<T>& outcome, core::Duration limit = std::chrono::minutes(10)) {
    return RunUntil([&] { return outcome.Done(); }, limit);
  }
  // Steps the clock until the predicate holds or the time is up.
  template <class Predicate>
  bool RunUntil(Predicate done, core::Duration limit = std::chrono::minutes(10)) {
    return RunOnVirtualTime(executor_, *clock_, done, limit);
  }

 private:
  void Init(std::vector<std::shared_ptr<core::ILight>> lights);

  std::shared_ptr<VirtualClock> clock_ = std::make_shared<VirtualClock>();
  TestExecutor executor_;
  std::shared_ptr<InMemorySettingsService> settings_ = std::make_shared<InMemorySettingsService>();
  std::shared_ptr<core::LightUsage> usage_;
  std::shared_ptr<core::LightManager> manager_ = std::make_shared<core::LightManager>();
  std::shared_ptr<std::map<const core::ILight*, std::shared_ptr<core::LightController>>> lookup_ =
      std::make_shared<std::map<const core::ILight*, std::shared_ptr<core::LightController>>>();
  std::shared_ptr<std::mutex> lookup_mu_ = std::make_shared<std::mutex>();
  std::shared_ptr<looks::LightingController> controller_;
  std::shared_ptr<looks::SimulatedScene> scene_;
  std::shared_ptr<looks::SimulatedFaceSampler> sampler_;
  std::uint64_t seed_ = 4242;
  std::shared_ptr<std::atomic<bool>> autotune_ = std::make_shared<std::atomic<bool>>(false);
  mutable std::mutex changes_mu_;
  std::vector<StateChange> changes_;
  std::map<std::string, core::LightControlState> last_seen_;
  std::vector<core::Subscription> change_subscriptions_;
  looks::SimulatedSceneOptions scene_options_{};
};

}  // namespace lumora::testing
