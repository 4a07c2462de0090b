/* The C interface of the Lumora engine (libLumora.Native.so).
 *
 * Every function is plain C. Integers, handles, keys and Booleans are int32_t (any non-zero
 * argument is true; Boolean results are exactly 1 or 0); real numbers are doubles; colours are
 * uint32_t 0xAARRGGBB. A string passed in is NUL-terminated UTF-8, copied before the call returns;
 * a null pointer reads as "". A string returned is a malloc'd NUL-terminated UTF-8 copy that the
 * caller releases with lm_string_free; null means the value is absent or the call failed. No
 * function lets a failure cross this boundary: it is logged and the function's fallback returned.
 *
 * The change and lights-changed callbacks are posted: they run one at a time, in the order of
 * the changes, on an engine thread kept for them, never inside an engine lock, so a callback may
 * call the engine and may block without holding up the engine's work. A change is announced only
 * when a callback is registered as it happens, and goes to the function registered when the call
 * runs. Each kind has one slot: registering replaces the previous function, and null switches it
 * off. The groups-changed and connection callbacks are described in native_groups.h, the
 * scenes-changed callback in native_scenes.h.
 *
 * The functions are listed once, per family, as X-macro lists: LM_FUNCTIONS(X) expands
 * X(return type, name, (parameters), "Guard name") for every export; the Guard name is the one
 * its failures are logged under ("LightCount failed: ..."), empty for the three read-only
 * functions that have no failure path. This header declares them from the list, the engine
 * checks its definitions against it and takes every Guard name from it, and a binder (the app,
 * the tests) builds its table of function pointers from it. A new family adds its own
 * LM_<FAMILY>_FUNCTIONS list, here or in a header of its own (include/lumora/native_<family>.h,
 * included below), and one line to LM_FUNCTIONS. */
#ifndef LUMORA_NATIVE_H
#define LUMORA_NATIVE_H

#include <stdint.h>

#include "lumora/native_agent.h"
#include "lumora/native_amaran.h"
#include "lumora/native_amaran_pairing.h"
#include "lumora/native_api.h"
#include "lumora/native_ble.h"
#include "lumora/native_camera.h"
#include "lumora/native_elgato.h"
#include "lumora/native_feedback.h"
#include "lumora/native_godox.h"
#include "lumora/native_groups.h"
#include "lumora/native_ha.h"
#include "lumora/native_hue.h"
#include "lumora/native_lighting.h"
#include "lumora/native_litra.h"
#include "lumora/native_neewer.h"
#include "lumora/native_presets.h"
#include "lumora/native_razer.h"
#include "lumora/native_scene_links.h"
#include "lumora/native_scenes.h"
#include "lumora/native_sentry.h"
#include "lumora/native_sidus.h"
#include "lumora/native_subnet.h"
#include "lumora/native_telemetry.h"
#include "lumora/native_tuya.h"
#include "lumora/native_wled.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The change callback: re-read property `key` of light or group `handle`. */
typedef void (*lm_change_callback)(int32_t handle, int32_t key);
/* An argument-less notification: re-read the whole list it announces. */
typedef void (*lm_notify_callback)(void);

/* Core: version texts, string release and the quit sequence. lm_shutdown answers 1 when no light
 * was left mid-effect. */
#define LM_CORE_FUNCTIONS(X)                          \
  X(char*, lm_version, (void), "Version")             \
  X(char*, lm_app_version, (void), "AppVersion")      \
  X(int32_t, lm_build_is_test, (void), "BuildIsTest") \
  X(void, lm_string_free, (char* text), "StringFree") \
  X(int32_t, lm_shutdown, (void), "Shutdown")

/* The all-lights switch: a toggle restores when a restore is pending and otherwise switches every
 * light off. lm_lights_toggle_all_if toggles only when the pending state equals `on` (1: only
 * restores, 0: only switches off); lm_lights_toggle_all_from does the same with a negative
 * target meaning a plain toggle, on behalf of change source `source` (0 app, 1 tray, 2 shortcut,
 * 3 agent, 4 Stream Deck, 5 automation; any other value is 0). The text answers name what a
 * restore brought back (null when nothing was named). lm_lights_blacked_out is 1 while a
 * restore is pending; lm_lights_restore_name is the name a restore would bring back now ("" when
 * none). */
#define LM_SWITCH_FUNCTIONS(X)                                                                 \
  X(void, lm_lights_toggle_all, (void), "LightsToggleAll")                                     \
  X(void, lm_lights_toggle_all_if, (int32_t on), "LightsToggleAllIf")                          \
  X(char*, lm_lights_toggle_all_with_name, (void), "LightsToggleAllWithName")                  \
  X(char*, lm_lights_toggle_all_from, (int32_t target, int32_t source), "LightsToggleAllFrom") \
  X(int32_t, lm_lights_blacked_out, (void), "LightsBlackedOut")                                \
  X(char*, lm_lights_restore_name, (void), "LightsRestoreName")

