/* Saved scenes, scene drafts and the scene preview of the Lumora engine.
 *
 * Same conventions as native.h: int32_t integers and Booleans (results exactly 1 or 0), colours
 * uint32_t 0xAARRGGBB, strings in as NUL-terminated UTF-8 (null reads as ""), strings out
 * malloc'd and released with lm_string_free (null: the call failed). A scene id, draft id, light
 * id or index that names nothing answers "", 0 or 0.0 and changes nothing, never a failure.
 *
 * Scenes: ids are "scene-" and 8 hexadecimal digits, listed in card order; a scene's entries are
 * its lights. lm_scene_light_icon answers the icon number of the entry's light (light key 42; 0
 * when the light is not present), lm_scene_light_swatch the colour the entry shows on that light
 * (0 when none). Columns: 0 left, 1 right; lm_scene_move takes column 1 as right and any other as
 * left and answers 1 when the layout changed. lm_scene_apply and lm_scene_toggle return at once:
 * the scene is active from the call on (a toggle of the active scene switches it off and brings
 * back what was before), and once the lights have settled their output keys are announced
 * through the change callback.
 *
 * Card drops: lm_scene_drop_column answers 1 when x is at least half the width (a NaN x too).
 * lm_scene_drop_target reads `count` pairs (top, height) from `cards`, the cards of one column in
 * the app's coordinates; `dragged` is the dragged card's index in that column, -1 for a card from
 * the other. It answers the gap (0 to count) in bits 0-14, the slot the card would take in bits
 * 15-29 and bit 30 (0x40000000) when the drop would leave the card where it is; -1, without
 * reading `cards`, for a count below 0 or above 32767 and for null cards with a count above 0.
 * Its argument order is (cards, count, dragged, y): bindings follow this header, also where a
 * description of the app put y first.
 *
 * Drafts: lm_scene_draft_begin (an empty id for a new scene) first ends the draft being edited,
 * putting the room back, and answers "draft" and a number that counts every draft begun since
 * the engine started, from 1: "draft1", "draft2", ... An id from before the last begin names
 * nothing. Rows are addressed by their light id. Begin and cancel may wait up to 2 s each for
 * the lights (make them off the app's main thread); every other draft call returns at once and
 * may come from another thread. lm_scene_draft_save answers the saved scene's id, or "" and
 * keeps the draft when there is nothing to save.
 *
 * Row property keys (as for lights): 20 power (int), 22 brightness, 24 size, 26 temperature (K),
 * 27 hue, 34 tint, 36 to 39 red, green, blue and white level, 43 saturation (double), 23 shape and
 * 29 tone id (string; lm_scene_draft_get_string answers null for 29 on a row without a tone), 28
 * colour (colour). Setters start the row's change and return; the preview mirrors it onto the
 * light.
 *
 * Preview: suspend (the editor is hidden), resume (shown again) and restore-room (closed after
 * saving) start their step and return at once.
 *
 * The scenes-changed callback fires after any change of the scenes or of the active scene; it
 * is posted like the change callback (native.h). Null switches it off. */
#ifndef LUMORA_NATIVE_SCENES_H
#define LUMORA_NATIVE_SCENES_H

#include <stdint.h>

#include "lumora/native_api.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Re-read the scenes and which one is active. */
typedef void (*lm_scenes_changed_callback)(void);

/* X(return type, name, (parameters), "Guard name"), like the families of native.h. */
#define LM_SCENE_FUNCTIONS(X)                                                                   \
  X(int32_t, lm_scene_count, (void), "SceneCount")                                              \
  X(char*, lm_scene_id, (int32_t index), "SceneId")                                             \
  X(char*, lm_scene_name, (const char* scene_id), "SceneName")                                  \
  X(int32_t, lm_scene_light_count, (const char* scene_id), "SceneLightCount")                   \
  X(int32_t, lm_scene_light_icon, (const char* scene_id, int32_t entry), "SceneLightIcon")      \
  X(uint32_t, lm_scene_light_swatch, (const char* scene_id, int32_t entry), "SceneLightSwatch") \
  X(char*, lm_scene_capture, (const char* name), "SceneCapture")                                \
  X(void, lm_scene_recapture, (const char* scene_id), "SceneRecapture")                         \
  X(void, lm_scene_rename, (const char* scene_id, const char* name), "SceneRename")             \
  X(void, lm_scene_delete, (const char* scene_id), "SceneDelete")                               \
  X(int32_t, lm_scene_column, (const char* scene_id), "SceneColumnOf")                          \
  X(int32_t, lm_scene_move, (const char* scene_id, int32_t column, int32_t slot), "SceneMove")  \
  X(int32_t, lm_scene_drop_column, (double x, double width), "SceneDropColumn")                 \
  X(int32_t, lm_scene_drop_target,                                                              \
    (const double* cards, int32_t count, int32_t dragged, double y), "SceneDropTarget")         \
  X(void, lm_scene_apply, (const char* scene_id), "SceneApply")                                 \
  X(void, lm_scene_toggle, (const char* scene_id), "SceneToggle")                               \
  X(int32_t, lm_scene_is_active, (const char* scene_id), "SceneIsActive")                       \
  X(void, lm_set_scenes_changed_callback, (lm_scenes_changed_callback callback),                \
    "SetScenesChangedCallback")

