/*
 * Keeps a scene under edit as rows for the present lights plus the entries of absent ones, and
 * joins both into one entry list on saving. Beginning a draft builds the rows outside the lock,
 * publishes them under it and hands each row with its live light to the preview session. Later
 * edits go straight to the shared rows, not through this class. The scene that was active at the
 * start is remembered, so that it can be requested again after a restore, or after a save that
 * changed that very scene.
 */
#include "engine/scenes/scene_draft.h"

#include <algorithm>
#include <map>

#include "engine/core/model/argument_error.h"
#include "engine/core/model/unicode_text.h"

namespace lumora::scenes {
namespace {

using core::Completion;
using core::Task;

Completion<> Completed() {
  Completion<> done;
  done.SetResult();
  return done;
}

// The arguments are taken by value and live in the coroutine's own frame, so the task does not
// depend on the callback that created it. The light list is fetched when the task runs, not when
// the draft began.
Task<void> ReapplyIfInactive(std::shared_ptr<SceneService> scenes, std::string scene_id,
                             LiveControllers live) {
  if (scenes->IsActive(scene_id)) co_return;
  co_await scenes->Request(std::move(scene_id), live(), false, {}, false).Wait();
}

// Has no check for the active scene: after a save the id can be the same while the content
// differs, so being active already is no reason to skip the request.
Task<void> RequestAfresh(std::shared_ptr<SceneService> scenes, std::string scene_id,
                         LiveControllers live) {
  co_await scenes->Request(std::move(scene_id), live(), false, {}, false).Wait();
}

}  // namespace

SceneDraft::SceneDraft(std::shared_ptr<SceneService> scenes,
                       std::shared_ptr<ScenePreviewSession> preview,
                       LiveControllers live_controllers, core::HueSaturation* hue_memory)
    : scenes_(std::move(scenes)),
      preview_(std::move(preview)),
      live_controllers_(std::move(live_controllers)),
      hue_memory_(hue_memory) {
  // The checks read the members, because the parameters have been moved from by now.
  if (!scenes_) throw core::ArgumentNullError("scenes");
  if (!preview_) throw core::ArgumentNullError("preview");
  if (!live_controllers_) throw core::ArgumentNullError("liveControllers");
}

Completion<> SceneDraft::BeginNew() {
  // Read before the preview opens, since previewing clears the active scene. Both calls to the
  // service are made without holding the draft's lock.
  const std::optional<std::string> active = scenes_->ActiveSceneId();
  const std::string suggested = scenes_->SuggestedName();
  {
    std::lock_guard lock(mu_);
    editing_id_.reset();
    active_at_begin_ = active;
    absent_.clear();
    name_ = suggested;
    // The old rows go first, so a reader meets an empty list rather than rows of the previous
    // draft while the new ones are built.
    rows_.clear();
  }
  const std::vector<Live> live = preview_->Open();
  std::vector<Row> rows;
  std::vector<std::pair<Row, Live>> pairs;
  for (const Live& controller : live) {
    Row row = SceneDraftController::FromLive(controller, hue_memory_);
    preview_->AttachMonitor(row, std::nullopt);
    rows.push_back(row);
    // The list and the pair hold the same row object, so what the editor changes is what the
    // preview mirrors.
    pairs.emplace_back(std::move(row), controller);
  }
  {
    std::lock_guard lock(mu_);
    rows_ = std::move(rows);
  }
  ReapplyActiveAfterRestore(active);
  return preview_->BeginAsync(std::move(pairs), false, {});
}

Completion<> SceneDraft::BeginEdit(std::string_view scene_id) {
  const std::optional<SceneDefinition> scene = scenes_->Find(scene_id);
  if (!scene) {
    BeginNew();
    return Completed();
  }
  const std::optional<std::string> active = scenes_->ActiveSceneId();
  {
    std::lock_guard lock(mu_);
    editing_id_ = scene->Id;
    active_at_begin_ = active;
    name_ = scene->Name;
    rows_.clear();
  }
  std::map<std::string, Live, std::less<>> by_id;
  // Indexes the present lights by id. Null controllers are skipped, and of two with one id the
  // later one stays.
  for (const Live& controller : preview_->Open()) {
    if (controller) by_id.insert_or_assign(controller->Id(), controller);
  }
  std::vector<Row> rows;
  std::vector<SceneEntry> absent;
  std::vector<std::pair<Row, Live>> pairs;
  for (const SceneEntry& entry : *scene->Entries) {
    const auto it = by_id.find(entry.LightId);
    if (it == by_id.end()) {
      // Kept as it was saved, so that editing a scene while a light is away does not lose that
      // light. With entries A, B and C and no light B, the rows are A and C, B is set aside, and
      // saving writes A, C, B.
      absent.push_back(entry);
      continue;
    }
    Row row = SceneDraftController::FromEntry(it->second, entry.Intent, hue_memory_);
    preview_->AttachMonitor(row, entry.Monitor ? entry.Monitor->Backlight : std::nullopt);
    rows.push_back(row);
    pairs.emplace_back(std::move(row), it->second);
  }
  {
    std::lock_guard lock(mu_);
    rows_ = std::move(rows);
    absent_ = std::move(absent);
  }
  ReapplyActiveAfterRestore(active);
  return preview_->BeginAsync(std::move(pairs), true, {});
}

void SceneDraft::ReapplyActiveAfterRestore(const std::optional<std::string>& active_at_begin) {
  if (!active_at_begin) return;
  // Previewing clears the active scene; leaving without saving brings it back.
  preview_->SetAfterRestore([scenes = scenes_, id = *active_at_begin, live = live_controllers_] {
    // Runs after the restore and does nothing if the scene has become active by then.
    return ReapplyIfInactive(scenes, id, live);
  });
}

bool SceneDraft::CanSave() const {
  std::lock_guard lock(mu_);
  return !rows_.empty() || !absent_.empty();
}

// The ids are collected under the lock, but the light list is fetched after it is released. The
// answer can therefore be out of date when it is used, which is why adding checks again.
std::vector<SceneDraft::Live> SceneDraft::AddableLights() const {
  std::vector<std::string> taken;
  {
    std::lock_guard lock(mu_);
    for (const Row& row : rows_) taken.push_back(row->Id());
    for (const SceneEntry& entry : absent_) taken.push_back(entry.LightId);
  }
  std::vector<Live> addable;
  for (Live& controller : live_controllers_()) {
    if (controller && std::find(taken.begin(), taken.end(), controller->Id()) == taken.end()) {
      addable.push_back(std::move(controller));
    }
  }
  return addable;
}

Completion<> SceneDraft::Add(const Live& live) {
  if (!live) throw core::ArgumentNullError("live");
  const std::string id = live->Id();
  // Built before the lock is taken, so reading the live light does not hold up other users of the
  // draft.
  Row row = SceneDraftController::ForNewRow(live, hue_memory_);
  {
    std::lock_guard lock(mu_);
    const bool taken =
        std::any_of(rows_.begin(), rows_.end(), [&id](const Row& r) { return r->Id() == id; }) ||
        std::any_of(absent_.begin(), absent_.end(),
                    [&id](const SceneEntry& e) { return e.LightId == id; });
    if (taken) return Completed();
    // Taken at once, so that two adds of one light cannot both pass the check.
    rows_.push_back(row);
  }
  return preview_->AddAsync(row, live);
}

Completion<> SceneDraft::Remove(const Row& row) {
  {
    std::lock_guard lock(mu_);
    // Rows are compared by pointer, so another row with the same light id does not match. Of two
    // calls for one row, the first erases it and the second ends here without reaching the
    // preview.
    const auto it = std::find(rows_.begin(), rows_.end(), row);
    if (it == rows_.end()) return Completed();
    rows_.erase(it);
  }
  return preview_->RemoveAsync(row);
}

std::optional<SceneDefinition> SceneDraft::Save() {
  std::vector<SceneEntry> entries;
  std::optional<std::string> editing;
  std::optional<std::string> active_at_begin;
  std::string name;
  {
    // Takes everything the save needs in one locked step; the service is then called without the
    // lock.
    std::lock_guard lock(mu_);
    if (rows_.empty() && absent_.empty()) return std::nullopt;
    for (const Row& row : rows_) entries.push_back(row->ToEntry());
    entries.insert(entries.end(), absent_.begin(), absent_.end());
    editing = editing_id_;
    active_at_begin = active_at_begin_;
    name = name_;
  }
  const bool blank = core::IsUnicodeBlank(name);
  std::optional<SceneDefinition> saved;
  // A blank name is passed on as no name for an edited scene, while a new scene gets a suggestion
  // asked for now, not the one from the start.
  if (editing) {
    saved = scenes_->Update(*editing, blank ? std::nullopt : std::optional<std::string>(name),
                            std::move(entries));
  } else {
    saved = scenes_->Create(blank ? scenes_->SuggestedName() : name, std::move(entries));
  }
  // Returns before mirroring is stopped, so a failed save leaves the preview as it was.
  if (!saved) return std::nullopt;
  // The lights keep the draft's look for now.
  preview_->StopMirroring();
  // Editing the scene that was active at the start requests it again with its new content; saving
  // a different scene sets no such follow-up.
  if (active_at_begin && saved->Id == *active_at_begin) {
    preview_->SetAfterSave([scenes = scenes_, id = saved->Id, live = live_controllers_] {
      return RequestAfresh(scenes, id, live);
    });
  }
  return saved;
}

Task<void> SceneDraft::CancelAsync(core::CancellationToken cancellation) {
  // Must complete before the restore starts: a mirror write still queued could otherwise land on
  // top of the restored look.
  co_await preview_->StopAndDrainAsync().Wait();
  {
    std::lock_guard lock(mu_);
    rows_.clear();
  }
  co_await preview_->RestoreRoomAsync(std::move(cancellation)).Wait();
}

std::string SceneDraft::Name() const {
  std::lock_guard lock(mu_);
  return name_;
}

void SceneDraft::SetName(std::string name) {
  std::lock_guard lock(mu_);
  name_ = std::move(name);
}

// The list is a copy but the rows in it are shared, so changing a returned row changes the draft.
std::vector<SceneDraft::Row> SceneDraft::Rows() const {
  std::lock_guard lock(mu_);
  return rows_;
}

SceneDraft::Row SceneDraft::RowFor(std::string_view light_id) const {
  std::lock_guard lock(mu_);
  for (const Row& row : rows_) {
    if (row->Id() == light_id) return row;
  }
  return nullptr;
}

std::vector<SceneEntry> SceneDraft::AbsentEntries() const {
  std::lock_guard lock(mu_);
  return absent_;
}

std::optional<std::string> SceneDraft::EditingId() const {
  std::lock_guard lock(mu_);
  return editing_id_;
}

std::optional<std::string> SceneDraft::ActiveAtBegin() const {
  std::lock_guard lock(mu_);
  return active_at_begin_;
}

}  // namespace lumora::scenes
