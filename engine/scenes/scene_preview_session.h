// The live preview of the scene editor: photographs the room when the editor opens, lets every
// editor row mirror onto its light, writes an edited scene onto the lights, switches removed
// lights off, takes the preview back while the editor is hidden and puts the room back at the
// end, or hands over to a fresh application of the saved scene. Transitions that touch many
// lights are queued one after another on the executor.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/runtime/cancellation.h"
#include "engine/base/runtime/completion.h"
#include "engine/base/runtime/task.h"
#include "engine/base/runtime/task_scope.h"
#include "engine/core/model/i_light_controller.h"
#include "engine/scenes/i_scene_monitors.h"
#include "engine/scenes/scene_draft_controller.h"
#include "engine/scenes/scene_draft_monitor.h"

namespace lumora::scenes {

// Present light controllers, in light-list order; a fresh list on every call.
using LiveControllers = std::function<std::vector<std::shared_ptr<core::ILightController>>()>;

// Its lock is held only to copy or change its lists; transitions and writes work on copies.
// Dispose (DisposeAsync) before destroying it.
class ScenePreviewSession {
 public:
  using Action = std::function<core::Task<void>()>;
  using Row = std::shared_ptr<SceneDraftController>;
  using Live = std::shared_ptr<core::ILightController>;

  // One light as it was when photographed.
  struct RoomSnapshot {
    Live Light;
    core::LightControlState Was;
    // Its look then, with the saved power in place of the power when the light keeps one.
    core::LightIntent Restore;
  };

  // A missing live-controllers function is an argument error naming "liveControllers".
  ScenePreviewSession(LiveControllers live_controllers, std::shared_ptr<ISceneMonitors> monitors,
                      core::Executor executor);
  ~ScenePreviewSession();
  ScenePreviewSession(const ScenePreviewSession&) = delete;
  ScenePreviewSession& operator=(const ScenePreviewSession&) = delete;

  core::Task<void> DisposeAsync();

  // Direct: run on the caller's thread; what they write runs on the executor.
  // Resets the session and photographs the room; the live controllers it photographed.
  std::vector<Live> Open();
  // A backlight companion for the row when scene monitors exist, else null.
  std::shared_ptr<SceneDraftMonitor> AttachMonitor(const Row& row, std::optional<double> level);
  // Starts previewing: not editing, the rows mirror at once; editing, a staging step is queued
  // that writes every row's look onto its light.
  core::Completion<> BeginAsync(std::vector<std::pair<Row, Live>> pairs, bool editing,
                                core::CancellationToken cancellation);
  // A row added while previewing; its light is switched on through the mirror.
  core::Completion<> AddAsync(const Row& row, const Live& live);
  // A row removed while previewing; its light is switched off until the room is put back.
  core::Completion<> RemoveAsync(const Row& row);
  void StopMirroring();
  core::Completion<> StopAndDrainAsync();
  core::Completion<> EndAsync(bool restore, core::CancellationToken cancellation);

  // Queued behind every transition queued before.
  core::Completion<> SuspendAsync(core::CancellationToken cancellation);
  core::Completion<> ResumeAsync(core::CancellationToken cancellation);
  core::Completion<> RestoreRoomAsync(core::CancellationToken cancellation);
  core::Completion<> SettledAsync();

  // Set by the draft; the put-back runs one of them.
  void SetAfterSave(Action action);
  void SetAfterRestore(Action action);

  bool Previewing() const;
  bool RoomChanged() const;
  std::vector<RoomSnapshot> Snapshots() const;

 private:
  struct Photo {
    std::string id;  // the light's id, kept so that lookups call no controller
    RoomSnapshot snapshot;
  };
  struct FirstSeen {
    std::string id;
    std::shared_ptr<SceneDraftMonitor> monitor;
    double level;
  };
  using Monitors = std::vector<std::shared_ptr<SceneDraftMonitor>>;

  static Photo Photograph(const Live& live);
  static Live LiveFor(const std::vector<Photo>& photos, const std::string& id);
  // The rows and monitors whose pending writes a drain waits for.
  std::pair<std::vector<Row>, Monitors> StopMirroringAndCollect();

  // The caller's token, also cancelled when disposal begins: a step waiting for a light ends.
  core::CancellationToken Bound(core::CancellationToken cancellation) const;
  core::Completion<> Launch(core::Task<void> work, const char* what);
  core::Completion<> Chain(core::Task<void> step);
  core::Task<void> RunTransition(core::Completion<> previous, core::Task<void> step,
                                 core::Completion<> own);

  core::Task<void> StopAndDrainTask();
  core::Task<void> StageStep(core::CancellationToken cancellation);
  core::Task<void> SuspendStep(core::CancellationToken cancellation);
  core::Task<void> ResumeStep(core::CancellationToken cancellation);
  core::Task<void> RestoreRoomStep(core::CancellationToken cancellation);
  core::Task<Action> PutBack(core::CancellationToken cancellation);
  core::Task<void> EndWithRestore(core::CancellationToken cancellation);
  bool RecaptureSnapshot();
  static core::Task<void> RestoreAll(std::vector<Photo> photos, std::vector<FirstSeen> first_seen,
                                     core::CancellationToken cancellation);
  static core::Task<void> RestoreLightAsync(RoomSnapshot snapshot,
                                            core::CancellationToken cancellation);

  const LiveControllers live_controllers_;
  const std::shared_ptr<ISceneMonitors> monitors_;
  const core::Executor executor_;

  mutable std::mutex mu_;
  std::vector<Row> rows_;
  std::vector<Photo> photos_;
  std::vector<FirstSeen> first_seen_;
  std::set<std::string, std::less<>> removed_ids_;
  core::Completion<> tail_;
  bool previewing_ = false;
  bool room_changed_ = false;
  Action after_save_;
  Action after_restore_;

  core::TaskScope scope_;
};

}  // namespace lumora::scenes