/* Engine settings by key text. lm_setting_get_string answers a copy of the default when the key
 * is missing (an empty string for a null default). */
#define LM_SETTING_FUNCTIONS(X)                                                               \
  X(int32_t, lm_setting_get_int, (const char* key, int32_t default_value), "SettingGetInt")   \
  X(void, lm_setting_set_int, (const char* key, int32_t value), "SettingSetInt")              \
  X(int32_t, lm_setting_get_bool, (const char* key, int32_t default_value), "SettingGetBool") \
  X(void, lm_setting_set_bool, (const char* key, int32_t value), "SettingSetBool")            \
  X(char*, lm_setting_get_string, (const char* key, const char* default_value),               \
    "SettingGetString")                                                                       \
  X(void, lm_setting_set_string, (const char* key, const char* value), "SettingSetString")

/* Lights and groups by handle and property key. A light handle is a position in the light list
 * (it moves whenever the lights-changed callback fires); a group handle has bit 30 set. A handle
 * or key that names nothing reads as 0, 0.0, "" or colour 0 and ignores writes. */
#define LM_LIGHT_FUNCTIONS(X)                                                                      \
  X(int32_t, lm_light_count, (void), "LightCount")                                                 \
  X(char*, lm_light_get_string, (int32_t handle, int32_t key), "LightGetString")                   \
  X(int32_t, lm_light_get_int, (int32_t handle, int32_t key), "LightGetInt")                       \
  X(double, lm_light_get_double, (int32_t handle, int32_t key), "LightGetDouble")                  \
  X(uint32_t, lm_light_get_color, (int32_t handle, int32_t key), "")                               \
  X(void, lm_light_set_int, (int32_t handle, int32_t key, int32_t value), "LightSetInt")           \
  X(void, lm_light_set_string, (int32_t handle, int32_t key, const char* value), "LightSetString") \
  X(void, lm_light_set_double, (int32_t handle, int32_t key, double value), "LightSetDouble")      \
  X(void, lm_light_set_color, (int32_t handle, int32_t key, uint32_t colour), "LightSetColor")     \
  X(void, lm_light_rename, (int32_t handle, const char* name), "LightRename")                      \
  X(void, lm_light_remove, (int32_t handle), "LightRemove")

/* The tones a light offers. lm_light_tone_control: 0 temperature (or no such tone), 1 hue,
 * 2 RGBW; lm_light_tone_accurate answers 1 for an index past the last tone. */
#define LM_TONE_FUNCTIONS(X)                                                               \
  X(int32_t, lm_light_tone_count, (int32_t handle), "LightToneCount")                      \
  X(char*, lm_light_tone_id, (int32_t handle, int32_t index), "LightToneId")               \
  X(char*, lm_light_tone_label, (int32_t handle, int32_t index), "LightToneLabel")         \
  X(int32_t, lm_light_tone_control, (int32_t handle, int32_t index), "")                   \
  X(int32_t, lm_light_tone_accurate, (int32_t handle, int32_t index), "LightToneAccurate") \
  X(void, lm_light_select_tone, (int32_t handle, const char* tone_id), "LightSelectTone")

#define LM_CALLBACK_FUNCTIONS(X)                                                      \
  X(void, lm_set_change_callback, (lm_change_callback callback), "SetChangeCallback") \
  X(void, lm_set_lights_changed_callback, (lm_notify_callback callback), "SetLightsChangedCallback")

#define LM_USB_NOTICE_FUNCTIONS(X)                                     \
  X(char*, lm_usb_only_notice_title, (void), "UsbOnlyNoticeTitle")     \
  X(char*, lm_usb_only_notice_message, (void), "UsbOnlyNoticeMessage") \
  X(void, lm_usb_only_notice_dismiss, (void), "DismissUsbOnlyNotice")

/* Links and app state. A claim keeps every light's link up until its token is released; tokens
 * start at 1, and 0 is never a token. */
#define LM_LINK_FUNCTIONS(X)                                           \
  X(intptr_t, lm_lights_claim, (void), "ClaimLights")                  \
  X(void, lm_claim_release, (intptr_t token), "ReleaseClaim")          \
  X(void, lm_note_interactive_launch, (void), "NoteInteractiveLaunch") \
  X(void, lm_lights_set_backgrounded, (int32_t backgrounded), "SetLightsBackgrounded")

