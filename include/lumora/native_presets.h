/* The presets catalogue, light effects and all lights off of the Lumora engine.
 *
 * Same conventions as native.h: int32_t integers and Booleans (results exactly 1 or 0), colours
 * uint32_t 0xAARRGGBB, strings in as NUL-terminated UTF-8 (null reads as ""), strings out
 * malloc'd and released with lm_string_free (null: the call failed). A preset id, effect index,
 * handle, draft id or light id that names nothing answers "", 0 or 0.0 and does nothing.
 *
 * Presets are listed in catalogue order; ids compare exactly (letter case counts).
 * lm_preset_color is the preset's swatch; lm_preset_note says why a preset cannot be shown, or
 * for a group what some lights will keep. lm_preset_apply and lm_scene_draft_preset_apply return
 * at once; a light's output keys are announced once the preset is on (a draft row is mirrored
 * onto its light by the preview).
 *
 * Effects are listed in catalogue order with their keyframes (At as a fraction of the duration,
 * Level from -1 down to 1 up). lm_light_play_effect returns at once; colour 0 plays without one.
 * lm_effects_stop cuts every running effect, waiting up to 2 s, and answers 1 when all ended in
 * time (0: a light may be left mid-effect); effects play again afterwards.
 *
 * lm_all_lights_off and lm_all_lights_restore return at once; lm_all_lights_can_restore is 1
 * while a restore is pending. The all-lights switch (lm_lights_toggle_all and its kin) is listed
 * with the core functions in native.h. */
#ifndef LUMORA_NATIVE_PRESETS_H
#define LUMORA_NATIVE_PRESETS_H

#include <stdint.h>

#include "lumora/native_api.h"

#ifdef __cplusplus
extern "C" {
#endif

#define LM_PRESET_FUNCTIONS(X)                                                                   \
  X(int32_t, lm_preset_count, (void), "PresetCount")                                             \
  X(char*, lm_preset_id, (int32_t index), "PresetId")                                            \
  X(char*, lm_preset_name, (const char* preset_id), "PresetName")                                \
  X(char*, lm_preset_description, (const char* preset_id), "PresetDescription")                  \
  X(char*, lm_preset_asset, (const char* preset_id), "PresetAsset")                              \
  X(uint32_t, lm_preset_color, (const char* preset_id), "PresetColor")                           \
  X(int32_t, lm_preset_can_apply, (int32_t handle, const char* preset_id), "PresetCanApply")     \
  X(char*, lm_preset_note, (int32_t handle, const char* preset_id), "PresetNote")                \
  X(char*, lm_preset_showing, (int32_t handle), "PresetShowing")                                 \
  X(void, lm_preset_apply, (int32_t handle, const char* preset_id), "PresetApply")               \
  X(int32_t, lm_scene_draft_preset_can_apply,                                                    \
    (const char* draft_id, const char* light_id, const char* preset_id),                         \
    "SceneDraftPresetCanApply")                                                                  \
  X(char*, lm_scene_draft_preset_note,                                                           \
    (const char* draft_id, const char* light_id, const char* preset_id), "SceneDraftPresetNote") \
  X(char*, lm_scene_draft_preset_showing, (const char* draft_id, const char* light_id),          \
    "SceneDraftPresetShowing")                                                                   \
  X(void, lm_scene_draft_preset_apply,                                                           \
    (const char* draft_id, const char* light_id, const char* preset_id), "SceneDraftPresetApply")

#define LM_EFFECT_FUNCTIONS(X)                                                            \
  X(int32_t, lm_effects_stop, (void), "EffectsStop")                                      \
  X(int32_t, lm_effect_count, (void), "EffectCount")                                      \
  X(char*, lm_effect_id, (int32_t index), "EffectId")                                     \
  X(char*, lm_effect_name, (int32_t index), "EffectName")                                 \
  X(int32_t, lm_effect_duration_ms, (int32_t index), "EffectDurationMs")                  \
  X(int32_t, lm_effect_point_count, (int32_t index), "EffectPointCount")                  \
  X(double, lm_effect_point_at, (int32_t index, int32_t point), "EffectPointAt")          \
  X(double, lm_effect_point_level, (int32_t index, int32_t point), "EffectPointLevel")    \
  X(int32_t, lm_light_can_play_effect, (int32_t handle), "LightCanPlayEffect")            \
  X(int32_t, lm_light_effect_runs_downward, (int32_t handle), "LightEffectRunsDownward")  \
  X(void, lm_light_play_effect, (int32_t handle, const char* effect_id, uint32_t colour), \
    "LightPlayEffect")

#define LM_ALL_LIGHTS_FUNCTIONS(X)                           \
  X(void, lm_all_lights_off, (void), "AllLightsOff")         \
  X(void, lm_all_lights_restore, (void), "AllLightsRestore") \
  X(int32_t, lm_all_lights_can_restore, (void), "AllLightsCanRestore")

#define LM_PRESETS_FUNCTIONS(X) \
  LM_PRESET_FUNCTIONS(X)        \
  LM_EFFECT_FUNCTIONS(X)        \
  LM_ALL_LIGHTS_FUNCTIONS(X)

#define LM_PRESETS_DECLARE_FUNCTION(ret, name, params, guard) LM_API ret name params;
LM_PRESETS_FUNCTIONS(LM_PRESETS_DECLARE_FUNCTION)
#undef LM_PRESETS_DECLARE_FUNCTION

#ifdef __cplusplus
}
#endif

#endif /* LUMORA_NATIVE_PRESETS_H */
