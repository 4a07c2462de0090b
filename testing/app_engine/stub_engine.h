// The control side of the stub engine (libLumora.StubEngine*.so): a library with the engine's
// exports from native.h's list, each answering zero (null for a text) unless a test scripts an
// answer, and each recording its calls with the calling thread. Tests reach these functions
// with dlsym on the library that the binder opened.
//
// Answers are scripted by name ("lm_light_count" -> "3", "lm_version" -> "1.2.3"), through
// lumora_stub_answer or the environment variable LUMORA_STUB_ANSWERS ("name=value;name=value").
// With LUMORA_STUB_CALL_LOG set, every call is also appended to that file as one line: the
// process id, a blank, the function's name and, for lm_log_write, a blank and
// "level|category|message".
#pragma once

#include <stdint.h>

extern "C" {
using lumora_stub_reset_fn = void (*)();
using lumora_stub_answer_fn = void (*)(const char* name, const char* value);
using lumora_stub_count_fn = int32_t (*)(const char* name);
// The thread id (gettid) of the `nth` call of `name`, -1 when there is none.
using lumora_stub_thread_fn = int64_t (*)(const char* name, int32_t nth);
// Every call in order, names joined by ","; lm_log_write calls carry "(level|category|message)".
// Malloc'd; release with free.
using lumora_stub_calls_fn = char* (*)();

// The light table. Adding a light or a group switches the light functions from scripted answers
// to the table; clearing empties it and keeps it switched on. Handles are positions (groups with
// bit 30 set). A new light reads its id as its name and is available (key 4 = 2).
using lumora_stub_lights_clear_fn = void (*)();
using lumora_stub_light_add_fn = int32_t (*)(const char* id);
using lumora_stub_group_add_fn = int32_t (*)(const char* id, const char* name);
// kind: 0 text, 1 int, 2 double, 3 colour; the value as text.
using lumora_stub_light_set_fn = void (*)(int32_t handle, int32_t kind, int32_t key,
                                          const char* value);
using lumora_stub_light_tone_fn = void (*)(int32_t handle, const char* id, const char* label,
                                           int32_t control);
using lumora_stub_nav_row_fn = void (*)(const char* id, int32_t kind);
// Fires from a new thread, `times` times, and returns when that thread ended. which: 0 change
// (handle, key; with times > 1 each firing first stores its number, from 1, as that key's
// double), 1 lights changed, 2 groups changed.
using lumora_stub_fire_fn = void (*)(int32_t which, int32_t handle, int32_t key, int32_t times);
// The arguments of the nth call of a telemetry, error-report or feedback function, joined by
// '\x1f' (malloc'd, release with free; null when there is none), and their reset.
using lumora_stub_telemetry_args_fn = char* (*)(const char* name, int32_t nth);
using lumora_stub_telemetry_clear_fn = void (*)();
// Calls the registered feedback callback `times` times from a new thread; returns when it ended.
using lumora_stub_feedback_fire_fn = void (*)(int32_t times);
// The steady-clock time in ns of the nth firing of the last lumora_stub_fire, -1 past the end.
using lumora_stub_fire_time_fn = int64_t (*)(int32_t nth);

// The effect catalogue. Adding an effect switches the effect functions from scripted answers to
// the table, index by index; clearing switches them back. points: "at:level,at:level"; an empty
// id answers null.
using lumora_stub_effects_clear_fn = void (*)();
using lumora_stub_effect_add_fn = void (*)(const char* id, const char* name, int32_t duration_ms,
                                           const char* points);
}

extern "C" {
// The subnet scan: busy, the last error ("" for none) and the saved subnets joined by '|'.
using lumora_stub_subnet_set_fn = void (*)(int32_t busy, const char* error, const char* subnets);
// Calls the registered subnet callback `times` times from a new thread; returns when it ended.
using lumora_stub_subnet_fire_fn = void (*)(int32_t times);
// The saved connections: rows joined by '|', each "id\x1ftitle\x1fdetail".
using lumora_stub_connections_set_fn = void (*)(const char* rows);
using lumora_stub_connections_fire_fn = void (*)(int32_t times);
// Calls the registered amaran pairing callback `times` times from a new thread; returns when it
// ended. The candidates, busy flag and error are scripted answers.
using lumora_stub_amaran_fire_fn = void (*)(int32_t times);
// The same for the amaran vendor cloud's status callback.
using lumora_stub_sidus_fire_fn = void (*)(int32_t times);
// The same for the Godox pairing callback.
using lumora_stub_godox_fire_fn = void (*)(int32_t times);
}

extern "C" {
// The Tuya family. reset clears every scripted value; set gives the pairing state, message and
// paired name; candidates are lines "devId|address|paired|unsupported" (flags "1" or not); the
// cloud lookup's lights, like a devices text read by the stub, are lines
// "@devId|name|address|paired". fire notifies `times` times from a new thread.
using lumora_stub_tuya_reset_fn = void (*)();
using lumora_stub_tuya_set_fn = void (*)(int32_t state, const char* message,
                                         const char* pairedName);
using lumora_stub_tuya_candidates_fn = void (*)(const char* rows);
using lumora_stub_tuya_cloud_fn = void (*)(int32_t state, int32_t problem, const char* message,
                                           const char* lights);
using lumora_stub_tuya_fire_fn = void (*)(int32_t times);

// The scene table: clearing empties it and switches the scene and scene-link functions from
// scripted answers to the table. lights: "icon:swatch,icon:swatch".
using lumora_stub_scenes_clear_fn = void (*)();
using lumora_stub_scene_add_fn = void (*)(const char* id, const char* name, int32_t column,
                                          const char* lights);
using lumora_stub_scene_set_active_fn = void (*)(const char* id);
// Calls the scenes-changed (which 0) or scene-links-changed (1) callback `times` times from a
// new thread; returns when it ended.
using lumora_stub_scenes_fire_fn = void (*)(int32_t which, int32_t times);
// A link source: supported flag, status line and fix-it action text.
using lumora_stub_scene_link_source_fn = void (*)(int32_t source, int32_t supported,
                                                  const char* status, const char* action);
// One outside scene; linkedTo names the light scene it is linked to ("" for none).
using lumora_stub_scene_link_choice_fn = void (*)(int32_t source, const char* id, const char* name,
                                                  const char* linkedTo);
// The choices JSON answered as is.
using lumora_stub_scene_link_raw_choices_fn = void (*)(int32_t source, const char* json);
// The answer of lm_scene_link_run_action for an action id ("" is the fix-it step).
using lumora_stub_scene_link_prompt_fn = void (*)(int32_t source, const char* actionId,
                                                  const char* json);

// Scene drafts: what the next lm_scene_draft_begin makes (rows and addable: "id,id"; a null name
// makes it answer ""), holding begins until released (on 0), and capping a double key's writes.
using lumora_stub_drafts_clear_fn = void (*)();
using lumora_stub_draft_script_fn = void (*)(const char* name, const char* rows,
                                             const char* addable, int32_t absent);
using lumora_stub_draft_hold_fn = void (*)(int32_t on);
using lumora_stub_draft_limit_fn = void (*)(int32_t key, double max);

// The Hue ("hue"), Home Assistant ("ha"), Elgato set-up ("elgato") and Razer ("razer") flows:
// fires the family's registered callback `times` times from a new thread and returns when it
// ended, or makes the family's actions notify inside the call (on non-zero).
using lumora_stub_pairing_fire_fn = void (*)(const char* family, int32_t times);
using lumora_stub_pairing_fire_in_call_fn = void (*)(const char* family, int32_t on);
}
