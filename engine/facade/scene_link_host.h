// The links of Kivo Studio's and OBS's scenes to the saved scenes, as the engine runs them: the
// two programs' sources (Kivo Studio first, then OBS: the order their loops start in) and OBS's
// fix-it steps over this computer, and the application of a linked scene through the applier the
// C interface sets, else straight through the scene service.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/runtime/clock.h"
#include "engine/base/runtime/completion.h"
#include "engine/base/runtime/task.h"
#include "engine/base/runtime/task_scope.h"
#include "engine/core/model/i_light_controller.h"
#include "engine/core/settings/settings_service.h"
#include "engine/scenes/links/scene_link_service.h"
#include "engine/scenes/scene_service.h"

namespace lumora::facade {

class SceneLinkHost {
 public:
  using Controllers = std::function<std::vector<std::shared_ptr<core::ILightController>>()>;
  using Applier = std::function<core::Completion<>(const std::string& scene_id)>;

  // How long the quit waits for the links to stop: their own 2 + 10 s and a margin.
  static constexpr core::Duration kStopLimit = std::chrono::seconds(13);

  struct Services {
    std::shared_ptr<scenes::SceneService> scenes;
    std::shared_ptr<core::ISettingsService> settings;
    // The controllers a scene request writes.
    Controllers controllers;
    // Where the wait for a scene request runs; it must outlive the links.
    core::TaskScope* background = nullptr;
    core::IClock* clock = nullptr;
    core::Executor executor;
  };
  // For tests: the programs and OBS's steps; none, Kivo Studio and OBS on this computer.
  struct Programs {
    std::vector<std::shared_ptr<scenes::links::ISceneSource>> sources;
    std::shared_ptr<scenes::links::IObsControl> obs;
  };

  explicit SceneLinkHost(Services services, std::optional<Programs> programs = std::nullopt);
  SceneLinkHost(const SceneLinkHost&) = delete;
  SceneLinkHost& operator=(const SceneLinkHost&) = delete;

  scenes::links::SceneLinkService& Service() { return *service_; }

  // Applies a saved scene: through the applier when one is set (it announces the settled
  // lights), else straight through the scene service. Completes once the request ended, never
  // with a failure.
  core::Completion<> Apply(const std::string& scene_id);
  // An empty applier goes back to the scene service.
  void SetApplier(Applier applier);

  // The quit's stop, waiting at most kStopLimit; false when the stop failed. Both outcomes
  // other than a stop in time are logged.
  bool StopForQuit();
  // Stops the links and joins everything they started.
  core::Task<void> DisposeAsync() { return service_->DisposeAsync(); }

 private:
  Services services_;
  std::unique_ptr<scenes::links::SceneLinkService> service_;
  std::mutex mu_;  // guards the applier only; never held while it runs
  Applier applier_;
};

}  // namespace lumora::facade
