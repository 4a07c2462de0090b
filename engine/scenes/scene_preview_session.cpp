/*
 * Drives the room's lights from the editor rows and later puts the lights back. Open takes the
 * photos that the later steps look lights up in, so it comes before BeginAsync, AddAsync and
 * RemoveAsync. Staging, suspending, resuming and restoring go through Chain, where each transition
 * waits for the completion the one before it left in tail_. Adding, removing and draining are
 * launched at once, outside that queue. Stopping the mirrors and draining pending writes comes
 * before a restore, so that no late preview write lands on top of the restored look.
 */
#include "engine/scenes/scene_preview_session.h"

#include <algorithm>
#include <cmath>

#include "engine/base/runtime/when.h"
#include "engine/core/log/trace.h"
#include "engine/core/model/argument_error.h"
#include "engine/core/model/light_controller.h"
#include "engine/scenes/scene_service.h"
#include "engine/scenes/write_chain.h"

namespace lumora::scenes {
namespace {

using core::CancellationToken;
using core::Completion;
using core::LightIntent;
using core::Task;

// The largest backlight difference that RecaptureSnapshot still takes as unchanged: 50 to 51.5 is
// no change, 50 to 51.6 is one.
constexpr double kBacklightTolerance = 1.5;

Completion<> Completed() {
  Completion<> done;
  done.SetResult();
  return done;
}

// Drops the result so that light writes fit into the same list as monitor writes; an exception
// still reaches whoever awaits.
Task<void> Discard(Task<core::ApplyResult> apply) { co_await std::move(apply); }

Task<void> Nothing() { co_return; }

// A failure of the work ends up in done, where the caller sees it, and not in the scope that runs
// this task.
Task<void> Settle(Completion<> done, Task<void> work) {
  try {
    co_await std::move(work);
    done.TrySetResult();
  } catch (...) {
    done.TrySetException(std::current_exception());
  }
}

// Takes both lists by value: the coroutine's own copies keep rows and monitors alive until their
// last write has ended, even if the session drops them meanwhile.
Task<void> DrainAll(std::vector<ScenePreviewSession::Row> rows,
                    std::vector<std::shared_ptr<SceneDraftMonitor>> monitors) {
  std::vector<Task<void>> drains;
  drains.reserve(rows.size() + monitors.size());
  for (const auto& row : rows) drains.push_back(row->DrainAsync());
  for (const auto& monitor : monitors) drains.push_back(monitor->DrainAsync());
  co_await core::WhenAll(std::move(drains));
}

}  // namespace

ScenePreviewSession::ScenePreviewSession(LiveControllers live_controllers,
                                         std::shared_ptr<ISceneMonitors> monitors,
                                         core::Executor executor)
    : live_controllers_(std::move(live_controllers)),
      monitors_(std::move(monitors)),
      executor_(executor),
      scope_(std::move(executor)) {
  if (!live_controllers_) throw core::ArgumentNullError("liveControllers");
  // The queue starts with a finished completion; otherwise the first chained transition would wait
  // forever.
  tail_.SetResult();
}

ScenePreviewSession::~ScenePreviewSession() = default;

Task<void> ScenePreviewSession::DisposeAsync() { co_await scope_.DisposeAsync(); }

ScenePreviewSession::Photo ScenePreviewSession::Photograph(const Live& live) {
  const core::LightControlState was = live->State();
  LightIntent restore = SceneService::CaptureIntent(*live, was);
  // The saved power wins over the current one: SavedIsOn true with IsOn false gives true, and
  // without SavedIsOn the result is IsOn. RecaptureSnapshot must use the same rule or it would see
  // changes that are none.
  restore.Power = was.SavedIsOn.value_or(was.IsOn);
  return Photo{live->Id(), RoomSnapshot{live, was, std::move(restore)}};
}

// Null means the light has no photo; StageStep and RemoveAsync then write nothing to it, and
// AddAsync takes one.
ScenePreviewSession::Live ScenePreviewSession::LiveFor(const std::vector<Photo>& photos,
                                                       const std::string& id) {
  for (const Photo& p : photos) {
    if (p.id == id) return p.snapshot.Light;
  }
  return nullptr;
}

CancellationToken ScenePreviewSession::Bound(CancellationToken cancellation) const {
  return core::CancellationSource::Linked({std::move(cancellation), scope_.Token()}).Token();
}

Completion<> ScenePreviewSession::Launch(Task<void> work, const char* what) {
  Completion<> done;
  // When the scope does not take the work, Settle never runs, so done is ended here as cancelled
  // to keep its waiters from hanging.
  if (!scope_.Start(executor_, Settle(done, std::move(work)), what)) {
    done.TrySetException(std::make_exception_ptr(core::OperationCanceled()));
  }
  return done;
}

Completion<> ScenePreviewSession::Chain(Task<void> step) {
  Completion<> own;
  Completion<> previous;
  {
    std::lock_guard lock(mu_);
    // Reading the old tail and leaving the new one is a single step under the lock, so two callers
    // cannot wait on the same predecessor. With tail T, the first caller waits on T and leaves A,
    // the second waits on A and leaves B.
    previous = std::exchange(tail_, own);
  }
  Launch(RunTransition(std::move(previous), std::move(step), own), "scene preview transition");
  return own;
}

Task<void> ScenePreviewSession::RunTransition(Completion<> previous, Task<void> step,
                                              Completion<> own) {
  // A failed transition never blocks the queue; the next one reports it.
  if (const std::exception_ptr failure = co_await FailureOf(std::move(previous))) {
    core::Trace::WriteLine("[scenes] a queued preview transition failed: " + FailureText(failure));
  }
  try {
    co_await std::move(step);
    own.TrySetResult();
  } catch (...) {
    // The completion is settled on failure too, since the transition queued behind waits on it.
    own.TrySetException(std::current_exception());
  }
}

std::vector<ScenePreviewSession::Live> ScenePreviewSession::Open() {
  std::vector<Row> dropped;
  {
    std::lock_guard lock(mu_);
    previewing_ = false;
    after_save_ = nullptr;
    after_restore_ = nullptr;
    room_changed_ = false;
    // The old rows are moved out so that their mirrors can be detached after the lock is released.
    dropped = std::exchange(rows_, {});
  }
  for (const Row& row : dropped) {
    row->SetMirrorTarget(nullptr);
    if (const auto monitor = row->Monitor()) monitor->SetMirroring(false);
  }
  std::vector<Live> live = live_controllers_();
  std::vector<Photo> photos;
  photos.reserve(live.size());
  for (const Live& c : live) {
    // A null controller gets no photo but stays in the returned list.
    if (c) photos.push_back(Photograph(c));
  }
  {
    std::lock_guard lock(mu_);
    // Photos, first-seen levels and removals are replaced together, as they describe one opening.
    // Monitors have to be attached after this point, or their first-seen level is lost.
    photos_ = std::move(photos);
    first_seen_.clear();
    removed_ids_.clear();
  }
  return live;
}

std::shared_ptr<SceneDraftMonitor> ScenePreviewSession::AttachMonitor(const Row& row,
                                                                      std::optional<double> level) {
  if (!row) throw core::ArgumentNullError("row");
  if (!monitors_) return nullptr;
  const std::string id = row->Id();
  const std::optional<double> known = monitors_->TryGetBacklight(id);
  if (!known) {
    // With no readable backlight the monitor is built from the given level alone, and nothing goes
    // into first_seen_, as there is no earlier level to put back.
    if (!level) return nullptr;
    auto monitor = std::make_shared<SceneDraftMonitor>(monitors_, id, *level);
    row->SetMonitor(monitor);
    return monitor;
  }
  // A level passed in wins over the display's current one; first_seen_ below still records the
  // current one.
  auto monitor = std::make_shared<SceneDraftMonitor>(monitors_, id, level.value_or(*known));
  row->SetMonitor(monitor);
  std::lock_guard lock(mu_);
  const auto it = std::find_if(first_seen_.begin(), first_seen_.end(),
                               [&id](const FirstSeen& f) { return f.id == id; });
  if (it == first_seen_.end()) {
    first_seen_.push_back({id, monitor, *known});
  } else {
    // Only the monitor is replaced and the first level stays. If the display stood at 60, was
    // previewed at 30 and the row is attached again, the restore still writes 60.
    it->monitor = monitor;
  }
  return monitor;
}

Completion<> ScenePreviewSession::BeginAsync(std::vector<std::pair<Row, Live>> pairs, bool editing,
                                             CancellationToken cancellation) {
  // All pairs are checked before the first one is used, so a bad pair leaves the session
  // untouched. Editing accepts a missing light, because StageStep finds lights through the photos.
  for (const auto& [row, live] : pairs) {
    if (!row || (!editing && !live)) throw core::ArgumentNullError("pairs");
  }
  if (!editing) {
    for (const auto& [row, live] : pairs) {
      row->SetMirrorTarget(live);
      if (const auto monitor = row->Monitor()) monitor->SetMirroring(true);
    }
  }
  {
    std::lock_guard lock(mu_);
    for (const auto& pair : pairs) rows_.push_back(pair.first);
    previewing_ = true;
  }
  if (!editing) return Completed();
  return Chain(StageStep(Bound(std::move(cancellation))));
}

Completion<> ScenePreviewSession::AddAsync(const Row& row, const Live& live) {
  if (!row) throw core::ArgumentNullError("row");
  if (!live) throw core::ArgumentNullError("live");
  const std::string id = row->Id();
  {
    std::lock_guard lock(mu_);
    // Without this, ResumeStep would switch the light off again as a removed one.
    removed_ids_.erase(id);
  }
  row->SetMirrorTarget(live);
  if (const auto monitor = AttachMonitor(row, std::nullopt)) monitor->SetMirroring(true);
  const std::string live_id = live->Id();
  bool photograph = false;
  {
    std::lock_guard lock(mu_);
    rows_.push_back(row);
    // Photographing calls the controller, so it is done without the lock; the photo list is then
    // checked again before adding, in case another call has added the same light meanwhile.
    photograph = !LiveFor(photos_, live_id);
  }
  // A light that was not here when the preview opened is put back at the end too.
  if (photograph) {
    Photo photo = Photograph(live);
    std::lock_guard lock(mu_);
    if (!LiveFor(photos_, live_id)) photos_.push_back(std::move(photo));
  }
  // The mirror target is already set at this point, so that the row's power-on can reach the
  // light.
  return Launch(Discard(row->ApplyAsync(LightIntent{.Power = true}, Bound({}))),
                "scene preview add");
}

Completion<> ScenePreviewSession::RemoveAsync(const Row& row) {
  if (!row) throw core::ArgumentNullError("row");
  const std::string id = row->Id();
  Live live;
  std::optional<FirstSeen> first_seen;
  {
    std::lock_guard lock(mu_);
    std::erase(rows_, row);
    // The photo and the first-seen level are kept, so a restore still covers the light, and the id
    // tells ResumeStep to switch it off again.
    removed_ids_.insert(id);
    live = LiveFor(photos_, id);
    for (const FirstSeen& f : first_seen_) {
      if (f.id == id) first_seen = f;
    }
  }
  // Mirroring stops before the writes below start, so later edits of the row do not undo them.
  row->SetMirrorTarget(nullptr);
  if (const auto monitor = row->Monitor()) monitor->SetMirroring(false);
  std::vector<Task<void>> writes;
  const CancellationToken cancellation = Bound({});
  if (live) writes.push_back(Discard(live->ApplyAsync(LightIntent{.Power = false}, cancellation)));
  if (first_seen)
    writes.push_back(first_seen->monitor->WriteAsync(cancellation, first_seen->level));
  return Launch(core::WhenAll(std::move(writes)), "scene preview remove");
}

std::pair<std::vector<ScenePreviewSession::Row>, ScenePreviewSession::Monitors>
ScenePreviewSession::StopMirroringAndCollect() {
  std::vector<Row> rows;
  Monitors monitors;
  {
    std::lock_guard lock(mu_);
    previewing_ = false;
    // Copied and not moved: ResumeStep needs the rows again after a suspend.
    rows = rows_;
    // A removed row is no longer in rows_, but its monitor may still have a write pending, so the
    // first-seen monitors are collected too.
    for (const FirstSeen& f : first_seen_) monitors.push_back(f.monitor);
  }
  for (const Row& row : rows) {
    row->SetMirrorTarget(nullptr);
    if (auto monitor = row->Monitor()) {
      monitor->SetMirroring(false);
      monitors.push_back(std::move(monitor));
    }
  }
  // A monitor can come in both through first_seen_ and through its row; sorting the pointers lets
  // unique drop the repeat, so it is drained once.
  std::sort(monitors.begin(), monitors.end());
  monitors.erase(std::unique(monitors.begin(), monitors.end()), monitors.end());
  return {std::move(rows), std::move(monitors)};
}

void ScenePreviewSession::StopMirroring() { StopMirroringAndCollect(); }

Task<void> ScenePreviewSession::StopAndDrainTask() {
  auto [rows, monitors] = StopMirroringAndCollect();
  co_await DrainAll(std::move(rows), std::move(monitors));
}

Completion<> ScenePreviewSession::StopAndDrainAsync() {
  // Collecting happens before the launch, so mirroring has already stopped when this returns and
  // only the wait for writes is left.
  auto collected = StopMirroringAndCollect();
  return Launch(DrainAll(std::move(collected.first), std::move(collected.second)),
                "scene preview drain");
}

Completion<> ScenePreviewSession::EndAsync(bool restore, CancellationToken cancellation) {
  // Without a restore the photos and the stored actions stay in place, so a later RestoreRoomAsync
  // can still use them.
  if (!restore) {
    StopMirroring();
    return Completed();
  }
  return Launch(EndWithRestore(Bound(std::move(cancellation))), "scene preview end");
}

Task<void> ScenePreviewSession::EndWithRestore(CancellationToken cancellation) {
  co_await StopAndDrainTask();
  // This task is launched and not chained. As a chained step it would wait for a step queued
  // behind itself and never end.
  co_await RestoreRoomAsync(std::move(cancellation)).Wait();
}

Completion<> ScenePreviewSession::SuspendAsync(CancellationToken cancellation) {
  return Chain(SuspendStep(Bound(std::move(cancellation))));
}

Completion<> ScenePreviewSession::ResumeAsync(CancellationToken cancellation) {
  return Chain(ResumeStep(Bound(std::move(cancellation))));
}

Completion<> ScenePreviewSession::RestoreRoomAsync(CancellationToken cancellation) {
  return Chain(RestoreRoomStep(Bound(std::move(cancellation))));
}

// The empty step completes once all transitions queued earlier have ended; a failure among them is
// logged and not passed on.
Completion<> ScenePreviewSession::SettledAsync() { return Chain(Nothing()); }

void ScenePreviewSession::SetAfterSave(Action action) {
  std::lock_guard lock(mu_);
  after_save_ = std::move(action);
}

void ScenePreviewSession::SetAfterRestore(Action action) {
  std::lock_guard lock(mu_);
  after_restore_ = std::move(action);
}

bool ScenePreviewSession::Previewing() const {
  std::lock_guard lock(mu_);
  return previewing_;
}

bool ScenePreviewSession::RoomChanged() const {
  std::lock_guard lock(mu_);
  return room_changed_;
}

std::vector<ScenePreviewSession::RoomSnapshot> ScenePreviewSession::Snapshots() const {
  std::lock_guard lock(mu_);
  std::vector<RoomSnapshot> out;
  out.reserve(photos_.size());
  for (const Photo& p : photos_) out.push_back(p.snapshot);
  return out;
}

Task<void> ScenePreviewSession::StageStep(CancellationToken cancellation) {
  std::vector<Row> rows;
  std::vector<Photo> photos;
  {
    std::lock_guard lock(mu_);
    rows = rows_;
    photos = photos_;
  }
  std::vector<Task<void>> writes;
  for (const Row& row : rows) {
    const Live live = LiveFor(photos, row->Id());
    // A row without a photographed light is skipped entirely, its backlight included.
    if (!live) continue;
    // Through the row's mirror chain, so an edit made meanwhile lands after the staged look.
    writes.push_back(Discard(row->MirrorOnto(live, cancellation)));
    if (const auto monitor = row->Monitor()) {
      monitor->SetMirroring(true);
      writes.push_back(monitor->WriteAsync(cancellation, monitor->Level()));
    }
  }
  co_await core::WhenAll(std::move(writes));
}

Task<void> ScenePreviewSession::SuspendStep(CancellationToken cancellation) {
  {
    std::lock_guard lock(mu_);
    // A second suspend, or one after the end, does nothing.
    if (!previewing_) co_return;
    previewing_ = false;
  }
  co_await StopAndDrainTask();
  std::vector<Photo> photos;
  std::vector<FirstSeen> first_seen;
  {
    std::lock_guard lock(mu_);
    // The photos are copied here, while PutBack empties them: ResumeStep compares the room with
    // them and refuses to run without any.
    photos = photos_;
    first_seen = first_seen_;
  }
  co_await RestoreAll(std::move(photos), std::move(first_seen), std::move(cancellation));
}

Task<void> ScenePreviewSession::ResumeStep(CancellationToken cancellation) {
  std::vector<Row> rows;
  {
    std::lock_guard lock(mu_);
    if (previewing_ || photos_.empty()) co_return;
    rows = rows_;
  }
  for (const Row& row : rows) {
    // One row that already has a live controller is enough to leave everything as it is.
    if (row->LiveController()) co_return;
  }
  {
    std::lock_guard lock(mu_);
    previewing_ = true;
  }
  // The room is photographed before anything is staged; afterwards the photos would show the
  // preview itself. The flag is only set here and stays until Open, so a later unchanged resume
  // does not hide an earlier change.
  if (RecaptureSnapshot()) {
    std::lock_guard lock(mu_);
    room_changed_ = true;
  }
  std::vector<Live> removed;
  {
    std::lock_guard lock(mu_);
    // The suspend switched these lights back to their old look, so they are turned off again; a
    // removed light absent from the fresh photos is passed over.
    for (const std::string& id : removed_ids_) {
      if (Live live = LiveFor(photos_, id)) removed.push_back(std::move(live));
    }
  }
  std::vector<Task<void>> steps;
  for (const Live& live : removed) {
    steps.push_back(Discard(live->ApplyAsync(LightIntent{.Power = false}, cancellation)));
  }
  steps.push_back(StageStep(cancellation));
  co_await core::WhenAll(std::move(steps));
}

bool ScenePreviewSession::RecaptureSnapshot() {
  std::vector<Photo> photos;
  std::vector<FirstSeen> first_seen;
  {
    std::lock_guard lock(mu_);
    photos = photos_;
    first_seen = first_seen_;
  }
  bool changed = false;
  for (const Photo& p : photos) {
    const core::LightControlState now = p.snapshot.Light->State();
    const bool power = now.SavedIsOn.value_or(now.IsOn);
    const std::optional<bool>& was = p.snapshot.Restore.Power;
    if (!was || power != *was) {
      changed = true;
    } else if (power &&
               !SceneService::ShowsAppearance(SceneService::CaptureIntent(*p.snapshot.Light, now),
                                              p.snapshot.Restore)) {
      changed = true;
    }
  }
  std::vector<Photo> fresh;
  // The new photos cover the lights present now, so vanished ones drop out and new ones join,
  // neither of which counts as a change by itself.
  for (const Live& live : live_controllers_()) {
    if (live) fresh.push_back(Photograph(live));
  }
  if (monitors_) {
    for (FirstSeen& f : first_seen) {
      if (const std::optional<double> level = monitors_->TryGetBacklight(f.id)) {
        if (std::fabs(*level - f.level) > kBacklightTolerance) changed = true;
        // The new level is taken even within the tolerance: 60 read as 61 is no change, yet 61 is
        // what will be put back.
        f.level = *level;
      }
    }
  }
  std::lock_guard lock(mu_);
  photos_ = std::move(fresh);
  // Levels are merged by id instead of overwriting the list, which keeps entries and monitors
  // attached while the lock was free.
  for (FirstSeen& f : first_seen_) {
    for (const FirstSeen& seen : first_seen) {
      if (seen.id == f.id) f.level = seen.level;
    }
  }
  return changed;
}

Task<void> ScenePreviewSession::RestoreRoomStep(CancellationToken cancellation) {
  const Action action = co_await PutBack(cancellation);
  // The action runs inside the queued step, so the next transition waits for it. An action that
  // waited for a transition it queued on this session would never finish.
  if (action) co_await action();
}

Task<ScenePreviewSession::Action> ScenePreviewSession::PutBack(CancellationToken cancellation) {
  co_await StopAndDrainTask();
  Action after_save;
  Action after_restore;
  std::vector<Photo> photos;
  std::vector<FirstSeen> first_seen;
  {
    std::lock_guard lock(mu_);
    previewing_ = false;
    // If the room changed while the preview was suspended, neither action runs and the lights go
    // back to the newer photos.
    if (!room_changed_) {
      after_save = std::move(after_save_);
      after_restore = std::move(after_restore_);
    }
    after_save_ = nullptr;
    after_restore_ = nullptr;
    // Emptying the lists makes a second restore write nothing and keeps ResumeStep from reviving
    // an ended preview.
    photos = std::exchange(photos_, {});
    first_seen = std::exchange(first_seen_, {});
    removed_ids_.clear();
  }
  // After a save of the scene that was showing, that scene is applied afresh instead.
  if (!after_save) {
    co_await RestoreAll(std::move(photos), std::move(first_seen), std::move(cancellation));
  }
  // The save action has precedence; the other one is returned only after the lights were restored.
  // Both may be empty, which the caller checks.
  co_return after_save ? after_save : after_restore;
}

Task<void> ScenePreviewSession::RestoreAll(std::vector<Photo> photos,
                                           std::vector<FirstSeen> first_seen,
                                           CancellationToken cancellation) {
  std::vector<Task<void>> restores;
  restores.reserve(photos.size() + first_seen.size());
  for (Photo& p : photos)
    restores.push_back(RestoreLightAsync(std::move(p.snapshot), cancellation));
  for (const FirstSeen& f : first_seen) {
    restores.push_back(f.monitor->WriteAsync(cancellation, f.level));
  }
  co_await core::WhenAll(std::move(restores));
}

Task<void> ScenePreviewSession::RestoreLightAsync(RoomSnapshot snapshot,
                                                  CancellationToken cancellation) {
  // These references point into the coroutine's own copy of the snapshot, so they stay valid
  // across the awaits.
  const Live& light = snapshot.Light;
  const core::LightControlState& was = snapshot.Was;
  const std::vector<core::ToneOption> tones = light->Capabilities().Tones();
  // Stays empty when the photo has no mode or one the light does not offer; the loop below then
  // skips no tone for being the one shown.
  std::optional<core::ToneControl> was_control;
  for (const core::ToneOption& t : tones) {
    if (was.Mode && t.Id == *was.Mode) {
      was_control = t.Control;
      break;
    }
  }
  // Every other tone's remembered value first, one write at a time, so that each tone keeps the
  // value it had; the tone that was showing comes last with the rest of the look.
  for (const core::ToneOption& tone : tones) {
    if (was_control && tone.Control == *was_control) continue;
    // Read anew for each tone, as the write before may have changed the state. A continue in the
    // switch saves a needless write: 4000 K then and now sends nothing, 2700 K now sends 4000 K.
    const core::LightControlState now = light->State();
    LightIntent put_back{.Mode = tone.Id};
    switch (tone.Control) {
      case core::ToneControl::Temperature:
        if (now.TemperatureK == was.TemperatureK) continue;
        put_back.TemperatureK = was.TemperatureK;
        break;
      case core::ToneControl::Hue:
        if (now.Colour == was.Colour) continue;
        put_back.Colour = was.Colour;
        break;
      case core::ToneControl::Rgbw:
        if (now.Rgbw == was.Rgbw) continue;
        put_back.Rgbw = was.Rgbw;
        break;
    }
    co_await light->ApplyAsync(std::move(put_back), cancellation);
  }
  LightIntent restore = snapshot.Restore;
  const core::LightControlState now = light->State();
  // Applies to a light that keeps a saved power. If that already matches, or SetSavedPower accepts
  // the wanted value, power is left out of the final write; otherwise it stays in and is applied
  // with the look.
  if (restore.Power && now.SavedIsOn) {
    if (*now.SavedIsOn == *restore.Power) {
      restore.Power.reset();
    } else if (const auto controller = std::dynamic_pointer_cast<core::LightController>(light);
               controller && controller->SetSavedPower(*restore.Power)) {
      restore.Power.reset();
    }
  }
  co_await light->ApplyAsync(std::move(restore), cancellation);
}

}  // namespace lumora::scenes
