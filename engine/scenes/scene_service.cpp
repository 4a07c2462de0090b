/*
 * Keeps the saved scenes and the id of the one the lights are taken to show, and runs apply and
 * switch-off requests one behind the other. An edit changes the list and the store under mu_, then
 * raises its events once the lock is left. A request raises counter_ and puts its completion into
 * tail_ under that lock; its coroutine later waits for the predecessor and gives up if counter_
 * has moved on. While a scene is active, watch_ holds the looks its lights should have and
 * backlights_ the recorded levels, and a change that no longer fits them clears active_.
 */
#include "engine/scenes/scene_service.h"

#include <openssl/rand.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <stdexcept>

#include "engine/base/runtime/when.h"
#include "engine/base/text/hex_digits.h"
#include "engine/core/model/argument_error.h"
#include "engine/core/model/light_change_context.h"
#include "engine/core/model/light_user_actions.h"
#include "engine/core/model/unicode_text.h"
#include "engine/scenes/scene_layout.h"

namespace lumora::scenes {
namespace {

using core::ApplyResult;
using core::CancellationToken;
using core::ILightController;
using core::LightIntent;
using core::Task;

// The largest difference between a recorded backlight level and a new reading that still counts as
// the same. With 70 recorded, 71.5 keeps the scene active and 71.6 ends it.
constexpr double kBacklightTolerance = 1.5;
// Follows the light id in the reason of a backlight adjustment, hence the leading colon.
constexpr char kNoBacklightControl[] =
    ": this display has no brightness control, so its backlight was not changed.";

// "scene-" and the first 8 hexadecimal digits of a random identifier.
std::string NewSceneId() {
  unsigned char bytes[4];
  // RAND_bytes gives 1 on success. On any other result the buffer must not be used, so the throw
  // ends Create before the list or the store is touched.
  if (RAND_bytes(bytes, sizeof bytes) != 1) {
    throw std::runtime_error("no random bytes for a scene id");
  }
  std::string id = "scene-";
  // Two digits for each of the four bytes: 0a ff 00 3c gives "scene-0aff003c".
  for (unsigned char b : bytes) text::AppendLowerHex(id, b);
  return id;
}

// The form in which a name is stored: "  Desk  " becomes "Desk", and a blank name becomes "Scene".
// Nothing here makes names unique, so two blank captures are both called "Scene"; scenes are told
// apart by id.
std::string Presentable(std::string_view name) {
  if (core::IsUnicodeBlank(name)) return "Scene";
  return std::string(core::TrimWhiteSpace(name));
}

// Runs before any state changes, because the pointers are later dereferenced without a check. An
// empty list passes.
void CheckControllers(const SceneService::Controllers& controllers) {
  for (const auto& c : controllers) {
    if (!c) throw core::ArgumentNullError("controllers");
  }
}

// One present light and the look the scene stores for it. The shared pointer keeps the controller
// alive while its write is running.
struct Pair {
  std::shared_ptr<ILightController> controller;
  LightIntent intent;
};

// Told the pair's index as soon as its write has landed.
using Written = std::function<void(std::size_t)>;

// The parameters are taken by value so that they live in the coroutine frame across the await. The
// index is the position in the list of pairs, which the callback translates into a watch entry.
Task<ApplyResult> WriteOne(Pair pair, bool user, CancellationToken cancellation, std::size_t index,
                           Written written) {
  ApplyResult result;
  if (user) {
    result = co_await core::LightUserActions::ApplyAsync(pair.controller, pair.intent, false,
                                                         cancellation);
  } else {
    result = co_await pair.controller->ApplyAsync(pair.intent, cancellation);
  }
  // Reached when the write did not throw. A light whose write failed keeps its hold and goes
  // unjudged; the failure itself ends the active scene through EndActiveOnFault.
  written(index);
  co_return result;
}

// All pairs at once; the results in pair order, or the first failure in pair order once every
// write has ended.
Task<void> WritePairsInto(std::vector<Pair> pairs, std::shared_ptr<std::vector<ApplyResult>> out,
                          bool user, CancellationToken cancellation, Written written) {
  std::vector<Task<ApplyResult>> writes;
  writes.reserve(pairs.size());
  for (std::size_t i = 0; i < pairs.size(); ++i)
    writes.push_back(WriteOne(std::move(pairs[i]), user, cancellation, i, written));
  *out = co_await core::WhenAll(std::move(writes));
}

// Takes the controller by value, so the frame owns a reference until the write has ended.
Task<ApplyResult> SwitchOff(std::shared_ptr<ILightController> controller,
                            CancellationToken cancellation) {
  co_return co_await controller->ApplyAsync(LightIntent{.Power = false}, cancellation);
}

// The predecessor's own caller reports its failure; the chain only needs its end.
Task<void> WaitIgnoringFailure(core::Completion<SceneApplyReport> predecessor) {
  try {
    co_await predecessor.Wait();
  } catch (const std::exception&) {
  }
}

}  // namespace

bool SceneService::CaptureSeam::HasSceneNamed(std::string_view name) const {
  return service_.HasSceneNamed(name);
}

// The definition that the service's Capture returns is dropped, as this interface has no result.
void SceneService::CaptureSeam::Capture(
    std::string name, std::vector<std::shared_ptr<ILightController>> controllers) {
  service_.Capture(name, controllers);
}

std::shared_ptr<SceneService> SceneService::Make(std::shared_ptr<ISceneStore> store,
                                                 std::shared_ptr<ISceneMonitors> monitors,
                                                 SceneBlackoutProvider blackout,
                                                 core::Executor executor) {
  auto service = std::make_shared<SceneService>(PassKey{}, std::move(store), std::move(monitors),
                                                std::move(blackout), std::move(executor));
  if (service->monitors_) {
    // The service owns the subscription, so a strong pointer in the handler could keep the service
    // alive through its own member. The subscription is made here and not in the constructor
    // because a weak pointer to the service exists only after make_shared.
    std::weak_ptr<SceneService> weak = service;
    service->monitors_subscription_ =
        service->monitors_->BacklightChanged().Subscribe([weak](const std::string& light_id) {
          if (auto s = weak.lock()) s->OnWatchedBacklightChanged(light_id);
        });
  }
  return service;
}

SceneService::SceneService(PassKey, std::shared_ptr<ISceneStore> store,
                           std::shared_ptr<ISceneMonitors> monitors, SceneBlackoutProvider blackout,
                           core::Executor executor)
    : store_(std::move(store)),
      monitors_(std::move(monitors)),
      blackout_(std::move(blackout)),
      executor_(executor),
      scope_(std::move(executor)) {
  if (!store_) throw core::ArgumentNullError("store");
  scenes_ = SceneLayout::Arrange(store_->Load());
  // The chain starts with a finished link, so the first request does not wait.
  tail_.SetResult(SceneApplyReport{});
}

SceneService::~SceneService() = default;

// Stops the backlight callbacks and drops the watch before it waits for the requests. The watch is
// moved out under the lock but released after it, since releasing it unsubscribes from the
// controllers.
Task<void> SceneService::DisposeAsync() {
  monitors_subscription_.Reset();
  std::shared_ptr<Watch> watch;
  {
    std::lock_guard lock(mu_);
    watch = std::move(watch_);
  }
  watch.reset();
  co_await scope_.DisposeAsync();
}

// The caller holds mu_. The pointer leads into scenes_ and is good only until the list changes or
// the lock is left; it is null when no scene has the id.
const SceneDefinition* SceneService::FindLocked(std::string_view scene_id) const {
  for (const SceneDefinition& s : scenes_) {
    if (s.Id == scene_id) return &s;
  }
  return nullptr;
}

std::vector<SceneDefinition> SceneService::Snapshot() const {
  std::lock_guard lock(mu_);
  return scenes_;
}

std::optional<SceneDefinition> SceneService::Find(std::string_view scene_id) const {
  std::lock_guard lock(mu_);
  const SceneDefinition* scene = FindLocked(scene_id);
  if (scene == nullptr) return std::nullopt;
  return *scene;
}

std::optional<std::string> SceneService::ActiveSceneId() const {
  std::lock_guard lock(mu_);
  return active_;
}

bool SceneService::IsActive(std::string_view scene_id) const {
  std::lock_guard lock(mu_);
  return active_ && *active_ == scene_id;
}

// Built under one lock, so the scene, the recorded looks and the counter in the target belong to
// the same moment. There is none without an active scene.
std::optional<RestoreTarget> SceneService::ActiveRestoreTarget() const {
  std::lock_guard lock(mu_);
  if (!active_) return std::nullopt;
  const SceneDefinition* scene = FindLocked(*active_);
  if (scene == nullptr) return std::nullopt;
  return TargetForLocked(*scene);
}

// An exact comparison without trimming: " Desk" does not find a scene that was saved as "Desk".
bool SceneService::HasSceneNamed(std::string_view name) const {
  std::lock_guard lock(mu_);
  return std::any_of(scenes_.begin(), scenes_.end(),
                     [name](const SceneDefinition& s) { return s.Name == name; });
}

std::string SceneService::SuggestedName() const {
  std::lock_guard lock(mu_);
  // With three scenes, one of them named "Scene 4", this tries 4 and returns "Scene 5". The name
  // is not reserved: a second call before a scene is created gives the same one.
  for (std::size_t n = scenes_.size() + 1;; ++n) {
    std::string name = "Scene " + std::to_string(n);
    if (std::none_of(scenes_.begin(), scenes_.end(),
                     [&name](const SceneDefinition& s) { return s.Name == name; })) {
      return name;
    }
  }
}

// Reads controllers and monitors, so it must run before the caller takes mu_.
std::vector<SceneEntry> SceneService::CaptureEntries(const Controllers& controllers) const {
  CheckControllers(controllers);
  std::vector<SceneEntry> entries;
  entries.reserve(controllers.size());
  for (const auto& c : controllers) {
    SceneEntry entry{c->Id(), CaptureIntent(*c), std::nullopt};
    if (monitors_) {
      // Without a readable level the entry gets no monitor state, and applying the scene later
      // leaves that light's backlight alone.
      if (const std::optional<double> level = monitors_->TryGetBacklight(entry.LightId)) {
        entry.Monitor = SceneMonitorState{*level};
      }
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

SceneDefinition SceneService::Capture(std::string_view name, const Controllers& controllers) {
  return Create(name, CaptureEntries(controllers));
}

SceneDefinition SceneService::Create(std::string_view name, std::vector<SceneEntry> entries) {
  SceneDefinition scene;
  {
    std::lock_guard lock(mu_);
    // An id that a saved scene already has would merge the two scenes' keys.
    std::string id = NewSceneId();
    while (FindLocked(id) != nullptr) id = NewSceneId();
    // The column is chosen from the list as it stands without the new scene.
    scene = SceneDefinition{std::move(id), Presentable(name), MakeEntries(std::move(entries)),
                            SceneLayout::ColumnForNext(scenes_)};
    // The new list is built aside and moved into scenes_ after the store call, so a store that
    // throws leaves the list in memory as it was.
    std::vector<SceneDefinition> next = scenes_;
    next.push_back(scene);
    next = SceneLayout::Arrange(next);
    store_->SaveWithLayout(scene, next);
    scenes_ = std::move(next);
  }
  changed_.Raise();
  return scene;
}

// The caller holds mu_. Meant for a changed arrangement: the store is given the list through
// SaveLayout, with no Save of a single scene.
void SceneService::ReplaceScenesLocked(std::vector<SceneDefinition> scenes) {
  scenes_ = std::move(scenes);
  store_->SaveLayout(scenes_);
}

std::optional<SceneDefinition> SceneService::Update(std::string_view scene_id,
                                                    std::optional<std::string> name,
                                                    std::vector<SceneEntry> entries) {
  SceneDefinition updated;
  bool cleared = false;
  // Declared outside the locked block, so that what SetActiveLocked puts in it is still held when
  // the lock is left and is released after that.
  Garbage garbage;
  {
    std::lock_guard lock(mu_);
    auto it = std::find_if(scenes_.begin(), scenes_.end(),
                           [scene_id](const SceneDefinition& s) { return s.Id == scene_id; });
    // An unknown id changes nothing and raises no event.
    if (it == scenes_.end()) return std::nullopt;
    updated = *it;
    updated.Entries = MakeEntries(std::move(entries));
    if (name) updated.Name = Presentable(*name);
    // Saved before the element in the list is replaced, so a store that throws leaves the scene
    // and its active state unchanged.
    store_->Save(updated);
    *it = updated;
    // Its look changed: the lights no longer show it.
    if (active_ == updated.Id) cleared = SetActiveLocked(std::nullopt, garbage);
  }
  garbage.clear();
  changed_.Raise();
  if (cleared) active_changed_.Raise();
  return updated;
}

// Goes through Update, which ends the scene if it is active, and then makes it active again. For a
// scene that was already active, ActiveChanged is therefore raised twice, first with no active
// scene and then with this one.
std::optional<SceneDefinition> SceneService::Recapture(std::string_view scene_id,
                                                       const Controllers& controllers) {
  // The list is read again for the watch after Update has raised its events. The copy keeps it the
  // same even if a handler changes the caller's vector.
  const Controllers fixed = controllers;
  std::vector<SceneEntry> entries = CaptureEntries(fixed);
  std::vector<std::string> backlight_ids;
  for (const SceneEntry& e : entries) {
    if (e.Monitor) backlight_ids.push_back(e.LightId);
  }
  std::optional<SceneDefinition> updated = Update(scene_id, std::nullopt, std::move(entries));
  if (!updated) return std::nullopt;
  // Reads the lights a second time: the watch compares later changes with what they show at this
  // point, not with the stored entries.
  std::shared_ptr<Watch> watch = PrepareWatch(fixed, backlight_ids);
  bool changed = false;
  Garbage garbage;
  {
    std::lock_guard lock(mu_);
    // The scene may have been deleted by a handler or another thread since Update left the lock.
    // It is then not made active, and the unused watch is released below.
    if (FindLocked(updated->Id) != nullptr) {
      // Must come before the install: it drops the current watch, empties backlights_ and makes
      // the fresh match that the install then arms.
      changed = SetActiveLocked(updated->Id, garbage);
      InstallWatchLocked(std::move(watch), garbage);
    }
  }
  garbage.clear();
  watch.reset();
  if (changed) active_changed_.Raise();
  return updated;
}

// The scene stays active, since its look is the same. A restore target taken earlier stops being
// current, because IsStillCurrent compares the name too, but it can still reactivate the scene,
// which depends on the entries.
void SceneService::Rename(std::string_view scene_id, std::string_view name) {
  {
    std::lock_guard lock(mu_);
    auto it = std::find_if(scenes_.begin(), scenes_.end(),
                           [scene_id](const SceneDefinition& s) { return s.Id == scene_id; });
    if (it == scenes_.end()) return;
    SceneDefinition renamed = *it;
    renamed.Name = Presentable(name);
    store_->Save(renamed);
    *it = std::move(renamed);
  }
  changed_.Raise();
}

void SceneService::Delete(std::string_view scene_id) {
  bool cleared = false;
  Garbage garbage;
  {
    std::lock_guard lock(mu_);
    auto it = std::find_if(scenes_.begin(), scenes_.end(),
                           [scene_id](const SceneDefinition& s) { return s.Id == scene_id; });
    if (it == scenes_.end()) return;
    // Copied because the iterator no longer holds once scenes_ is assigned, and the id is still
    // needed for the store and the active check.
    const std::string id = it->Id;
    std::vector<SceneDefinition> remaining = scenes_;
    // The iterator belongs to scenes_, so its offset is used to find the same scene in the copy.
    remaining.erase(remaining.begin() + (it - scenes_.begin()));
    scenes_ = SceneLayout::Arrange(remaining);
    store_->DeleteWithLayout(id, scenes_);
    if (active_ == id) cleared = SetActiveLocked(std::nullopt, garbage);
  }
  garbage.clear();
  changed_.Raise();
  if (cleared) active_changed_.Raise();
}

bool SceneService::Move(std::string_view scene_id, SceneColumn column, int index) {
  {
    std::lock_guard lock(mu_);
    std::optional<std::vector<SceneDefinition>> moved =
        SceneLayout::Move(scenes_, scene_id, column, index);
    // When the layout gives no arrangement or the same one, nothing is stored and no event is
    // raised.
    if (!moved || *moved == scenes_) return false;
    ReplaceScenesLocked(std::move(*moved));
  }
  changed_.Raise();
  return true;
}

void SceneService::ReplaceLightId(std::string_view old_id, std::string_view new_id) {
  if (old_id == new_id) return;
  bool any = false;
  bool cleared = false;
  Garbage garbage;
  {
    std::lock_guard lock(mu_);
    for (SceneDefinition& scene : scenes_) {
      const std::vector<SceneEntry>& entries = *scene.Entries;
      auto has = [&entries](std::string_view id) {
        return std::any_of(entries.begin(), entries.end(),
                           [id](const SceneEntry& e) { return e.LightId == id; });
      };
      if (!has(old_id)) continue;
      // Decides whether the old entry is renamed or dropped. Replacing a by b turns the entries a,
      // c into b, c in the same place, and turns a, b into just b, with the look b already had.
      const bool has_new = has(new_id);
      std::vector<SceneEntry> next;
      next.reserve(entries.size());
      for (const SceneEntry& e : entries) {
        if (e.LightId != old_id) {
          next.push_back(e);
        } else if (!has_new) {
          SceneEntry renamed = e;
          renamed.LightId = std::string(new_id);
          next.push_back(std::move(renamed));
        }
      }
      SceneDefinition copy = scene;
      copy.Entries = MakeEntries(std::move(next));
      store_->Save(copy);
      // The entries reference and the lambda above look into this scene, so it is replaced only
      // after their last use and after the store has the copy.
      scene = std::move(copy);
      any = true;
      // The call stands left of the || so that it is not skipped. Once it has cleared active_,
      // later scenes no longer match, and the flag keeps its value.
      if (active_ == scene.Id) cleared = SetActiveLocked(std::nullopt, garbage) || cleared;
    }
  }
  garbage.clear();
  if (any) changed_.Raise();
  if (cleared) active_changed_.Raise();
}

// The caller holds mu_, releases the garbage after the lock and raises ActiveChanged when this
// returns true. The watch is dropped even if the same scene is set again, so a new apply starts
// without the looks of the last one.
bool SceneService::SetActiveLocked(std::optional<std::string> scene_id, Garbage& garbage) {
  if (watch_) garbage.push_back(std::move(watch_));
  watch_.reset();
  // Done when a scene is set, not when it is cleared. After a clear, backlights_ and match_ stay,
  // so a backlight change can still invalidate the match that a restore target holds.
  if (scene_id) {
    backlights_.clear();
    if (match_) garbage.push_back(std::move(match_));
    match_ = std::make_shared<SceneBacklightMatch>();
  }
  if (active_ == scene_id) return false;
  active_ = std::move(scene_id);
  return true;
}

// Must be called without mu_, because it reads monitors and subscribes to controllers. Until the
// watch is installed its handlers have no effect: Judge compares it with watch_ first.
std::shared_ptr<SceneService::Watch> SceneService::MakeWatch(
    Recorded recorded, const std::vector<std::string>& backlight_ids) {
  auto watch = std::make_shared<Watch>();
  watch->entries.reserve(recorded.size());
  for (auto& [controller, intent] : recorded) {
    watch->entries.push_back({std::move(controller), std::move(intent), 0, {}});
  }
  watch->backlights = BacklightLevels(backlight_ids);
  const std::weak_ptr<SceneService> self = weak_from_this();
  // The watch owns the subscriptions, so a handler with a strong pointer to it could keep the
  // watch alive through itself.
  const std::weak_ptr<Watch> weak_watch = watch;
  // Subscribing starts once the entries are complete. The handlers carry an index, so entries must
  // not be added, removed or reordered afterwards.
  for (std::size_t i = 0; i < watch->entries.size(); ++i) {
    watch->entries[i].subscription = watch->entries[i].controller->PropertyChanged().Subscribe(
        [self, weak_watch, i](const std::string&) {
          if (auto s = self.lock()) s->OnWatchedLightChanged(weak_watch, i);
        });
  }
  return watch;
}

std::shared_ptr<SceneService::Watch> SceneService::PrepareWatch(
    const Controllers& controllers, const std::vector<std::string>& backlight_ids) {
  Recorded recorded;
  recorded.reserve(controllers.size());
  for (const auto& c : controllers) recorded.emplace_back(c, CaptureIntent(*c));
  return MakeWatch(std::move(recorded), backlight_ids);
}

// An id without a readable level is left out and so is not watched. Without monitors the result is
// empty.
SceneService::Backlights SceneService::BacklightLevels(
    const std::vector<std::string>& light_ids) const {
  Backlights levels;
  if (!monitors_) return levels;
  for (const std::string& id : light_ids) {
    if (const std::optional<double> level = monitors_->TryGetBacklight(id)) {
      levels.insert_or_assign(id, *level);
    }
  }
  return levels;
}

void SceneService::InstallWatchLocked(std::shared_ptr<Watch> watch, Garbage& garbage) {
  // Copied first, since the next line moves the watch away.
  const Backlights backlights = watch->backlights;
  SetWatchLocked(std::move(watch), garbage);
  ConfirmWatchLocked(backlights);
}

void SceneService::SetWatchLocked(std::shared_ptr<Watch> watch, Garbage& garbage) {
  if (watch_) garbage.push_back(std::move(watch_));
  watch_ = std::move(watch);
}

// Adds to the recorded levels and does not empty them; SetActiveLocked does that when a scene
// starts. match_ is null until a scene has been made active for the first time.
void SceneService::ConfirmWatchLocked(const Backlights& backlights) {
  for (const auto& [id, level] : backlights) backlights_.insert_or_assign(id, level);
  if (match_) match_->Arm();
}

// A light that the scene lists twice starts with two holds. The first landed write leaves one and
// nothing is judged; the second leaves none and the light is judged against the look given last.
void SceneService::Settle(const std::shared_ptr<Watch>& watch, std::size_t index,
                          LightIntent look) {
  {
    std::lock_guard lock(mu_);
    // Another activation has taken over, or the scene has ended, so this watch no longer counts.
    if (watch_ != watch) return;
    WatchEntry& entry = watch->entries[index];
    entry.intent = std::move(look);
    if (entry.holds > 0) --entry.holds;
    if (entry.holds > 0) return;
  }
  // Called after the block because Judge locks mu_ itself, and a std::mutex cannot be locked twice
  // by one thread.
  Judge(watch, index);
}

void SceneService::Judge(const std::shared_ptr<Watch>& watch, std::size_t index) {
  {
    std::lock_guard lock(mu_);
    if (watch_ != watch || watch->entries[index].holds > 0) return;
  }
  // Read between the two locked blocks, as controllers are not read under the lock. The first
  // block spares the read when the watch is stale or the light is held.
  const LightIntent now = CaptureIntent(*watch->entries[index].controller);
  bool changed = false;
  Garbage garbage;
  {
    std::lock_guard lock(mu_);
    const WatchEntry& entry = watch->entries[index];
    // Checked again, because the watch may have been replaced or the light held while it was read.
    // The look is also taken from the entry now, so the latest settled one counts.
    if (watch_ == watch && entry.holds == 0 && !Shows(now, entry.intent)) {
      changed = SetActiveLocked(std::nullopt, garbage);
    }
  }
  garbage.clear();
  if (changed) active_changed_.Raise();
}

// The caller holds mu_. The check and the reactivation run later, take the lock themselves and
// hold the service weakly, so a kept target does not keep the service alive.
RestoreTarget SceneService::TargetForLocked(const SceneDefinition& scene) const {
  RestoreTarget target;
  target.Name = scene.Name;
  target.Scene = scene;
  target.BacklightMatch = match_;
  const std::weak_ptr<const SceneService> weak_const = weak_from_this();
  target.IsCurrent = std::make_shared<const RestoreTarget::Check>(
      [weak_const, id = scene.Id, name = scene.Name, entries = scene.Entries] {
        const auto s = weak_const.lock();
        return s && s->IsStillCurrent(id, name, entries);
      });
  Recorded recorded;
  // Copies the looks out of the watch, so this must run before SetActiveLocked drops it. Without a
  // watch the list is empty and a reactivation has no lights to compare.
  if (watch_) {
    for (const WatchEntry& e : watch_->entries) recorded.emplace_back(e.controller, e.intent);
  }
  // A target kept past the service finds nothing to reactivate.
  const std::weak_ptr<SceneService> weak =
      std::const_pointer_cast<SceneService>(shared_from_this());
  target.Reactivation = std::make_shared<const RestoreTarget::Action>(
      [weak, id = scene.Id, entries = scene.Entries, counter = counter_,
       recorded = std::move(recorded)] {
        if (auto s = weak.lock()) s->Reactivate(id, entries, counter, recorded);
      });
  return target;
}

// Fails once the scene has been deleted, renamed or given other entries. A move to another column
// does not matter, since the column is not compared.
bool SceneService::IsStillCurrent(const std::string& scene_id, const std::string& name,
                                  const SceneEntries& entries) const {
  std::lock_guard lock(mu_);
  const SceneDefinition* scene = FindLocked(scene_id);
  return scene != nullptr && scene->Name == name && scene->Entries == entries;
}

void SceneService::Reactivate(const std::string& scene_id, const SceneEntries& entries,
                              std::uint32_t counter, const Recorded& recorded) {
  // Reads members guarded by mu_, so it may be called only under the lock. It asks that no scene
  // is active, that no request came after the target was made, and that the scene has the same
  // entries.
  auto still_possible = [&] {
    const SceneDefinition* scene = FindLocked(scene_id);
    return !active_ && counter_ == counter && scene != nullptr && scene->Entries == entries;
  };
  {
    std::lock_guard lock(mu_);
    if (!still_possible()) return;
  }
  for (const auto& [controller, intent] : recorded) {
    // One light that does not show its recorded look is enough to leave the scene inactive.
    if (!Shows(CaptureIntent(*controller), intent)) return;
  }
  // No backlight ids are given, so after a reactivation the lights are watched but no backlight
  // level is recorded.
  std::shared_ptr<Watch> watch = MakeWatch(recorded, {});
  bool changed = false;
  Garbage garbage;
  {
    std::lock_guard lock(mu_);
    // Asked again, because a request or an edit may have come in while the lights were read
    // without the lock.
    if (still_possible()) {
      changed = SetActiveLocked(scene_id, garbage);
      InstallWatchLocked(std::move(watch), garbage);
    }
  }
  garbage.clear();
  watch.reset();
  if (changed) active_changed_.Raise();
}

void SceneService::OnWatchedLightChanged(const std::weak_ptr<Watch>& weak_watch,
                                         std::size_t index) {
  // A handler that still runs after its watch is gone finds nothing to lock and does nothing.
  if (const std::shared_ptr<Watch> watch = weak_watch.lock()) Judge(watch, index);
}

void SceneService::OnWatchedBacklightChanged(const std::string& light_id) {
  // monitors_ is not null here, as the subscription that leads here is made only when there are
  // monitors.
  const std::optional<double> level = monitors_->TryGetBacklight(light_id);
  if (!level) return;
  bool changed = false;
  std::shared_ptr<SceneBacklightMatch> match;
  Garbage garbage;
  {
    std::lock_guard lock(mu_);
    const auto it = backlights_.find(light_id);
    // A light without a recorded level is ignored. active_ is not asked: after a scene has been
    // switched off, a change beyond the tolerance still invalidates its match, though
    // ActiveChanged is not raised.
    if (it == backlights_.end() || std::fabs(*level - it->second) <= kBacklightTolerance) return;
    changed = SetActiveLocked(std::nullopt, garbage);
    match = match_;
  }
  garbage.clear();
  if (match) match->Invalidate();
  if (changed) active_changed_.Raise();
}

void SceneService::EndActiveOnFault(std::uint32_t generation, const std::string& scene_id) {
  bool changed = false;
  Garbage garbage;
  {
    std::lock_guard lock(mu_);
    // An overtaken request must not end its successor's scene. If request 5 fails after request 6
    // has arrived, counter_ is 6 and nothing is cleared.
    if (counter_ == generation && active_ == scene_id) {
      changed = SetActiveLocked(std::nullopt, garbage);
    }
  }
  garbage.clear();
  if (changed) active_changed_.Raise();
}

core::Completion<SceneApplyReport> SceneService::Request(std::string scene_id,
                                                         Controllers controllers, bool toggle,
                                                         CancellationToken cancellation,
                                                         bool user) {
  CheckControllers(controllers);
  core::Completion<SceneApplyReport> done;
  core::Completion<SceneApplyReport> predecessor;
  std::uint32_t generation = 0;
  bool changed = false;
  bool switch_off = false;
  std::optional<RestoreTarget> target;
  Garbage garbage;
  {
    std::lock_guard lock(mu_);
    // These three steps share one lock, so the order of the generations is the order of the chain:
    // whoever gets number 8 waits for the completion of number 7. A request for an unknown scene
    // takes a number too and overtakes earlier ones still waiting.
    generation = ++counter_;
    predecessor = tail_;
    tail_ = done;
    const SceneDefinition* scene = FindLocked(scene_id);
    if (toggle && scene != nullptr && active_ == scene_id) {
      // Order matters twice: counter_ is already raised, so the target carries this request's
      // number and stays usable after the switch-off, and the looks are copied before
      // SetActiveLocked drops the watch.
      target = TargetForLocked(*scene);
      changed = SetActiveLocked(std::nullopt, garbage);
      switch_off = true;
    } else if (scene != nullptr) {
      changed = SetActiveLocked(scene_id, garbage);
    }
  }
  garbage.clear();
  if (changed) active_changed_.Raise();
  Task<void> work = switch_off
                        ? RunOff(done, std::move(predecessor), generation, std::move(target),
                                 std::move(controllers), std::move(cancellation))
                        : RunApply(done, std::move(predecessor), generation, std::move(scene_id),
                                   std::move(controllers), std::move(cancellation), user);
  // If the scope does not take the work, the completion must be ended here. It is already in
  // tail_, so the next request would otherwise wait for it without end.
  if (!scope_.Start(executor_, std::move(work), "scene request")) {
    done.TrySetException(std::make_exception_ptr(core::OperationCanceled()));
  }
  return done;
}

Task<void> SceneService::RunApply(core::Completion<SceneApplyReport> done,
                                  core::Completion<SceneApplyReport> predecessor,
                                  std::uint32_t generation, std::string scene_id,
                                  Controllers controllers, CancellationToken cancellation,
                                  bool user) {
  // Either the caller's token or the disposal of the scope cancels the work.
  const core::CancellationSource linked =
      core::CancellationSource::Linked({cancellation, scope_.Token()});
  try {
    // The scene id is copied, not moved, because the handler below needs it.
    SceneApplyReport report = co_await ApplyChainedAsync(
        std::move(predecessor), generation, scene_id, std::move(controllers), linked.Token(), user);
    done.TrySetResult(std::move(report));
  } catch (...) {
    // The scene is ended before the completion fails, so whoever waits for it does not see the
    // failed scene still active. Other exceptions are caught as well, since the next request
    // depends on this completion ending.
    EndActiveOnFault(generation, scene_id);
    done.TrySetException(std::current_exception());
  }
}

Task<SceneApplyReport> SceneService::ApplyChainedAsync(
    core::Completion<SceneApplyReport> predecessor, std::uint32_t generation, std::string scene_id,
    Controllers controllers, CancellationToken cancellation, bool user) {
  // Comes before the cancellation check on purpose. A cancelled request still waits its turn; if
  // it ended early, the request behind it would start while the predecessor was still writing.
  co_await WaitIgnoringFailure(std::move(predecessor));
  cancellation.ThrowIfCancellationRequested();
  // Kept in the coroutine frame so that it lasts until the apply ends, over the light and the
  // backlight writes.
  std::optional<core::LightChangeContext::Scope> through;
  if (user) through.emplace(core::LightChangeContext::Through(core::LightControl::Scene));

  SceneEntries entries;
  bool superseded = false;
  {
    std::lock_guard lock(mu_);
    // Asked once, when the turn comes. If 8 and 9 arrive while 7 is writing, 7 finishes its
    // writes, 8 finds counter_ at 9 and does nothing, and 9 runs.
    superseded = counter_ != generation;
    // The entries are taken at the request's turn, so an edit made while it waited is what gets
    // applied.
    if (const SceneDefinition* scene = FindLocked(scene_id)) entries = scene->Entries;
  }
  if (superseded) co_return SceneApplyReport{.Superseded = true};
  // An unknown or deleted scene ends in an empty report, not in a failure.
  if (!entries) co_return SceneApplyReport{};

  // The order of this map is also the order of watched, before, in_scene and the watch entries, so
  // it must not change after they are filled. If two controllers share an id, the later one is
  // used.
  std::map<std::string, std::shared_ptr<ILightController>, std::less<>> by_id;
  for (auto& c : controllers) by_id.insert_or_assign(c->Id(), c);

  SceneApplyReport report;
  std::vector<Pair> pairs;
  for (const SceneEntry& entry : *entries) {
    const auto it = by_id.find(entry.LightId);
    if (it == by_id.end()) {
      report.MissingLightIds.push_back(entry.LightId);
      continue;
    }
    pairs.push_back({it->second, entry.Intent});
    // Noted before the write. A write that fails throws, and then no report is given, so a
    // delivered report does not list a light that failed.
    report.AppliedLightIds.push_back(entry.LightId);
  }

  const std::shared_ptr<ISceneBlackout> blackout = blackout_ ? blackout_() : nullptr;
  // Reads guarded members; call it only under mu_.
  auto still_current = [&] { return counter_ == generation && active_ == scene_id; };

  // The watch goes on before the first write, so that no change during the apply goes unseen. A
  // light is judged once it has its look: a scene light when its own writes have landed, another
  // light at once, or, while all lights off switches the others, when that is done.
  Controllers watched;
  // Leads from a pair to its watch entry. With lights a, b, c and scene entries c, a, it becomes
  // 2, 0, and only b is outside the scene.
  std::vector<std::size_t> pair_entry;
  std::vector<bool> in_scene;
  Recorded before;
  watched.reserve(by_id.size());
  for (auto& [id, c] : by_id) {
    watched.push_back(c);
    // The looks before the first write. For lights outside the scene they become the looks to
    // keep.
    before.emplace_back(c, CaptureIntent(*c));
  }
  std::shared_ptr<Watch> watch = MakeWatch(before, {});
  in_scene.assign(watched.size(), false);
  for (const Pair& p : pairs) {
    const auto at =
        static_cast<std::size_t>(std::distance(by_id.begin(), by_id.find(p.controller->Id())));
    pair_entry.push_back(at);
    in_scene[at] = true;
    // Changed without the lock, which is allowed only because the watch is not installed yet.
    ++watch->entries[at].holds;
  }
  for (std::size_t i = 0; i < watched.size(); ++i) {
    if (!in_scene[i]) watch->entries[i].holds = 1;
  }
  {
    // Declared before the lock guard and so destroyed after it: the replaced watch is released
    // with mu_ already free.
    Garbage garbage;
    std::lock_guard lock(mu_);
    // If a newer request has arrived, the watch is not installed. The writes still go on, and each
    // Settle returns at once.
    if (still_current()) SetWatchLocked(watch, garbage);
  }
  if (!blackout) {
    for (std::size_t i = 0; i < watched.size(); ++i) {
      if (!in_scene[i]) Settle(watch, i, before[i].second);
    }
  }
  const Written written = [this, watch, pair_entry](std::size_t pair) {
    const std::size_t at = pair_entry[pair];
    // The look to keep is what the light shows after its write, not the stored intent, so a light
    // that had to adjust a value does not end the scene by that.
    Settle(watch, at, CaptureIntent(*watch->entries[at].controller));
  };

  // Shared because the writes may run inside the blackout's callback, which returns a task without
  // a value.
  auto results = std::make_shared<std::vector<ApplyResult>>();
  if (blackout) {
    std::set<std::string> keep(report.AppliedLightIds.begin(), report.AppliedLightIds.end());
    // Copies the pairs, because their controllers are needed again for the names in the report.
    std::function<Task<void>()> alongside = [pairs, results, user, cancellation, written] {
      return WritePairsInto(pairs, results, user, cancellation, written);
    };
    report.SwitchedOffLightIds = co_await blackout->SwitchOffAllButAsync(
        std::move(keep), std::move(alongside), user, cancellation);
    // All lights off wants the others dark: off is their look, or the look they kept when they
    // were left on.
    const std::set<std::string> switched(report.SwitchedOffLightIds.begin(),
                                         report.SwitchedOffLightIds.end());
    for (std::size_t i = 0; i < watched.size(); ++i) {
      if (in_scene[i]) continue;
      const bool on = watched[i]->State().IsOn;
      Settle(watch, i,
             switched.contains(watched[i]->Id()) || !on ? LightIntent{.Power = false}
                                                        : before[i].second);
    }
  } else {
    co_await WritePairsInto(pairs, results, user, cancellation, written);
  }

  std::vector<std::string> backlight_set;
  std::vector<core::IntentAdjustment> backlight_adjustments;
  if (monitors_) {
    std::vector<Task<bool>> writes;
    std::vector<std::string> ids;
    for (const SceneEntry& entry : *entries) {
      if (!entry.Monitor || !entry.Monitor->Backlight) continue;
      // A light that is not present gets no backlight write either.
      if (std::find(report.AppliedLightIds.begin(), report.AppliedLightIds.end(), entry.LightId) ==
          report.AppliedLightIds.end()) {
        continue;
      }
      writes.push_back(
          monitors_->SetBacklightAsync(entry.LightId, *entry.Monitor->Backlight, cancellation));
      ids.push_back(entry.LightId);
    }
    // The answers come in the order of the writes and so match ids by index. A false becomes an
    // adjustment in the report and does not fail the apply.
    const std::vector<bool> set = co_await core::WhenAll(std::move(writes));
    for (std::size_t i = 0; i < ids.size(); ++i) {
      if (set[i]) {
        backlight_set.push_back(ids[i]);
      } else {
        backlight_adjustments.push_back({"Backlight", ids[i] + kNoBacklightControl});
      }
    }
  }

  // The second bound covers results that were not filled, which the blackout's callback decides.
  for (std::size_t i = 0; i < pairs.size() && i < results->size(); ++i) {
    const std::string name = pairs[i].controller->Name();
    for (const core::IntentAdjustment& a : (*results)[i].Adjustments) {
      // The report covers several lights, so the light's name goes in front: "Desk" and "limited"
      // give "Desk: limited".
      report.Adjustments.push_back({a.Property, name + ": " + a.Reason});
    }
  }
  report.Adjustments.insert(report.Adjustments.end(), backlight_adjustments.begin(),
                            backlight_adjustments.end());

  // The apply is done: its backlights join the watch and the backlight match is armed.
  const Backlights backlights = BacklightLevels(backlight_set);
  {
    std::lock_guard lock(mu_);
    // Comparing the watch as well matters because a Recapture can install another one for the same
    // scene without raising counter_, and a light change can have dropped this one.
    if (still_current() && watch_ == watch) ConfirmWatchLocked(backlights);
  }
  co_return report;
}

// Unlike RunApply it has no active scene to end on a failure, because Request cleared it before
// this started.
Task<void> SceneService::RunOff(core::Completion<SceneApplyReport> done,
                                core::Completion<SceneApplyReport> predecessor,
                                std::uint32_t generation, std::optional<RestoreTarget> target,
                                Controllers controllers, CancellationToken cancellation) {
  const core::CancellationSource linked =
      core::CancellationSource::Linked({cancellation, scope_.Token()});
  try {
    SceneApplyReport report =
        co_await OffChainedAsync(std::move(predecessor), generation, std::move(target),
                                 std::move(controllers), linked.Token());
    done.TrySetResult(std::move(report));
  } catch (...) {
    done.TrySetException(std::current_exception());
  }
}

Task<SceneApplyReport> SceneService::OffChainedAsync(core::Completion<SceneApplyReport> predecessor,
                                                     std::uint32_t generation,
                                                     std::optional<RestoreTarget> target,
                                                     Controllers controllers,
                                                     CancellationToken cancellation) {
  // Waits for its turn before it looks at the cancellation, for the same reason as an apply.
  co_await WaitIgnoringFailure(std::move(predecessor));
  cancellation.ThrowIfCancellationRequested();
  bool superseded = false;
  {
    std::lock_guard lock(mu_);
    superseded = counter_ != generation;
  }
  if (superseded) co_return SceneApplyReport{.Superseded = true};
  if (const std::shared_ptr<ISceneBlackout> blackout = blackout_ ? blackout_() : nullptr) {
    // The target goes along so that the blackout can hold on to what was switched off. Without a
    // blackout it is not used.
    co_await blackout->BlackoutAsync(std::move(target), cancellation);
  } else {
    std::vector<Task<ApplyResult>> offs;
    offs.reserve(controllers.size());
    // Switches off the controllers given with the request, including lights that are not in the
    // scene.
    for (auto& c : controllers) offs.push_back(SwitchOff(c, cancellation));
    co_await core::WhenAll(std::move(offs));
  }
  co_return SceneApplyReport{.TurnedOff = true};
}

}  // namespace lumora::scenes