/* Start functions return at once; none waits for discovery. lm_start_discovery seeds mock and
 * showcase lights, then starts every network and USB maker unless real lights are suppressed
 * (LUMORA_UITEST_NO_REAL_LIGHTS=1). lm_start_order gives the makers' start functions that the
 * app calls at `moment`, in the engine's order, one name a line: 0 at launch unless real lights
 * are suppressed, 1 each time USB access is granted, 2 once the app has activated Bluetooth;
 * null for any other moment. */
#define LM_START_FUNCTIONS(X)                                 \
  X(void, lm_start_discovery, (void), "StartDiscovery")       \
  X(char*, lm_start_order, (int32_t moment), "StartOrder")

#define LM_MOCK_FUNCTIONS(X)                                          \
  X(void, lm_seed_mock_lights, (void), "SeedMockLights")              \
  X(int32_t, lm_mock_hardware_enabled, (void), "MockHardwareEnabled") \
  X(void, lm_mock_hardware_set, (int32_t on), "MockHardwareSet")      \
  X(int32_t, lm_mock_pairing_enabled, (void), "MockPairingEnabled")   \
  X(void, lm_mock_pairing_set, (int32_t on), "MockPairingSet")        \
  X(int32_t, lm_real_lights_suppressed, (void), "RealLightsSuppressed")

/* A number typed into a slider's field. side: 0 none, 1 above zero, 2 below zero. Writes *value
 * and answers 1 only when the text commits; otherwise answers 0 and leaves *value alone. */
#define LM_SLIDER_FUNCTIONS(X)                                                           \
  X(int32_t, lm_commit_typed_value,                                                      \
    (const char* text, const char* unit, int32_t accepted, int32_t side, double* value), \
    "CommitTypedValue")

/* Light icons: the picture asset and glowing panel of icon number `icon` (light key 42) in a
 * 32 by 32 box, the gloss stops laid over it and the unlit colour. Any number answers: numbers
 * outside the catalogue take its default entry. lm_icon_gloss_stop_offset answers NaN and
 * lm_icon_gloss_stop_color 0 for an index outside the stops. */
#define LM_ICON_FUNCTIONS(X)                                                    \
  X(char*, lm_icon_asset, (int32_t icon), "IconAsset")                          \
  X(int32_t, lm_icon_shape, (int32_t icon), "")                                 \
  X(double, lm_icon_x, (int32_t icon), "IconX")                                 \
  X(double, lm_icon_y, (int32_t icon), "IconY")                                 \
  X(double, lm_icon_width, (int32_t icon), "IconWidth")                         \
  X(double, lm_icon_height, (int32_t icon), "IconHeight")                       \
  X(double, lm_icon_corner_radius, (int32_t icon), "IconCornerRadius")          \
  X(double, lm_icon_stroke_width, (int32_t icon), "IconStrokeWidth")            \
  X(double, lm_icon_box_width, (void), "IconBoxWidth")                          \
  X(double, lm_icon_box_height, (void), "IconBoxHeight")                        \
  X(double, lm_icon_gloss_centre_fraction, (void), "IconGlossCentreFraction")   \
  X(double, lm_icon_gloss_radius_fraction, (void), "IconGlossRadiusFraction")   \
  X(double, lm_icon_gloss_opacity, (int32_t lit), "IconGlossOpacity")           \
  X(int32_t, lm_icon_gloss_stop_count, (void), "IconGlossStopCount")            \
  X(double, lm_icon_gloss_stop_offset, (int32_t index), "IconGlossStopOffset")  \
  X(uint32_t, lm_icon_gloss_stop_color, (int32_t index), "IconGlossStopColour") \
  X(uint32_t, lm_icon_unlit_color, (void), "IconUnlitColour")

/* The application log. Levels: 0 debug, 1 info, 2 warning, 3 error. lm_logs_query answers
 * {"total":N,"entries":[...]} newest first; lm_logs_export writes a ZIP of the log files. */
#define LM_LOG_FUNCTIONS(X)                                                                  \
  X(void, lm_log_write, (int32_t level, const char* category, const char* message), "Write") \
  X(char*, lm_logs_query, (const char* filter, int32_t minimum_level), "Query")              \
  X(int32_t, lm_logs_export, (const char* destination), "Export")

