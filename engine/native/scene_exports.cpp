// Scene, scene-draft and scene-preview functions of the C interface: each converts its arguments
// and runs one scene adapter operation through Guard.
#include <cstdint>
#include <string>

#include "engine/native/capi/c_text.h"
#include "engine/native/capi/guard.h"
#include "engine/native/capi/guard_names.h"
#include "engine/native/capi/native_engine.h"
#include "lumora/native_scenes.h"

namespace guard_name = lumora::capi::guard_name;
using lumora::capi::CopyOut;
using lumora::capi::CopyOutOptional;
using lumora::capi::Guard;
using lumora::capi::NativeEngine;
using lumora::capi::SceneAdapter;
using lumora::capi::TextIn;

namespace {

// Covers three linked jobs: managing stored scenes, editing a scene through a draft, and steering
// the live preview. Scenes are found by index and then addressed by id; drafts are addressed by a
// draft id, with a light id added for values inside them. A draft is begun first, changed through
// the setters, and ends with a save or a cancel. The adapter holds the state in between, so every
// function here just converts and forwards.
SceneAdapter& Scenes() { return NativeEngine::Process().Scenes(); }

}  // namespace

extern "C" {

// ---- scenes ----

int32_t lm_scene_count(void) {
  // A failure gives 0, which looks the same as having no scenes.
  return Guard::Value<int32_t>(
      guard_name::lm_scene_count, [] { return Scenes().SceneCount(); }, 0);
}

// Turns a position into the id that the rest of the scene functions expect. A position can shift
// when scenes are moved or deleted, so hold on to the id.
char* lm_scene_id(int32_t index) {
  return Guard::Value<char*>(
      guard_name::lm_scene_id, [=] { return CopyOut(Scenes().SceneIdAt(index)); }, nullptr);
}

char* lm_scene_name(const char* scene_id) {
  return Guard::Value<char*>(
      guard_name::lm_scene_name, [&] { return CopyOut(Scenes().SceneName(TextIn(scene_id))); },
      nullptr);
}

// Bounds the entry number of the two functions below: a scene with 2 lights has entries 0 and 1.
int32_t lm_scene_light_count(const char* scene_id) {
  return Guard::Value<int32_t>(
      guard_name::lm_scene_light_count, [&] { return Scenes().SceneLightCount(TextIn(scene_id)); },
      0);
}

// The entry is a position inside this scene and not a light handle.
int32_t lm_scene_light_icon(const char* scene_id, int32_t entry) {
  return Guard::Value<int32_t>(
      guard_name::lm_scene_light_icon,
      [&] { return Scenes().SceneLightIcon(TextIn(scene_id), entry); }, 0);
}

// Use the same entry number as for lm_scene_light_icon, so that icon and swatch describe the same
// light.
uint32_t lm_scene_light_swatch(const char* scene_id, int32_t entry) {
  return Guard::Value<uint32_t>(
      guard_name::lm_scene_light_swatch,
      [&] { return Scenes().SceneLightSwatch(TextIn(scene_id), entry); }, 0u);
}

// Takes a name and not an id, because the scene does not exist yet. lm_scene_recapture is the
// counterpart for one that does.
char* lm_scene_capture(const char* name) {
  return Guard::Value<char*>(
      guard_name::lm_scene_capture, [&] { return CopyOut(Scenes().SceneCapture(TextIn(name))); },
      nullptr);
}

// Takes no name, so a new name needs a separate lm_scene_rename.
void lm_scene_recapture(const char* scene_id) {
  Guard::Run(guard_name::lm_scene_recapture, [&] { Scenes().SceneRecapture(TextIn(scene_id)); });
}

void lm_scene_rename(const char* scene_id, const char* name) {
  Guard::Run(guard_name::lm_scene_rename,
             [&] { Scenes().SceneRename(TextIn(scene_id), TextIn(name)); });
}

void lm_scene_delete(const char* scene_id) {
  Guard::Run(guard_name::lm_scene_delete, [&] { Scenes().SceneDelete(TextIn(scene_id)); });
}

// A failure gives 0, which reads like the first column if columns are counted from zero.
int32_t lm_scene_column(const char* scene_id) {
  return Guard::Value<int32_t>(
      guard_name::lm_scene_column, [&] { return Scenes().SceneColumn(TextIn(scene_id)); }, 0);
}

// Column and slot have the same type, so keep their order. The 1 is the adapter's yes; a refused
// move and a failure both give 0.
int32_t lm_scene_move(const char* scene_id, int32_t column, int32_t slot) {
  return Guard::Value<int32_t>(
      guard_name::lm_scene_move,
      [&] { return Scenes().SceneMove(TextIn(scene_id), column, slot) ? 1 : 0; }, 0);
}

// The adapter function is static and works from the two numbers alone, so this does not fetch the
// engine and depends on no scene.
int32_t lm_scene_drop_column(double x, double width) {
  return Guard::Value<int32_t>(
      guard_name::lm_scene_drop_column, [=] { return SceneAdapter::SceneDropColumn(x, width); }, 0);
}

// Also static. Only the pointer is captured, so the array must stay valid and match the count
// until the call returns; the count is passed on unchecked. The fallback -1 keeps a failure apart
// from a target numbered 0.
int32_t lm_scene_drop_target(const double* cards, int32_t count, int32_t dragged, double y) {
  return Guard::Value<int32_t>(
      guard_name::lm_scene_drop_target,
      [=] { return SceneAdapter::SceneDropTarget(cards, count, dragged, y); }, -1);
}

void lm_scene_apply(const char* scene_id) {
  Guard::Run(guard_name::lm_scene_apply, [&] { Scenes().SceneApply(TextIn(scene_id)); });
}

// Separate from lm_scene_apply: the outcome is not returned, and lm_scene_is_active is the call
// that tells the state afterwards.
void lm_scene_toggle(const char* scene_id) {
  Guard::Run(guard_name::lm_scene_toggle, [&] { Scenes().SceneToggle(TextIn(scene_id)); });
}

// The scene is judged by the adapter at the time of the call; no answer is kept here.
int32_t lm_scene_is_active(const char* scene_id) {
  return Guard::Value<int32_t>(
      guard_name::lm_scene_is_active,
      [&] { return Scenes().SceneIsActive(TextIn(scene_id)) ? 1 : 0; }, 0);
}

// Captured by value, unlike the by-reference text arguments elsewhere in these functions, so the
// adapter receives the function pointer itself. A null one is forwarded too.
void lm_set_scenes_changed_callback(lm_scenes_changed_callback callback) {
  Guard::Run(guard_name::lm_set_scenes_changed_callback,
             [callback] { Scenes().SetScenesChangedCallback(callback); });
}

// ---- drafts ----

char* lm_scene_draft_begin(const char* scene_id) {
  // The start of an edit. The functions below need a draft id, whereas this one takes a scene id;
  // the two are not interchangeable although both are plain text.
  return Guard::Value<char*>(
      guard_name::lm_scene_draft_begin,
      [&] { return CopyOut(Scenes().DraftBegin(TextIn(scene_id))); }, nullptr);
}

char* lm_scene_draft_name(const char* draft_id) {
  return Guard::Value<char*>(
      guard_name::lm_scene_draft_name,
      [&] { return CopyOut(Scenes().DraftName(TextIn(draft_id))); }, nullptr);
}

// Names the draft by its draft id; lm_scene_rename is the one that works on a scene id.
void lm_scene_draft_set_name(const char* draft_id, const char* name) {
  Guard::Run(guard_name::lm_scene_draft_set_name,
             [&] { Scenes().DraftSetName(TextIn(draft_id), TextIn(name)); });
}

// A question only: lm_scene_draft_save does not ask it here, so a caller that wants to know in
// advance has to call this first.
int32_t lm_scene_draft_can_save(const char* draft_id) {
  return Guard::Value<int32_t>(
      guard_name::lm_scene_draft_can_save,
      [&] { return Scenes().DraftCanSave(TextIn(draft_id)) ? 1 : 0; }, 0);
}

// Bounds lm_scene_draft_addable_light_id. Ask again after adding or removing a light, since no
// list is held here.
int32_t lm_scene_draft_addable_count(const char* draft_id) {
  return Guard::Value<int32_t>(
      guard_name::lm_scene_draft_addable_count,
      [&] { return Scenes().DraftAddableCount(TextIn(draft_id)); }, 0);
}

// The id found here is what lm_scene_draft_add_light takes, so the index is needed only for
// listing.
char* lm_scene_draft_addable_light_id(const char* draft_id, int32_t index) {
  return Guard::Value<char*>(
      guard_name::lm_scene_draft_addable_light_id,
      [&] { return CopyOut(Scenes().DraftAddableLightId(TextIn(draft_id), index)); }, nullptr);
}

// Counts a different list from the addable one: an index from one must not be used with the other.
int32_t lm_scene_draft_row_count(const char* draft_id) {
  return Guard::Value<int32_t>(
      guard_name::lm_scene_draft_row_count,
      [&] { return Scenes().DraftRowCount(TextIn(draft_id)); }, 0);
}

// Gives a number only; there is no matching function here that lists the absent lights by index.
int32_t lm_scene_draft_absent_count(const char* draft_id) {
  return Guard::Value<int32_t>(
      guard_name::lm_scene_draft_absent_count,
      [&] { return Scenes().DraftAbsentCount(TextIn(draft_id)); }, 0);
}

// Leads from a row to the light id that the getters and setters below require.
char* lm_scene_draft_row_light_id(const char* draft_id, int32_t index) {
  return Guard::Value<char*>(
      guard_name::lm_scene_draft_row_light_id,
      [&] { return CopyOut(Scenes().DraftRowLightId(TextIn(draft_id), index)); }, nullptr);
}

// A light that was not added and a call that failed both give 0.
int32_t lm_scene_draft_add_light(const char* draft_id, const char* light_id) {
  return Guard::Value<int32_t>(
      guard_name::lm_scene_draft_add_light,
      [&] { return Scenes().DraftAddLight(TextIn(draft_id), TextIn(light_id)) ? 1 : 0; }, 0);
}

// Addresses the light by id, so removing several in a row is not upset by rows changing place.
int32_t lm_scene_draft_remove_light(const char* draft_id, const char* light_id) {
  return Guard::Value<int32_t>(
      guard_name::lm_scene_draft_remove_light,
      [&] { return Scenes().DraftRemoveLight(TextIn(draft_id), TextIn(light_id)) ? 1 : 0; }, 0);
}

// The getters differ by value type, and the key must suit the one used: nothing here checks it. A
// failure gives 0, which may also be a stored value.
int32_t lm_scene_draft_get_int(const char* draft_id, const char* light_id, int32_t key) {
  return Guard::Value<int32_t>(
      guard_name::lm_scene_draft_get_int,
      [&] { return Scenes().DraftGetInt(TextIn(draft_id), TextIn(light_id), key); }, 0);
}

double lm_scene_draft_get_double(const char* draft_id, const char* light_id, int32_t key) {
  return Guard::Value<double>(
      guard_name::lm_scene_draft_get_double,
      [&] { return Scenes().DraftGetDouble(TextIn(draft_id), TextIn(light_id), key); }, 0.0);
}

char* lm_scene_draft_get_string(const char* draft_id, const char* light_id, int32_t key) {
  return Guard::Value<char*>(
      guard_name::lm_scene_draft_get_string,
      [&] {
        // The property may be absent, so this getter uses the optional form of the copy, unlike
        // the draft's name and light ids.
        return CopyOutOptional(Scenes().DraftGetString(TextIn(draft_id), TextIn(light_id), key));
      },
      nullptr);
}

// The fallback is 0, the same as for lm_scene_light_swatch.
uint32_t lm_scene_draft_get_color(const char* draft_id, const char* light_id, int32_t key) {
  return Guard::Value<uint32_t>(
      guard_name::lm_scene_draft_get_color,
      [&] { return Scenes().DraftGetColor(TextIn(draft_id), TextIn(light_id), key); }, 0u);
}

// The setters return nothing, so reading the value back with the getter of the same type is the
// way to see what the draft now holds.
void lm_scene_draft_set_int(const char* draft_id, const char* light_id, int32_t key,
                            int32_t value) {
  Guard::Run(guard_name::lm_scene_draft_set_int,
             [&] { Scenes().DraftSetInt(TextIn(draft_id), TextIn(light_id), key, value); });
}

void lm_scene_draft_set_double(const char* draft_id, const char* light_id, int32_t key,
                               double value) {
  Guard::Run(guard_name::lm_scene_draft_set_double,
             [&] { Scenes().DraftSetDouble(TextIn(draft_id), TextIn(light_id), key, value); });
}

void lm_scene_draft_set_string(const char* draft_id, const char* light_id, int32_t key,
                               const char* value) {
  Guard::Run(guard_name::lm_scene_draft_set_string, [&] {
    // Draft and light ids come before the key, and the new text comes last; with three texts in
    // one call the order is easy to mix up.
    Scenes().DraftSetString(TextIn(draft_id), TextIn(light_id), key, TextIn(value));
  });
}

// A tone has its own function and takes an id, so no property key is involved.
void lm_scene_draft_select_tone(const char* draft_id, const char* light_id, const char* tone_id) {
  Guard::Run(guard_name::lm_scene_draft_select_tone, [&] {
    Scenes().DraftSelectTone(TextIn(draft_id), TextIn(light_id), TextIn(tone_id));
  });
}

// Changes the colour in the draft entry; lm_light_set_color is its counterpart for a light handle.
void lm_scene_draft_set_color(const char* draft_id, const char* light_id, int32_t key,
                              uint32_t colour) {
  Guard::Run(guard_name::lm_scene_draft_set_color,
             [&] { Scenes().DraftSetColor(TextIn(draft_id), TextIn(light_id), key, colour); });
}

// Ends the edit by keeping it and hands back the adapter's text. Null stands for a failure, so
// check it before treating the draft as stored.
char* lm_scene_draft_save(const char* draft_id) {
  return Guard::Value<char*>(
      guard_name::lm_scene_draft_save,
      [&] { return CopyOut(Scenes().DraftSave(TextIn(draft_id))); }, nullptr);
}

// Ends the edit the other way, without a result.
void lm_scene_draft_cancel(const char* draft_id) {
  Guard::Run(guard_name::lm_scene_draft_cancel, [&] { Scenes().DraftCancel(TextIn(draft_id)); });
}

// ---- preview ----

void lm_scene_preview_suspend(void) {
  // The preview calls take no draft id, so they act on the adapter's preview as a whole and not on
  // a chosen draft.
  Guard::Run(guard_name::lm_scene_preview_suspend, [] { Scenes().PreviewSuspend(); });
}

// The counterpart of lm_scene_preview_suspend. Pairing the two is up to the caller, as no count is
// kept here.
void lm_scene_preview_resume(void) {
  Guard::Run(guard_name::lm_scene_preview_resume, [] { Scenes().PreviewResume(); });
}

// Kept apart from resuming: calling one does not call the other in this layer.
void lm_scene_preview_restore_room(void) {
  Guard::Run(guard_name::lm_scene_preview_restore_room, [] { Scenes().PreviewRestoreRoom(); });
}

}  // extern "C"
