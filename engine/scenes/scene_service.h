// The saved scenes of the engine and the one scene the lights are known to show: captures,
// edits, the two-column order, and requests to apply a scene or switch it off. Requests form one
// chain, so quick successive requests never interleave their light writes, and a request that a
// newer one overtook before its turn does nothing.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/base/runtime/cancellation.h"
#include "engine/base/runtime/completion.h"
#include "engine/base/runtime/event.h"
#include "engine/base/runtime/task.h"
#include "engine/base/runtime/task_scope.h"
#include "engine/core/model/i_light_controller.h"
#include "engine/core/model/i_scene_capture.h"
#include "engine/scenes/i_scene_blackout.h"
#include "engine/scenes/i_scene_monitors.h"
#include "engine/scenes/i_scene_store.h"
#include "engine/scenes/restore_target.h"
#include "engine/scenes/scene_backlight_match.h"
#include "engine/scenes/scene_records.h"

namespace lumora::scenes {

// One lock guards everything; it is never held while a light is written, a task is awaited, a
// controller or monitor is read, or an event is raised. Store writes happen under it, so the
// stored order always follows the list. Dispose (DisposeAsync) before the last reference goes:
// requests run on the service until then.
class SceneService final : public std::enable_shared_from_this<SceneService> {
  struct PassKey {};

 public:
  using Controllers = std::vector<std::shared_ptr<core::ILightController>>;

  // Loads the store's scenes and arranges them; nothing is written back. Requests run on
  // `executor`. Without monitors nothing about backlights happens; the blackout provider may
  // answer null, and then applies write only the scene's lights and a switch-off writes the
  // given controllers. A null store is an argument error naming "store".
  static std::shared_ptr<SceneService> Make(std::shared_ptr<ISceneStore> store,
                                            std::shared_ptr<ISceneMonitors> monitors,
                                            SceneBlackoutProvider blackout,
                                            core::Executor executor);
  SceneService(PassKey, std::shared_ptr<ISceneStore> store,
               std::shared_ptr<ISceneMonitors> monitors, SceneBlackoutProvider blackout,
               core::Executor executor);
  ~SceneService();
  SceneService(const SceneService&) = delete;
  SceneService& operator=(const SceneService&) = delete;

  // Cancels running requests and waits for them; their completions fail with OperationCanceled.
  core::Task<void> DisposeAsync();

  // A copy of the scenes in display order.
  std::vector<SceneDefinition> Snapshot() const;
  std::optional<SceneDefinition> Find(std::string_view scene_id) const;
  std::optional<std::string> ActiveSceneId() const;
  bool IsActive(std::string_view scene_id) const;
  std::optional<RestoreTarget> ActiveRestoreTarget() const;
  bool HasSceneNamed(std::string_view name) const;
  // "Scene N" for the first N from the number of scenes plus one that no scene is named.
  std::string SuggestedName() const;

  // A new scene from what the controllers show now, one entry per controller in order. A blank
  // name gives "Scene". A null controller is an argument error naming "controllers".
  SceneDefinition Capture(std::string_view name, const Controllers& controllers);
  SceneDefinition Create(std::string_view name, std::vector<SceneEntry> entries);
  // The scene's entries from what the controllers show now; the scene is active at once.
  std::optional<SceneDefinition> Recapture(std::string_view scene_id,
                                           const Controllers& controllers);
  // New entries, and a new name unless none; the scene stops being active.
  std::optional<SceneDefinition> Update(std::string_view scene_id, std::optional<std::string> name,
                                        std::vector<SceneEntry> entries);
  void Rename(std::string_view scene_id, std::string_view name);
  void Delete(std::string_view scene_id);
  // Moves a card to `index` of `column`; true when the arrangement changed.
  bool Move(std::string_view scene_id, SceneColumn column, int index);
  // A light that reappears under a new id; a scene that has both keeps only the new one.
  void ReplaceLightId(std::string_view old_id, std::string_view new_id);

  // Applies the scene (it is active from this call on), or with `toggle` switches the active
  // scene off. The request's place in the chain is fixed before this returns; its work runs on
  // the executor. `controllers` are those of every present light; `user` marks a person's
  // change. The completion fails when a light write failed or the request was cancelled.
  core::Completion<SceneApplyReport> Request(std::string scene_id, Controllers controllers,
                                             bool toggle, core::CancellationToken cancellation,
                                             bool user);

  // The scene list or a scene changed; the active scene changed. Raised after the lock is left,
  // on the thread that made the change.
  core::Event<>& Changed() { return changed_; }
  core::Event<>& ActiveChanged() { return active_changed_; }

  // The seam showcase seeding captures through.
  core::ISceneCapture& SceneCapture() { return capture_seam_; }

  // What the controller shows now (or would show in `state`) as an intent: power, brightness,
  // the tone and its value, tint and shape as the light's capabilities have them.
  static core::LightIntent CaptureIntent(
      const core::ILightController& controller,
      const std::optional<core::LightControlState>& state = std::nullopt);
  // Whether an intent captured now shows a stored one; an off light shows any stored off look.
  static bool Shows(const core::LightIntent& now, const core::LightIntent& stored);
  // The look without the power rules, within the scene tolerances.
  static bool ShowsAppearance(const core::LightIntent& now, const core::LightIntent& stored);

