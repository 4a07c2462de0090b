// Links the scenes of outside programs (Kivo Studio, OBS) to saved lights scenes: one connection
// loop per program, each program's links, its status line and fix-it step, and the application
// of a linked scene when the program switches to it.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/runtime/cancellation.h"
#include "engine/base/runtime/clock.h"
#include "engine/base/runtime/completion.h"
#include "engine/base/runtime/event.h"
#include "engine/base/runtime/task.h"
#include "engine/base/runtime/task_scope.h"
#include "engine/core/settings/settings_service.h"
#include "engine/scenes/links/scene_link_records.h"
#include "engine/scenes/links/scene_link_store.h"

namespace lumora::scenes::links {

// The OBS steps of the fix-it button: finding and changing OBS's own settings and its process.
class IObsControl {
 public:
  virtual ~IObsControl() = default;
  virtual std::vector<std::string> ConfigsWithServerOff() = 0;
  virtual std::vector<std::string> TurnOnServer(const std::vector<std::string>& paths) = 0;
  virtual bool IsObsRunning() = 0;
  virtual bool OpenObs() = 0;
  // Started without waiting; expected failures are logged, others go to the error reports.
  virtual void StartRestart() = 0;
  // Ends what StartRestart started.
  virtual core::Task<void> DisposeAsync() = 0;
};

// One lock guards every source's state and both task lists; it is never held while a source,
// the apply operation or a subscriber is called.
class SceneLinkService final {
 public:
  // The ids of the saved lights scenes.
  using SceneIds = std::function<std::vector<std::string>()>;
  // Starts applying a lights scene; the service only waits for it when stopping.
  using ApplyOperation = std::function<core::Completion<void>(const std::string& scene_id)>;

  SceneLinkService(SceneIds scene_ids, core::Event<>& scenes_changed,
                   std::shared_ptr<core::ISettingsService> settings, ApplyOperation apply,
                   std::vector<std::shared_ptr<ISceneSource>> sources,
                   std::shared_ptr<IObsControl> obs_control, core::IClock& clock,
                   core::Executor executor);
  ~SceneLinkService();
  SceneLinkService(const SceneLinkService&) = delete;
  SceneLinkService& operator=(const SceneLinkService&) = delete;

  core::Event<>& Changed() { return changed_; }

  // Starts one loop per source, once; nothing after a stop.
  void Start();
  // Stops the loops, waiting at most 2 s for them and then 10 s for pending applications. Every
  // call shares the first call's stop.
  core::Task<void> StopAsync();
  // StopAsync, then joins every task the service started.
  core::Task<void> DisposeAsync();

  bool Supports(int source) const;
  std::string StatusText(int source) const;
  std::string ActionText(int source) const;
  std::optional<SceneLinkPrompt> RunAction(int source, const std::string& action_id);
  std::vector<SceneLinkChoice> Choices(int source, const std::string& scene_id) const;
  void Toggle(int source, const std::string& scene_id, const std::string& external_id);

  static const std::string kTurnOnId;
  static const std::string kRestartId;
  static const std::string kStepsId;

 private:
  class SourceState;

  SourceState* Find(int source) const;
  bool MarkConnectedLocked(SourceState& state);
  void OnCatalogue(SourceState& state, const std::vector<ExternalScene>& scenes);
  void OnCurrent(SourceState& state, const std::string& external_id, bool force);
  void OnRenamed(SourceState& state, const std::string& old_id, const std::string& new_id,
                 const std::string& new_name);
  void PruneDeletedScenes();
  core::Task<void> RunLoop(SourceState& state, core::Completion<void> ended);
  core::Task<void> RunStop(core::Completion<void> done);
  core::Task<void> WaitAll(std::vector<core::Completion<void>> tasks,
                           std::chrono::milliseconds limit);

  const SceneIds scene_ids_;
  const SceneLinkStore store_;
  const ApplyOperation apply_;
  const std::shared_ptr<IObsControl> obs_control_;
  core::IClock& clock_;

  mutable std::mutex mu_;
  std::map<SceneLinkSource, std::unique_ptr<SourceState>> states_;
  core::CancellationSource stop_;
  std::vector<core::Completion<void>> loops_;
  std::vector<core::Completion<void>> pending_;
  bool started_ = false;
  std::optional<core::Completion<void>> stop_done_;

  core::Event<> changed_;
  core::Subscription prune_subscription_;
  core::TaskScope scope_;
};

}  // namespace lumora::scenes::links
