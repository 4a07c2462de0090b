// What the scene editor edits: never a saved scene but a draft of one. Its rows are editor rows
// (one per light of the scene), kept beside the entries whose lights are not present, its name
// and which saved scene it edits. The live preview belongs to the preview session.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/runtime/cancellation.h"
#include "engine/base/runtime/completion.h"
#include "engine/base/runtime/task.h"
#include "engine/core/model/hue_saturation.h"
#include "engine/scenes/scene_draft_controller.h"
#include "engine/scenes/scene_preview_session.h"
#include "engine/scenes/scene_service.h"

namespace lumora::scenes {

// Begin and cancel may come from one thread while another reads and edits: the lock is held only
// to copy or change the draft's own lists.
class SceneDraft {
 public:
  using Row = std::shared_ptr<SceneDraftController>;
  using Live = std::shared_ptr<core::ILightController>;

  // Null services are argument errors naming "scenes" and "preview", a missing function one
  // naming "liveControllers". With a hue memory, rows start with what it remembers for their
  // light.
  SceneDraft(std::shared_ptr<SceneService> scenes, std::shared_ptr<ScenePreviewSession> preview,
             LiveControllers live_controllers, core::HueSaturation* hue_memory = nullptr);
  SceneDraft(const SceneDraft&) = delete;
  SceneDraft& operator=(const SceneDraft&) = delete;

  // A draft of a new scene: one row per present light, mirroring at once; nothing is written.
  core::Completion<> BeginNew();
  // A draft of a saved scene, staged onto the lights; a scene that no longer exists gives a
  // new-scene draft.
  core::Completion<> BeginEdit(std::string_view scene_id);

  // At least one row or one absent entry.
  bool CanSave() const;
  // Present lights that are neither a row nor an absent entry, in light-list order.
  std::vector<Live> AddableLights() const;
  // Adds a row, switched on; nothing happens for a light that is a row or an absent entry. A
  // null controller is an argument error naming "live".
  core::Completion<> Add(const Live& live);
  // Removes a row; its light goes off while the preview lasts.
  core::Completion<> Remove(const Row& row);
  // The saved scene, or none when there is nothing to save or the edited scene was deleted.
  std::optional<SceneDefinition> Save();
  // Abandons the draft and puts the room back.
  core::Task<void> CancelAsync(core::CancellationToken cancellation);

  std::string Name() const;
  // Stored as given; a blank name saves under the suggested (new) or the saved (edited) name.
  void SetName(std::string name);
  std::vector<Row> Rows() const;
  Row RowFor(std::string_view light_id) const;
  std::vector<SceneEntry> AbsentEntries() const;
  std::optional<std::string> EditingId() const;
  std::optional<std::string> ActiveAtBegin() const;

 private:
  void ReapplyActiveAfterRestore(const std::optional<std::string>& active_at_begin);

  const std::shared_ptr<SceneService> scenes_;
  const std::shared_ptr<ScenePreviewSession> preview_;
  const LiveControllers live_controllers_;
  core::HueSaturation* const hue_memory_;

  mutable std::mutex mu_;
  std::vector<Row> rows_;
  std::vector<SceneEntry> absent_;
  std::optional<std::string> editing_id_;
  std::optional<std::string> active_at_begin_;
  std::string name_;
};

}  // namespace lumora::scenes