/* Every export, family by family. */
#define LM_FUNCTIONS(X)      \
  LM_CORE_FUNCTIONS(X)       \
  LM_SWITCH_FUNCTIONS(X)     \
  LM_SETTING_FUNCTIONS(X)    \
  LM_LIGHT_FUNCTIONS(X)      \
  LM_TONE_FUNCTIONS(X)       \
  LM_CALLBACK_FUNCTIONS(X)   \
  LM_USB_NOTICE_FUNCTIONS(X) \
  LM_LINK_FUNCTIONS(X)       \
  LM_START_FUNCTIONS(X)      \
  LM_MOCK_FUNCTIONS(X)       \
  LM_SLIDER_FUNCTIONS(X)     \
  LM_ICON_FUNCTIONS(X)       \
  LM_LOG_FUNCTIONS(X)        \
  LM_GROUP_FUNCTIONS(X)      \
  LM_NAV_FUNCTIONS(X)        \
  LM_CONNECTION_FUNCTIONS(X) \
  LM_WEB_LINK_FUNCTIONS(X)   \
  LM_BLE_FUNCTIONS(X)        \
  LM_AMARAN_FUNCTIONS(X)     \
  LM_AMARAN_PAIRING_FUNCTIONS(X) \
  LM_ELGATO_FUNCTIONS(X)       \
  LM_ELGATO_SETUP_FUNCTIONS(X) \
  LM_HA_FUNCTIONS(X)         \
  LM_HUE_FUNCTIONS(X)        \
  LM_LITRA_FUNCTIONS(X)      \
  LM_NEEWER_FUNCTIONS(X)     \
  LM_RAZER_FUNCTIONS(X)      \
  LM_RAZER_PAIR_FUNCTIONS(X) \
  LM_SCENES_FUNCTIONS(X)     \
  LM_ORVEX_FUNCTIONS(X)      \
  LM_SENTRY_FUNCTIONS(X)     \
  LM_FEEDBACK_FUNCTIONS(X)   \
  LM_WLED_FUNCTIONS(X)       \
  LM_SUBNET_FUNCTIONS(X)     \
  LM_PRESETS_FUNCTIONS(X)    \
  LM_TUYA_FUNCTIONS(X)       \
  LM_AGENT_FUNCTIONS(X)      \
  LM_SCENE_LINKS_FUNCTIONS(X) \
  LM_GODOX_FUNCTIONS(X)       \
  LM_SIDUS_FUNCTIONS(X)       \
  LM_LIGHTING_FUNCTIONS(X)    \
  LM_CAMERA_FUNCTIONS(X)      \
  LM_FACE_FUNCTIONS(X)

/* The functions without which a binder counts the engine as absent, in the order it looks them
 * up (so the first one missing is the one reported). X(name); each must be in LM_FUNCTIONS. A
 * family that brings another required function appends it here. */
#define LM_REQUIRED_FUNCTIONS(X)    \
  X(lm_version)                     \
  X(lm_string_free)                 \
  X(lm_light_count)                 \
  X(lm_light_get_string)            \
  X(lm_light_get_int)               \
  X(lm_light_get_double)            \
  X(lm_light_get_color)             \
  X(lm_light_set_int)               \
  X(lm_light_set_double)            \
  X(lm_light_set_color)             \
  X(lm_light_set_string)            \
  X(lm_light_tone_count)            \
  X(lm_light_tone_id)               \
  X(lm_light_tone_label)            \
  X(lm_light_tone_control)          \
  X(lm_light_tone_accurate)         \
  X(lm_light_select_tone)           \
  X(lm_set_change_callback)         \
  X(lm_set_lights_changed_callback) \
  X(lm_start_discovery)             \
  X(lm_start_amaran)                \
  X(lm_start_neewer)                \
  X(lm_amaran_pair)                 \
  X(lm_light_rename)                \
  X(lm_amaran_scan)                 \
  X(lm_amaran_candidate_count)      \
  X(lm_amaran_candidate_id)         \
  X(lm_amaran_candidate_name)       \
  X(lm_amaran_candidate_rssi)       \
  X(lm_amaran_provision)            \
  X(lm_amaran_pairing_busy)         \
  X(lm_amaran_pairing_error)        \
  X(lm_amaran_set_pairing_callback) \
  X(lm_screen_sync_begin)           \
  X(lm_screen_add)                  \
  X(lm_screen_sync_end)             \
  X(lm_sidus_sign_in)               \
  X(lm_sidus_refresh)               \
  X(lm_sidus_sign_out)              \
  X(lm_sidus_is_signed_in)          \
  X(lm_sidus_email)                 \
  X(lm_sidus_last_error)            \
  X(lm_sidus_last_message)          \
  X(lm_sidus_set_status_callback)

#define LM_DECLARE_FUNCTION(ret, name, params, guard) LM_API ret name params;
LM_FUNCTIONS(LM_DECLARE_FUNCTION)
#undef LM_DECLARE_FUNCTION

#ifdef __cplusplus
}
#endif

#endif /* LUMORA_NATIVE_H */