#define LM_SCENE_DRAFT_FUNCTIONS(X)                                                                \
  X(char*, lm_scene_draft_begin, (const char* scene_id), "SceneDraftBegin")                        \
  X(char*, lm_scene_draft_name, (const char* draft_id), "SceneDraftName")                          \
  X(void, lm_scene_draft_set_name, (const char* draft_id, const char* name), "SceneDraftSetName")  \
  X(int32_t, lm_scene_draft_can_save, (const char* draft_id), "SceneDraftCanSave")                 \
  X(int32_t, lm_scene_draft_addable_count, (const char* draft_id), "SceneDraftAddableCount")       \
  X(char*, lm_scene_draft_addable_light_id, (const char* draft_id, int32_t index),                 \
    "SceneDraftAddableLightId")                                                                    \
  X(int32_t, lm_scene_draft_row_count, (const char* draft_id), "SceneDraftRowCount")               \
  X(int32_t, lm_scene_draft_absent_count, (const char* draft_id), "SceneDraftAbsentCount")         \
  X(char*, lm_scene_draft_row_light_id, (const char* draft_id, int32_t index),                     \
    "SceneDraftRowLightId")                                                                        \
  X(int32_t, lm_scene_draft_add_light, (const char* draft_id, const char* light_id),               \
    "SceneDraftAddLight")                                                                          \
  X(int32_t, lm_scene_draft_remove_light, (const char* draft_id, const char* light_id),            \
    "SceneDraftRemoveLight")                                                                       \
  X(int32_t, lm_scene_draft_get_int, (const char* draft_id, const char* light_id, int32_t key),    \
    "SceneDraftGetInt")                                                                            \
  X(double, lm_scene_draft_get_double, (const char* draft_id, const char* light_id, int32_t key),  \
    "SceneDraftGetDouble")                                                                         \
  X(char*, lm_scene_draft_get_string, (const char* draft_id, const char* light_id, int32_t key),   \
    "SceneDraftGetString")                                                                         \
  X(uint32_t, lm_scene_draft_get_color, (const char* draft_id, const char* light_id, int32_t key), \
    "SceneDraftGetColor")                                                                          \
  X(void, lm_scene_draft_set_int,                                                                  \
    (const char* draft_id, const char* light_id, int32_t key, int32_t value), "SceneDraftSetInt")  \
  X(void, lm_scene_draft_set_double,                                                               \
    (const char* draft_id, const char* light_id, int32_t key, double value),                       \
    "SceneDraftSetDouble")                                                                         \
  X(void, lm_scene_draft_set_string,                                                               \
    (const char* draft_id, const char* light_id, int32_t key, const char* value),                  \
    "SceneDraftSetString")                                                                         \
  X(void, lm_scene_draft_select_tone,                                                              \
    (const char* draft_id, const char* light_id, const char* tone_id), "SceneDraftSelectTone")     \
  X(void, lm_scene_draft_set_color,                                                                \
    (const char* draft_id, const char* light_id, int32_t key, uint32_t colour),                    \
    "SceneDraftSetColor")                                                                          \
  X(char*, lm_scene_draft_save, (const char* draft_id), "SceneDraftSave")                          \
  X(void, lm_scene_draft_cancel, (const char* draft_id), "SceneDraftCancel")

#define LM_SCENE_PREVIEW_FUNCTIONS(X)                              \
  X(void, lm_scene_preview_suspend, (void), "ScenePreviewSuspend") \
  X(void, lm_scene_preview_resume, (void), "ScenePreviewResume")   \
  X(void, lm_scene_preview_restore_room, (void), "ScenePreviewRestoreRoom")

/* The three lists, as LM_FUNCTIONS joins them. */
#define LM_SCENES_FUNCTIONS(X) \
  LM_SCENE_FUNCTIONS(X)        \
  LM_SCENE_DRAFT_FUNCTIONS(X)  \
  LM_SCENE_PREVIEW_FUNCTIONS(X)

#define LM_SCENES_DECLARE_FUNCTION(ret, name, params, guard) LM_API ret name params;
LM_SCENES_FUNCTIONS(LM_SCENES_DECLARE_FUNCTION)
#undef LM_SCENES_DECLARE_FUNCTION

#ifdef __cplusplus
}
#endif

#endif /* LUMORA_NATIVE_SCENES_H */