 private:
  class CaptureSeam final : public core::ISceneCapture {
   public:
    explicit CaptureSeam(SceneService& service) : service_(service) {}
    bool HasSceneNamed(std::string_view name) const override;
    void Capture(std::string name,
                 std::vector<std::shared_ptr<core::ILightController>> controllers) override;

   private:
    SceneService& service_;
  };

  using Recorded =
      std::vector<std::pair<std::shared_ptr<core::ILightController>, core::LightIntent>>;
  // Released after the lock is left: dropping a watch unsubscribes from controllers.
  using Garbage = std::vector<std::shared_ptr<const void>>;

  using Backlights = std::map<std::string, double, std::less<>>;
  struct WatchEntry {
    std::shared_ptr<core::ILightController> controller;
    core::LightIntent intent;
    // While above 0 the light's changes are the apply's own and go unjudged: writes still to
    // land on it, or its look still to be settled. Under the lock once the watch is installed.
    int holds = 0;
    core::Subscription subscription;
  };
  // The controllers of one activation and the look each is to show.
  struct Watch {
    std::vector<WatchEntry> entries;
    Backlights backlights;
  };

  const SceneDefinition* FindLocked(std::string_view scene_id) const;
  std::vector<SceneEntry> CaptureEntries(const Controllers& controllers) const;
  void ReplaceScenesLocked(std::vector<SceneDefinition> scenes);
  bool SetActiveLocked(std::optional<std::string> scene_id, Garbage& garbage);
  std::shared_ptr<Watch> MakeWatch(Recorded recorded,
                                   const std::vector<std::string>& backlight_ids);
  std::shared_ptr<Watch> PrepareWatch(const Controllers& controllers,
                                      const std::vector<std::string>& backlight_ids);
  Backlights BacklightLevels(const std::vector<std::string>& light_ids) const;
  // Installs and confirms: the backlights are recorded and the backlight match armed.
  void InstallWatchLocked(std::shared_ptr<Watch> watch, Garbage& garbage);
  void SetWatchLocked(std::shared_ptr<Watch> watch, Garbage& garbage);
  void ConfirmWatchLocked(const Backlights& backlights);
  // Gives the entry the look it is to show and drops one hold; at none it is judged at once.
  void Settle(const std::shared_ptr<Watch>& watch, std::size_t index, core::LightIntent look);
  // Ends the active scene when the entry, no longer held, does not show its look.
  void Judge(const std::shared_ptr<Watch>& watch, std::size_t index);
  RestoreTarget TargetForLocked(const SceneDefinition& scene) const;
  bool IsStillCurrent(const std::string& scene_id, const std::string& name,
                      const SceneEntries& entries) const;
  void Reactivate(const std::string& scene_id, const SceneEntries& entries, std::uint32_t counter,
                  const Recorded& recorded);
  void OnWatchedLightChanged(const std::weak_ptr<Watch>& watch, std::size_t index);
  void OnWatchedBacklightChanged(const std::string& light_id);
  void EndActiveOnFault(std::uint32_t generation, const std::string& scene_id);

  core::Task<void> RunApply(core::Completion<SceneApplyReport> done,
                            core::Completion<SceneApplyReport> predecessor,
                            std::uint32_t generation, std::string scene_id, Controllers controllers,
                            core::CancellationToken cancellation, bool user);
  core::Task<SceneApplyReport> ApplyChainedAsync(core::Completion<SceneApplyReport> predecessor,
                                                 std::uint32_t generation, std::string scene_id,
                                                 Controllers controllers,
                                                 core::CancellationToken cancellation, bool user);
  core::Task<void> RunOff(core::Completion<SceneApplyReport> done,
                          core::Completion<SceneApplyReport> predecessor, std::uint32_t generation,
                          std::optional<RestoreTarget> target, Controllers controllers,
                          core::CancellationToken cancellation);
  core::Task<SceneApplyReport> OffChainedAsync(core::Completion<SceneApplyReport> predecessor,
                                               std::uint32_t generation,
                                               std::optional<RestoreTarget> target,
                                               Controllers controllers,
                                               core::CancellationToken cancellation);

  const std::shared_ptr<ISceneStore> store_;
  const std::shared_ptr<ISceneMonitors> monitors_;
  const SceneBlackoutProvider blackout_;
  const core::Executor executor_;
  CaptureSeam capture_seam_{*this};

  mutable std::mutex mu_;
  std::vector<SceneDefinition> scenes_;
  std::optional<std::string> active_;
  std::uint32_t counter_ = 0;
  core::Completion<SceneApplyReport> tail_;
  std::shared_ptr<Watch> watch_;
  std::map<std::string, double, std::less<>> backlights_;
  std::shared_ptr<SceneBacklightMatch> match_;

  core::Event<> changed_;
  core::Event<> active_changed_;
  core::Subscription monitors_subscription_;
  core::TaskScope scope_;
};

}  // namespace lumora::scenes
