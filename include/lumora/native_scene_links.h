/* The scene links and the on-screen lights of the Lumora engine.
 *
 * Same conventions as native.h: int32_t integers and Booleans (results exactly 1 or 0), strings
 * in as NUL-terminated UTF-8 (null reads as ""), strings out malloc'd and released with
 * lm_string_free (null: the call failed).
 *
 * Screen sync: whenever the app's display list changes it calls lm_screen_sync_begin, then
 * lm_screen_add once per attached display (its stable id and its name), then lm_screen_sync_end.
 * The end removes the on-screen light of every display not announced and adds one for every new
 * display (its light id is the display's id; its settings are kept under the id and "."), then
 * the lights-changed callback announces the new list. An existing on-screen light keeps its name.
 *
 * Scene links: a scene source is 0 for Kivo Studio and 1 for OBS. lm_scene_links_start starts
 * one connection loop per source, once per run; lm_scene_links_stop blocks until they stopped
 * (at most about 12 s) and a later call returns at once. lm_scene_link_status_text is the
 * source's status line and lm_scene_link_action_text its fix-it button ("" when there is nothing
 * to say or do). lm_scene_link_run_action runs the fix-it button (action id "") or a prompt's
 * action (the prompt's id) and answers the next prompt as a JSON object {"id", "title",
 * "message", "action", "close"}, or "" when there is none. lm_scene_link_choices answers the
 * outside scenes offered for a lights scene as a JSON array of {"id", "name", "linked"};
 * lm_scene_link_toggle links an outside scene to the lights scene, or unlinks it when it was
 * linked to it. A source number that names nothing answers 0, "" or "[]" and does nothing.
 *
 * The scene-links-changed callback is posted, like the change callback: re-read the status
 * lines, actions and choices. One slot; the latest registration wins and null switches it off. */
#ifndef LUMORA_NATIVE_SCENE_LINKS_H
#define LUMORA_NATIVE_SCENE_LINKS_H

#include <stdint.h>

#include "lumora/native_api.h"

#ifdef __cplusplus
extern "C" {
#endif

#define LM_SCREEN_FUNCTIONS(X)                                                   \
  X(void, lm_screen_sync_begin, (void), "ScreenSyncBegin")                       \
  X(void, lm_screen_add, (const char* screen_id, const char* name), "ScreenAdd") \
  X(void, lm_screen_sync_end, (void), "ScreenSyncEnd")

#define LM_SCENE_LINK_FUNCTIONS(X)                                                               \
  X(void, lm_scene_links_start, (void), "Start")                                                 \
  X(void, lm_scene_links_stop, (void), "Stop")                                                   \
  X(void, lm_set_scene_links_changed_callback, (void (*callback)(void)), "SetChangedCallback")   \
  X(int32_t, lm_scene_link_supported, (int32_t source), "Supported")                             \
  X(char*, lm_scene_link_status_text, (int32_t source), "StatusText")                            \
  X(char*, lm_scene_link_action_text, (int32_t source), "ActionText")                            \
  X(char*, lm_scene_link_run_action, (int32_t source, const char* action_id), "RunAction")       \
  X(char*, lm_scene_link_choices, (int32_t source, const char* scene_id), "Choices")             \
  X(void, lm_scene_link_toggle, (int32_t source, const char* scene_id, const char* external_id), \
    "Toggle")

#define LM_SCENE_LINKS_FUNCTIONS(X) \
  LM_SCREEN_FUNCTIONS(X)            \
  LM_SCENE_LINK_FUNCTIONS(X)

#define LM_SCENE_LINKS_DECLARE_FUNCTION(ret, name, params, guard) LM_API ret name params;
LM_SCENE_LINKS_FUNCTIONS(LM_SCENE_LINKS_DECLARE_FUNCTION)
#undef LM_SCENE_LINKS_DECLARE_FUNCTION

#ifdef __cplusplus
}
#endif

#endif /* LUMORA_NATIVE_SCENE_LINKS_H */
