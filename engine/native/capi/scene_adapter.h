// The facade's saved scenes, scene drafts and scene preview as the C interface sees them: scene
// reads and edits by id, the card layout's drop maths packed for the app, applies that announce
// their settled lights, the open drafts by draft id with their rows' properties by key, and the
// scenes-changed notification.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "engine/base/runtime/completion.h"
#include "engine/base/runtime/event.h"
#include "engine/facade/engine_facade.h"
#include "engine/native/capi/callback_slots.h"
#include "engine/native/capi/light_handles.h"
#include "engine/scenes/scene_draft.h"

namespace lumora::capi {

class SceneAdapter {
 public:
  using Notify = CallbackSlots::Notify;

  // How long a begin waits for the live preview to end and to settle, and a cancel for its
  // draft, each; a wait that runs out is given up and the call carries on.
  static constexpr core::Duration kDraftWaitLimit = std::chrono::seconds(2);
  // Drop targets: the gap in bits 0-14, the slot in bits 15-29, bit 30 when nothing would move.
  static constexpr std::int32_t kMaxDropCards = 0x7FFF;
  static constexpr std::int32_t kDropNoOpBit = 0x40000000;

  // The facade, the handle tables and the slots must outlive the adapter. Follows the scene
  // service from now on: each change of the scenes or of the active scene is announced.
  SceneAdapter(facade::EngineFacade& facade, std::shared_ptr<LightHandles> handles,
               CallbackSlots& callbacks);
  ~SceneAdapter();
  SceneAdapter(const SceneAdapter&) = delete;
  SceneAdapter& operator=(const SceneAdapter&) = delete;

  // ---- scenes: an id or index that names nothing reads as "" or 0 and changes nothing ----
  std::int32_t SceneCount() const;
  std::string SceneIdAt(std::int32_t index) const;
  std::string SceneName(std::string_view scene_id) const;
  std::int32_t SceneLightCount(std::string_view scene_id) const;
  // The icon number of the entry's live light (0 when absent) and its swatch 0xAARRGGBB (0 when
  // none).
  std::int32_t SceneLightIcon(std::string_view scene_id, std::int32_t entry) const;
  std::uint32_t SceneLightSwatch(std::string_view scene_id, std::int32_t entry) const;
  std::string SceneCapture(std::string_view name);
  void SceneRecapture(std::string_view scene_id);
  void SceneRename(std::string_view scene_id, std::string_view name);
  void SceneDelete(std::string_view scene_id);
  std::int32_t SceneColumn(std::string_view scene_id) const;
  // Column 1 is the right one, any other the left; true when the layout changed.
  bool SceneMove(std::string_view scene_id, std::int32_t column, std::int32_t slot);
  static std::int32_t SceneDropColumn(double x, double width);
  // -1, without reading, for a count below 0 or above kMaxDropCards and for null cards with a
  // count above 0. `cards` holds `count` pairs (top, height).
  static std::int32_t SceneDropTarget(const double* cards, std::int32_t count, std::int32_t dragged,
                                      double y);
  // Requests the scene (active from this call on) or, toggled, switches the active scene off,
  // and returns at once; the lights the request settled are announced once it ends. The answer
  // completes after that.
  core::Completion<> SceneApply(std::string_view scene_id);
  core::Completion<> SceneToggle(std::string_view scene_id);
  bool SceneIsActive(std::string_view scene_id) const;
  void SetScenesChangedCallback(Notify callback);

