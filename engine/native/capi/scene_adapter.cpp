/*
 * Translates flat calls made with ids, indexes and numeric keys into work on the facade's scene
 * service, blackout, preview and open drafts. Scene calls look the scene up afresh each time.
 * Draft calls go from draft id to draft to row, and a row edit becomes a light intent fired on one
 * strand without waiting. Beginning and cancelling a draft are the calls that block, each wait
 * bounded, and they exclude each other through one mutex, while a second mutex guards just the
 * draft map. Scene applies run in the background and announce their lights through a weak
 * reference to the handle tables.
 */
#include "engine/native/capi/scene_adapter.h"

#include <cmath>
#include <exception>
#include <utility>
#include <vector>

#include "engine/base/runtime/cancellation.h"
#include "engine/base/runtime/runtime.h"
#include "engine/core/log/trace.h"
#include "engine/core/model/light_swatch.h"
#include "engine/native/capi/guard.h"
#include "engine/native/capi/light_apply.h"
#include "engine/native/capi/property_keys.h"
#include "engine/scenes/scene_layout.h"
#include "engine/scenes/scene_look.h"

namespace lumora::capi {
namespace {

using core::LightIntent;
using scenes::SceneDefinition;

constexpr char kDraftPrefix[] = "draft";

// The entry at `index` of the scene, or null.
const scenes::SceneEntry* EntryAt(const std::optional<SceneDefinition>& scene, std::int32_t index) {
  if (!scene || index < 0 || static_cast<std::size_t>(index) >= scene->Entries->size()) {
    return nullptr;
  }
  return &(*scene->Entries)[static_cast<std::size_t>(index)];
}

// The result points into `list`. Callers therefore name the snapshot in a local first; a temporary
// passed here would be gone before the pointer is read.
template <class T>
const T* At(const std::vector<T>& list, std::int32_t index) {
  if (index < 0 || static_cast<std::size_t>(index) >= list.size()) return nullptr;
  return &list[static_cast<std::size_t>(index)];
}

// Gives a pointer rather than a value so that DraftSetDouble can overwrite one channel in place.
// Null for a key that is none of the four channels.
double* Channel(core::RgbwLevels& levels, std::int32_t key) {
  switch (key) {
    case prop::kRgbwRed:
      return &levels.Red;
    case prop::kRgbwGreen:
      return &levels.Green;
    case prop::kRgbwBlue:
      return &levels.Blue;
    case prop::kRgbwWhite:
      return &levels.White;
    default:
      return nullptr;
  }
}

// Announces the output keys of every light the request applied, then of those it switched off.
void NotifySettled(const std::weak_ptr<LightHandles>& weak,
                   const scenes::SceneApplyReport& report) {
  // The report can arrive after the adapter has released its handle tables; with nobody left to
  // tell, it is dropped.
  const auto handles = weak.lock();
  if (!handles) return;
  for (const std::string& id : report.AppliedLightIds) handles->NotifyOutputProps(id);
  for (const std::string& id : report.SwitchedOffLightIds) handles->NotifyOutputProps(id);
}

// Turns a task into a completion that others can wait on with a limit. Every exception is caught
// and passed on, so `done` ends however the work ends and a waiter is not left hanging on a
// failure. Both parameters are taken by value because the coroutine frame has to own them after
// the caller has returned.
core::Task<void> Settle(core::Task<void> work, core::Completion<> done) {
  try {
    co_await std::move(work);
    done.TrySetResult();
  } catch (...) {
    done.TrySetException(std::current_exception());
  }
}

}  // namespace

// The three subscriptions capture `this` and lead to the same notification, so the app hears that
// something about the scenes changed, not which event it was, and has to read the scenes again.
SceneAdapter::SceneAdapter(facade::EngineFacade& facade, std::shared_ptr<LightHandles> handles,
                           CallbackSlots& callbacks)
    : facade_(facade),
      handles_(std::move(handles)),
      callbacks_(callbacks),
      row_strand_(facade.MakeStrand()) {
  scenes::SceneService& service = *facade_.Scenes();
  changed_subscription_ = service.Changed().Subscribe([this] { callbacks_.PostScenesChanged(); });
  active_subscription_ =
      service.ActiveChanged().Subscribe([this] { callbacks_.PostScenesChanged(); });
  // A restore becoming possible or its name changing shows on the scene cards.
  restore_subscription_ =
      facade_.Blackout()->RestoreChanged().Subscribe([this] { callbacks_.PostScenesChanged(); });
}

SceneAdapter::~SceneAdapter() {
  changed_subscription_.Reset();
  active_subscription_.Reset();
}

// ---- scenes ----

std::int32_t SceneAdapter::SceneCount() const {
  // Counts a snapshot of its own, as SceneIdAt does. A change between the two calls can shift the
  // indexes, so an index holds only while the scenes stay as they were.
  return static_cast<std::int32_t>(facade_.Scenes()->Snapshot().size());
}

std::string SceneAdapter::SceneIdAt(std::int32_t index) const {
  const std::vector<SceneDefinition> scenes = facade_.Scenes()->Snapshot();
  const SceneDefinition* scene = At(scenes, index);
  return scene != nullptr ? scene->Id : std::string();
}

std::string SceneAdapter::SceneName(std::string_view scene_id) const {
  const auto scene = facade_.Scenes()->Find(scene_id);
  return scene ? scene->Name : std::string();
}

std::int32_t SceneAdapter::SceneLightCount(std::string_view scene_id) const {
  const auto scene = facade_.Scenes()->Find(scene_id);
  return scene ? static_cast<std::int32_t>(scene->Entries->size()) : 0;
}

// The look is worked out from the controllers present at the time of the call, not stored with the
// scene, so the same entry can give another icon later. An unknown scene and an entry out of range
// both give 0.
std::int32_t SceneAdapter::SceneLightIcon(std::string_view scene_id, std::int32_t entry) const {
  const auto scene = facade_.Scenes()->Find(scene_id);
  const scenes::SceneEntry* e = EntryAt(scene, entry);
  if (e == nullptr) return 0;
  return static_cast<std::int32_t>(scenes::SceneLook(facade_.Controllers()).Of(*e).Icon);
}

std::uint32_t SceneAdapter::SceneLightSwatch(std::string_view scene_id, std::int32_t entry) const {
  const auto scene = facade_.Scenes()->Find(scene_id);
  const scenes::SceneEntry* e = EntryAt(scene, entry);
  if (e == nullptr) return 0;
  return static_cast<std::uint32_t>(
      core::LightSwatch::Pack(scenes::SceneLook(facade_.Controllers()).Of(*e).Swatch));
}

std::string SceneAdapter::SceneCapture(std::string_view name) {
  return facade_.Scenes()->Capture(name, facade_.Controllers()).Id;
}

void SceneAdapter::SceneRecapture(std::string_view scene_id) {
  // Read where the app's writes run, after those it made before asking: a value it has just set
  // may not have reached the light yet. The scenes-changed notification tells the app when.
  handles_->AfterFiredApplies(
      [&facade = facade_, id = std::string(scene_id)] {
        // The controllers are fetched here, when the queued work runs, so the scene takes the
        // lights as they are then. The id is captured as a string of its own because the caller's
        // view need not last that long.
        facade.Scenes()->Recapture(id, facade.Controllers());
      },
      "update a scene to the current lights");
}

void SceneAdapter::SceneRename(std::string_view scene_id, std::string_view name) {
  facade_.Scenes()->Rename(scene_id, name);
}

void SceneAdapter::SceneDelete(std::string_view scene_id) { facade_.Scenes()->Delete(scene_id); }

std::int32_t SceneAdapter::SceneColumn(std::string_view scene_id) const {
  const auto scene = facade_.Scenes()->Find(scene_id);
  return scene ? static_cast<std::int32_t>(scene->Column) : 0;
}

// Only 1 means right: 0, 2 and -1 all mean left. The slot is handed on unchecked, so its range is
// for the scene service to judge.
bool SceneAdapter::SceneMove(std::string_view scene_id, std::int32_t column, std::int32_t slot) {
  const scenes::SceneColumn to =
      column == 1 ? scenes::SceneColumn::Right : scenes::SceneColumn::Left;
  return facade_.Scenes()->Move(scene_id, to, slot);
}

// The midline belongs to the right column: with a width of 300, an x of 149 gives 0 and 150 gives
// 1. SceneMove reads these numbers the same way.
std::int32_t SceneAdapter::SceneDropColumn(double x, double width) {
  // Written so that a NaN x lands in the right column.
  return x < width / 2 ? 0 : 1;
}

std::int32_t SceneAdapter::SceneDropTarget(const double* cards, std::int32_t count,
                                           std::int32_t dragged, double y) {
  // The upper limit keeps a gap as large as the count within its 15 bits. Null cards are accepted
  // with a count of 0, which resolves against an empty column.
  if (count < 0 || count > kMaxDropCards || (cards == nullptr && count > 0)) return -1;
  std::vector<scenes::SceneCardBox> boxes;
  boxes.reserve(static_cast<std::size_t>(count));
  for (std::int32_t i = 0; i < count; ++i) {
    // Pairs lie one after another: {0, 50, 60, 40} with a count of 2 gives a card at top 0 with
    // height 50 and one at top 60 with height 40.
    boxes.push_back({.Top = cards[2 * i], .Height = cards[2 * i + 1]});
  }
  const scenes::SceneDropTarget target = scenes::SceneDrop::Resolve(boxes, dragged, y);
  // Gap 2 with insertion index 1 packs to 2 + 32768 = 32770, and the no-op bit adds 0x40000000 on
  // top. The sign bit stays clear for values within their fields, which keeps a target distinct
  // from the -1 of refused input.
  return target.Gap | (target.InsertionIndex << 15) | (target.NoOp ? kDropNoOpBit : 0);
}

core::Completion<> SceneAdapter::SceneApply(std::string_view scene_id) {
  return Request(scene_id, false);
}

core::Completion<> SceneAdapter::SceneToggle(std::string_view scene_id) {
  return Request(scene_id, true);
}

// The request is made before this returns; only following its outcome is left to the background.
// `id` is read by the service call first and moved into FireScene afterwards, so the two
// statements cannot change places.
core::Completion<> SceneAdapter::Request(std::string_view scene_id, bool toggle) {
  std::string id(scene_id);
  core::Completion<scenes::SceneApplyReport> done =
      facade_.Scenes()->Request(id, facade_.Controllers(), toggle, {}, true);
  return LightApply::FireScene(
      facade_.Background(), facade_.Executor(), std::move(id), std::move(done),
      [weak = std::weak_ptr<LightHandles>(handles_)](const scenes::SceneApplyReport& report) {
        NotifySettled(weak, report);
      });
}

bool SceneAdapter::SceneIsActive(std::string_view scene_id) const {
  return facade_.Scenes()->IsActive(scene_id);
}

void SceneAdapter::SetScenesChangedCallback(Notify callback) {
  callbacks_.SetScenesChanged(callback);
}

// ---- drafts ----

bool SceneAdapter::WaitBounded(const core::Completion<>& done, const char* what) const {
  core::CancellationSource limit;
  limit.CancelAfter(facade_.Services().Clock(), kDraftWaitLimit);
  try {
    core::BlockOn(facade_.Executor(), done.Wait(limit.Token()));
    return true;
  } catch (const core::OperationCanceled&) {
    return false;
  } catch (const std::exception& e) {
    // The step itself failed; the caller carries on as after a time-out.
    core::Trace::WriteLine(std::string("[scenes] ") + what + " failed: " + e.what());
    return true;
  }
}

void SceneAdapter::EndLiveDraft() {
  const std::shared_ptr<scenes::ScenePreviewSession>& preview = facade_.Preview();
  // Ending is asked for only while a preview runs, but settling is waited for either way, as
  // earlier steps may still be queued. The limits add up: with 2 seconds for each wait, this can
  // block for about 4.
  if (preview->Previewing()) WaitBounded(preview->EndAsync(true, {}), "ending the scene preview");
  WaitBounded(preview->SettledAsync(), "settling the scene preview");
  // Declared outside the locked block, so that the drafts are destroyed after the mutex is
  // released and their destructors do not run under it.
  std::map<std::string, DraftPtr, std::less<>> forgotten;
  {
    std::lock_guard lock(drafts_mu_);
    forgotten.swap(drafts_);
  }
}

std::string SceneAdapter::DraftBegin(std::string_view scene_id) {
  // Held to the end, across the waits, so that a cancel cannot overlap the change from the old
  // draft to the new one. It is taken before drafts_mu_, an order DraftCancel keeps too.
  std::lock_guard serial(begin_cancel_mu_);
  EndLiveDraft();
  // The draft gets a function for the controllers rather than a list, so it can ask for the
  // current lights whenever it needs them. It also gets a plain pointer to the hue memory inside
  // the handle tables, which must therefore outlive the draft's use of it.
  auto draft = std::make_shared<scenes::SceneDraft>(
      facade_.Scenes(), facade_.Preview(), [&facade = facade_] { return facade.Controllers(); },
      &handles_->HueMemory());
  // Neither is waited for: staging and mirroring run on the preview's queue.
  if (scene_id.empty()) {
    draft->BeginNew();
  } else {
    draft->BeginEdit(scene_id);
  }
  std::lock_guard lock(drafts_mu_);
  // The counter is raised before use and does not go back when drafts are forgotten: the first id
  // is "draft1", the next "draft2". A stale id thus finds nothing instead of a later draft.
  std::string id = kDraftPrefix + std::to_string(++drafts_begun_);
  drafts_.insert_or_assign(id, std::move(draft));
  return id;
}

// Hands out shared ownership, so a draft that another thread forgets meanwhile stays alive until
// the caller is done with it. The lock covers the lookup alone; work on the draft itself happens
// outside it.
SceneAdapter::DraftPtr SceneAdapter::Draft(std::string_view draft_id) const {
  std::lock_guard lock(drafts_mu_);
  const auto it = drafts_.find(draft_id);
  return it != drafts_.end() ? it->second : nullptr;
}

// An unknown draft and an unknown light both come back as null, so the row getters and setters
// need just one check.
SceneAdapter::Row SceneAdapter::DraftRow(std::string_view draft_id,
                                         std::string_view light_id) const {
  const DraftPtr draft = Draft(draft_id);
  return draft ? draft->RowFor(light_id) : nullptr;
}

std::string SceneAdapter::DraftName(std::string_view draft_id) const {
  const DraftPtr draft = Draft(draft_id);
  return draft ? draft->Name() : std::string();
}

void SceneAdapter::DraftSetName(std::string_view draft_id, std::string_view name) {
  if (const DraftPtr draft = Draft(draft_id)) draft->SetName(std::string(name));
}

bool SceneAdapter::DraftCanSave(std::string_view draft_id) const {
  const DraftPtr draft = Draft(draft_id);
  return draft && draft->CanSave();
}

std::int32_t SceneAdapter::DraftAddableCount(std::string_view draft_id) const {
  const DraftPtr draft = Draft(draft_id);
  return draft ? static_cast<std::int32_t>(draft->AddableLights().size()) : 0;
}

std::string SceneAdapter::DraftAddableLightId(std::string_view draft_id, std::int32_t index) const {
  const DraftPtr draft = Draft(draft_id);
  if (!draft) return {};
  // Kept in a local because At returns a pointer into it. The list is built again on each call, so
  // adding or removing a light can change what an index names.
  const auto addable = draft->AddableLights();
  const auto* live = At(addable, index);
  return live != nullptr ? (*live)->Id() : std::string();
}

std::int32_t SceneAdapter::DraftRowCount(std::string_view draft_id) const {
  const DraftPtr draft = Draft(draft_id);
  return draft ? static_cast<std::int32_t>(draft->Rows().size()) : 0;
}

std::int32_t SceneAdapter::DraftAbsentCount(std::string_view draft_id) const {
  const DraftPtr draft = Draft(draft_id);
  return draft ? static_cast<std::int32_t>(draft->AbsentEntries().size()) : 0;
}

std::string SceneAdapter::DraftRowLightId(std::string_view draft_id, std::int32_t index) const {
  const DraftPtr draft = Draft(draft_id);
  if (!draft) return {};
  const auto rows = draft->Rows();
  const Row* row = At(rows, index);
  return row != nullptr ? (*row)->Id() : std::string();
}

bool SceneAdapter::DraftAddLight(std::string_view draft_id, std::string_view light_id) {
  const DraftPtr draft = Draft(draft_id);
  if (!draft) return false;
  std::shared_ptr<core::ILightController> live;
  for (auto& controller : facade_.Controllers()) {
    // The list may contain null controllers, which are passed over before the id is read.
    if (controller && controller->Id() == light_id) {
      live = std::move(controller);
      break;
    }
  }
  if (!live) return false;
  // Success is judged by the row count growing, so a light that the draft does not take as a new
  // row answers false.
  const std::size_t before = draft->Rows().size();
  draft->Add(live);
  return draft->Rows().size() > before;
}

bool SceneAdapter::DraftRemoveLight(std::string_view draft_id, std::string_view light_id) {
  const DraftPtr draft = Draft(draft_id);
  if (!draft) return false;
  const Row row = draft->RowFor(light_id);
  if (!row) return false;
  draft->Remove(row);
  return true;
}

std::int32_t SceneAdapter::DraftGetInt(std::string_view draft_id, std::string_view light_id,
                                       std::int32_t key) const {
  const Row row = DraftRow(draft_id, light_id);
  // 0 stands for a light that is off, for a missing row and for any other key alike.
  if (!row || key != prop::kIsOn) return 0;
  return row->State().IsOn ? 1 : 0;
}

double SceneAdapter::DraftGetDouble(std::string_view draft_id, std::string_view light_id,
                                    std::int32_t key) const {
  const Row row = DraftRow(draft_id, light_id);
  if (!row) return 0.0;
  // One copy of the state serves the whole switch. A size the row does not have reads as 0.0, the
  // same as a real zero.
  const core::LightControlState state = row->State();
  switch (key) {
    case prop::kBrightness:
      return state.Brightness;
    case prop::kSize:
      return state.Size.value_or(0.0);
    case prop::kTemperature:
      return state.TemperatureK;
    case prop::kTint:
      return state.Tint;
    case prop::kRgbwRed:
      return state.Rgbw.Red;
    case prop::kRgbwGreen:
      return state.Rgbw.Green;
    case prop::kRgbwBlue:
      return state.Rgbw.Blue;
    case prop::kRgbwWhite:
      return state.Rgbw.White;
    case prop::kHue:
      // Hue and saturation are read through the same memory that DraftSetDouble writes them with,
      // and not worked out from the state's colour here.
      return handles_->HueMemory().Read(row).Hue;
    case prop::kSaturation:
      return handles_->HueMemory().Read(row).Saturation;
    default:
      return 0.0;
  }
}

std::optional<std::string> SceneAdapter::DraftGetString(std::string_view draft_id,
                                                        std::string_view light_id,
                                                        std::int32_t key) const {
  const Row row = DraftRow(draft_id, light_id);
  // A missing row gives an empty string, not an absent one, so that absence keeps its single
  // meaning of a row without a tone.
  if (!row) return std::string();
  switch (key) {
    case prop::kShape:
      return row->State().Shape.value_or(std::string());
    case prop::kTone: {
      // An empty tone id is no tone, as for a light.
      std::optional<std::string> mode = row->State().Mode;
      if (mode && mode->empty()) mode.reset();
      return mode;
    }
    default:
      return std::string();
  }
}

std::uint32_t SceneAdapter::DraftGetColor(std::string_view draft_id, std::string_view light_id,
                                          std::int32_t key) const {
  const Row row = DraftRow(draft_id, light_id);
  if (!row || key != prop::kColour) return 0;
  return row->State().Colour.ToArgb();
}

void SceneAdapter::ApplyToRow(const Row& row, LightIntent intent) {
  // A power, tone or shape change is a step of its own; every other one part of a drag.
  LightApply::Fire(facade_.Background(), row_strand_, row, std::move(intent), nullptr);
}

void SceneAdapter::DraftSetInt(std::string_view draft_id, std::string_view light_id,
                               std::int32_t key, std::int32_t value) {
  if (key != prop::kIsOn) return;
  // Any value other than 0 switches on, so 1, 2 and -1 do the same.
  if (const Row row = DraftRow(draft_id, light_id)) ApplyToRow(row, {.Power = value != 0});
}

void SceneAdapter::DraftSetDouble(std::string_view draft_id, std::string_view light_id,
                                  std::int32_t key, double value) {
  const Row row = DraftRow(draft_id, light_id);
  if (!row) return;
  // Exactly one field gets set below; the others stay unset, so the change carries nothing but the
  // edited property.
  LightIntent intent;
  switch (key) {
    case prop::kBrightness:
      intent.Brightness = value;
      break;
    case prop::kSize:
      intent.Size = value;
      break;
    case prop::kTemperature:
      intent.TemperatureK = value;
      break;
    case prop::kTint:
      intent.Tint = value;
      break;
    case prop::kRgbwRed:
    case prop::kRgbwGreen:
    case prop::kRgbwBlue:
    case prop::kRgbwWhite: {
      // The intent carries all four channels at once, so the other three are taken from the row's
      // present state. Setting green to 0.6 on levels 0.2, 0.4, 0, 1 sends 0.2, 0.6, 0, 1. Channel
      // cannot return null here, as these case labels are the keys it knows.
      core::RgbwLevels levels = row->State().Rgbw;
      *Channel(levels, key) = value;
      intent.Rgbw = levels;
      break;
    }
    case prop::kHue:
      // There is no hue field in use here: the hue memory makes a full colour from the row and the
      // new hue, and that colour is what is sent.
      intent.Colour = handles_->HueMemory().WithHue(row, value);
      break;
    case prop::kSaturation:
      intent.Colour = handles_->HueMemory().WithSaturation(row, value);
      break;
    default:
      // An unknown key leaves before ApplyToRow, so no empty change is started.
      return;
  }
  ApplyToRow(row, std::move(intent));
}

void SceneAdapter::DraftSetString(std::string_view draft_id, std::string_view light_id,
                                  std::int32_t key, std::string_view value) {
  // Rejecting other keys here is what lets the plain else below mean the tone.
  if (key != prop::kShape && key != prop::kTone) return;
  const Row row = DraftRow(draft_id, light_id);
  if (!row) return;
  LightIntent intent;
  if (key == prop::kShape) {
    intent.Shape = std::string(value);
  } else {
    intent.Mode = std::string(value);
  }
  ApplyToRow(row, std::move(intent));
}

void SceneAdapter::DraftSelectTone(std::string_view draft_id, std::string_view light_id,
                                   std::string_view tone_id) {
  if (const Row row = DraftRow(draft_id, light_id)) {
    // Power and tone travel in one intent, so a light that is off comes on and takes the tone in a
    // single step. DraftSetString with the tone key leaves the power out.
    ApplyToRow(row, {.Power = true, .Mode = std::string(tone_id)});
  }
}

void SceneAdapter::DraftSetColor(std::string_view draft_id, std::string_view light_id,
                                 std::int32_t key, std::uint32_t argb) {
  if (key != prop::kColour) return;
  if (const Row row = DraftRow(draft_id, light_id))
    ApplyToRow(row, {.Colour = util::Color::FromArgb(argb)});
}

std::string SceneAdapter::DraftSave(std::string_view draft_id) {
  const DraftPtr draft = Draft(draft_id);
  if (!draft) return {};
  // Saving runs without the map lock. When nothing comes back, the draft stays in the map and can
  // be edited and saved again under the same id.
  const std::optional<SceneDefinition> saved = draft->Save();
  if (!saved) return {};
  DraftPtr forgotten;
  {
    std::lock_guard lock(drafts_mu_);
    const auto it = drafts_.find(draft_id);
    // The lock was free since the lookup, so a begin or cancel on another thread may have removed
    // the draft already. The entry is erased only if it still holds this very draft.
    if (it != drafts_.end() && it->second == draft) {
      forgotten = std::move(it->second);
      drafts_.erase(it);
    }
  }
  return saved->Id;
}

namespace {

// Owns the draft through the shared pointer in its frame, so the cancel can run on after
// DraftCancel has given up waiting and dropped the map's reference.
core::Task<void> CancelDraft(std::shared_ptr<scenes::SceneDraft> draft) {
  co_await draft->CancelAsync({});
}

}  // namespace

void SceneAdapter::DraftCancel(std::string_view draft_id) {
  std::lock_guard serial(begin_cancel_mu_);
  const DraftPtr draft = Draft(draft_id);
  if (!draft) return;
  core::Completion<> cancelled;
  // In the facade's background, so that a cancel that outlasts the wait is still joined.
  if (!facade_.Background().Start(facade_.Executor(), Settle(CancelDraft(draft), cancelled),
                                  "cancel a scene draft")) {
    // A refused start would leave the completion open for good; ending it by hand spares the
    // caller the full 2 seconds of waiting.
    cancelled.TrySetResult();
  }
  WaitBounded(cancelled, "cancelling a scene draft");
  // The draft is forgotten whether the cancel finished, failed or ran out of time, so its id reads
  // as unknown from here on.
  DraftPtr forgotten;
  {
    std::lock_guard lock(drafts_mu_);
    const auto it = drafts_.find(draft_id);
    if (it != drafts_.end() && it->second == draft) {
      forgotten = std::move(it->second);
      drafts_.erase(it);
    }
  }
}

// ---- preview ----

void SceneAdapter::PreviewSuspend() { facade_.Preview()->SuspendAsync({}); }

// The result is dropped, as in the two other preview calls, so the caller learns nothing here of
// when the step ends or whether it failed.
void SceneAdapter::PreviewResume() { facade_.Preview()->ResumeAsync({}); }

void SceneAdapter::PreviewRestoreRoom() { facade_.Preview()->RestoreRoomAsync({}); }

}  // namespace lumora::capi
