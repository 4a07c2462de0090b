/*
 * Builds the link service around the saved scenes and turns a linked switch into an applied scene.
 * The link service calls back into Apply, which hands the scene to the applier if one is set, or
 * else requests it from the scene service and leaves a background task to wait for the end. Either
 * way the caller gets a completion to wait on. At quit, the stop runs on the executor while the
 * calling thread waits for a bounded time.
 */
#include "engine/facade/scene_link_host.h"

#include <boost/asio/use_future.hpp>
#include <exception>
#include <future>
#include <stdexcept>
#include <utility>

#include "engine/base/runtime/spawn.h"
#include "engine/core/log/app_log.h"
#include "engine/scenes/links/kivo_scene_source.h"
#include "engine/scenes/links/obs_config.h"
#include "engine/scenes/links/obs_control.h"
#include "engine/scenes/links/obs_scene_source.h"

namespace lumora::facade {
namespace {

// Takes its arguments by value, since the coroutine outlives the call to Apply that starts it.
// Cancellation is an ordinary end and goes unlogged; a failure is logged, and done is completed
// after both.
core::Task<void> WaitForScene(std::string scene_id,
                              core::Completion<scenes::SceneApplyReport> request,
                              core::Completion<> done) {
  try {
    (void)co_await request.Wait();
  } catch (const core::OperationCanceled&) {
  } catch (const std::exception& e) {
    core::AppLog::Error("scenes", "apply failed for " + scene_id + ": " + e.what());
  }
  done.TrySetResult();
}

SceneLinkHost::Programs ThisComputer(core::IClock& clock, const core::Executor& executor) {
  // OBS's settings are read afresh for every connection.
  return SceneLinkHost::Programs{
      .sources = {std::make_shared<scenes::links::KivoSceneSource>(executor, clock),
                  std::make_shared<scenes::links::ObsSceneSource>(
                      [] { return scenes::links::ReadObsConfigs(scenes::links::ObsDirectories()); },
                      executor, clock)},
      .obs = std::make_shared<scenes::links::ObsControl>(scenes::links::ObsControl::System(),
                                                         executor, clock)};
}

}  // namespace

SceneLinkHost::SceneLinkHost(Services services, std::optional<Programs> programs)
    : services_(std::move(services)) {
  if (!services_.scenes || !services_.background || !services_.clock) {
    throw std::invalid_argument(
        "The scene link host needs the scene service, a task scope and a clock.");
  }
  // Comes after the checks because it dereferences the clock.
  if (!programs) programs = ThisComputer(*services_.clock, services_.executor);
  service_ = std::make_unique<scenes::links::SceneLinkService>(
      [scenes = services_.scenes] {
        std::vector<std::string> ids;
        for (const scenes::SceneDefinition& scene : scenes->Snapshot()) ids.push_back(scene.Id);
        return ids;
      },
      services_.scenes->Changed(), services_.settings,
      [this](const std::string& scene_id) { return Apply(scene_id); }, std::move(programs->sources),
      std::move(programs->obs), *services_.clock, services_.executor);
}

core::Completion<> SceneLinkHost::Apply(const std::string& scene_id) {
  Applier applier;
  {
    std::lock_guard lock(mu_);
    applier = applier_;
  }
  // Runs a copy with the lock released, so an applier may call SetApplier without a deadlock.
  if (applier) return applier(scene_id);
  core::Completion<> done;
  core::Completion<scenes::SceneApplyReport> request =
      services_.scenes->Request(scene_id, services_.controllers(), false, {}, true);
  if (!services_.background->Start(WaitForScene(scene_id, std::move(request), done),
                                   "apply a scene")) {
    // The refused task will not complete done, so it is completed here; otherwise the caller would
    // wait for good.
    done.TrySetResult();
  }
  return done;
}

void SceneLinkHost::SetApplier(Applier applier) {
  std::lock_guard lock(mu_);
  applier_ = std::move(applier);
}

bool SceneLinkHost::StopForQuit() {
  // The links' own stop is bounded (2 + 10 s); the margin keeps a stop that never ends from
  // holding the quit.
  try {
    std::future<void> stopped =
        core::Spawn(services_.executor, service_->StopAsync(), boost::asio::use_future);
    if (stopped.wait_for(kStopLimit) != std::future_status::ready) {
      core::AppLog::Warning("scene-links", "The scene links did not stop before the quit timeout.");
    } else {
      // Rethrows a failure of the stop into the handler below, which returns false; a timeout is
      // logged and still returns true.
      stopped.get();
    }
  } catch (const std::exception& e) {
    core::AppLog::Error("scene-links", std::string("The scene links did not stop: ") + e.what());
    return false;
  }
  return true;
}

}  // namespace lumora::facade