  // ---- drafts: a draft id, row or index that names nothing reads as "", 0 or 0.0 ----
  // Ends the live draft first; answers "draft" and the number of drafts begun so far.
  std::string DraftBegin(std::string_view scene_id);
  std::string DraftName(std::string_view draft_id) const;
  void DraftSetName(std::string_view draft_id, std::string_view name);
  bool DraftCanSave(std::string_view draft_id) const;
  std::int32_t DraftAddableCount(std::string_view draft_id) const;
  std::string DraftAddableLightId(std::string_view draft_id, std::int32_t index) const;
  std::int32_t DraftRowCount(std::string_view draft_id) const;
  std::int32_t DraftAbsentCount(std::string_view draft_id) const;
  std::string DraftRowLightId(std::string_view draft_id, std::int32_t index) const;
  bool DraftAddLight(std::string_view draft_id, std::string_view light_id);
  bool DraftRemoveLight(std::string_view draft_id, std::string_view light_id);
  std::int32_t DraftGetInt(std::string_view draft_id, std::string_view light_id,
                           std::int32_t key) const;
  double DraftGetDouble(std::string_view draft_id, std::string_view light_id,
                        std::int32_t key) const;
  // Absent only for the tone (29) of a row without one.
  std::optional<std::string> DraftGetString(std::string_view draft_id, std::string_view light_id,
                                            std::int32_t key) const;
  std::uint32_t DraftGetColor(std::string_view draft_id, std::string_view light_id,
                              std::int32_t key) const;
  // Start the row's change without waiting; the preview mirrors it onto the light.
  void DraftSetInt(std::string_view draft_id, std::string_view light_id, std::int32_t key,
                   std::int32_t value);
  void DraftSetDouble(std::string_view draft_id, std::string_view light_id, std::int32_t key,
                      double value);
  void DraftSetString(std::string_view draft_id, std::string_view light_id, std::int32_t key,
                      std::string_view value);
  void DraftSelectTone(std::string_view draft_id, std::string_view light_id,
                       std::string_view tone_id);
  void DraftSetColor(std::string_view draft_id, std::string_view light_id, std::int32_t key,
                     std::uint32_t argb);
  // The saved scene's id, forgetting the draft; "" when there is nothing to save (the draft is
  // kept).
  std::string DraftSave(std::string_view draft_id);
  // Puts the room back, waiting at most kDraftWaitLimit, and forgets the draft.
  void DraftCancel(std::string_view draft_id);

  // The editor row of a light in a draft, or null.
  std::shared_ptr<scenes::SceneDraftController> DraftRowController(
      std::string_view draft_id, std::string_view light_id) const {
    return DraftRow(draft_id, light_id);
  }

  // ---- the live preview: each starts its step and returns at once ----
  void PreviewSuspend();
  void PreviewResume();
  void PreviewRestoreRoom();

 private:
  using DraftPtr = std::shared_ptr<scenes::SceneDraft>;
  using Row = scenes::SceneDraft::Row;

  core::Completion<> Request(std::string_view scene_id, bool toggle);
  // Ends a running preview with the room put back and waits for it to settle, each wait at most
  // kDraftWaitLimit; then forgets every draft.
  void EndLiveDraft();
  // Waits for `done` at most kDraftWaitLimit; false when the time ran out.
  bool WaitBounded(const core::Completion<>& done, const char* what) const;
  DraftPtr Draft(std::string_view draft_id) const;
  Row DraftRow(std::string_view draft_id, std::string_view light_id) const;
  void ApplyToRow(const Row& row, core::LightIntent intent);

  facade::EngineFacade& facade_;
  const std::shared_ptr<LightHandles> handles_;
  CallbackSlots& callbacks_;
  // Draft row changes start in the order they were made.
  const core::Executor row_strand_;

  // Begins and cancels one at a time (the app makes them on one queue): held across their
  // bounded waits, never taken by anything they wait for, nor by reads and edits.
  std::mutex begin_cancel_mu_;
  // Guards the draft map and the counter; held only to copy or change them.
  mutable std::mutex drafts_mu_;
  std::map<std::string, DraftPtr, std::less<>> drafts_;
  std::uint64_t drafts_begun_ = 0;

  core::Subscription changed_subscription_;
  core::Subscription active_subscription_;
  core::Subscription restore_subscription_;
};

}  // namespace lumora::capi
