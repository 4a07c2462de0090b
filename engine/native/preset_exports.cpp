// Preset, effect and all-lights-off functions of the C interface, and the all-lights switch
// beside the core functions: each converts its arguments and runs one preset adapter operation
// through Guard.
#include <cstdint>
#include <optional>
#include <string>

#include "engine/native/capi/c_text.h"
#include "engine/native/capi/guard.h"
#include "engine/native/capi/guard_names.h"
#include "engine/native/capi/native_engine.h"
#include "lumora/native.h"

namespace guard_name = lumora::capi::guard_name;
using lumora::capi::CopyOut;
using lumora::capi::CopyOutOptional;
using lumora::capi::Guard;
using lumora::capi::NativeEngine;
using lumora::capi::PresetAdapter;
using lumora::capi::TextIn;

namespace {

// Lets the app list presets and effects, ask what a light can do with them, and run them. Most
// calls reach the preset adapter, while stopping effects and the plain all-lights toggles go
// straight to the facade. Presets are listed by index but then named by id, whereas an effect's
// details are read by index and only playing it takes the id. Yes-or-no answers leave as 1 or 0,
// and a failure gives the same 0 as a no.
PresetAdapter& Presets() { return NativeEngine::Process().Presets(); }

}  // namespace

extern "C" {

// ---- presets ----

int32_t lm_preset_count(void) {
  // Bounds lm_preset_id: with a count of 5, ask for 0 to 4. A failure gives 0, so the list then
  // looks empty.
  return Guard::Value<int32_t>(
      guard_name::lm_preset_count, [] { return Presets().PresetCount(); }, 0);
}

// The bridge from position to identity: the other preset functions take this id and not the index.
char* lm_preset_id(int32_t index) {
  return Guard::Value<char*>(
      guard_name::lm_preset_id, [=] { return CopyOut(Presets().PresetIdAt(index)); }, nullptr);
}

char* lm_preset_name(const char* preset_id) {
  return Guard::Value<char*>(
      guard_name::lm_preset_name, [=] { return CopyOut(Presets().PresetName(TextIn(preset_id))); },
      nullptr);
}

char* lm_preset_description(const char* preset_id) {
  return Guard::Value<char*>(
      guard_name::lm_preset_description,
      [=] { return CopyOut(Presets().PresetDescription(TextIn(preset_id))); }, nullptr);
}

char* lm_preset_asset(const char* preset_id) {
  return Guard::Value<char*>(
      guard_name::lm_preset_asset,
      [=] { return CopyOut(Presets().PresetAsset(TextIn(preset_id))); }, nullptr);
}

// The fallback 0 has a zero top byte too, unlike the opaque black used for the unlit icon colour.
uint32_t lm_preset_color(const char* preset_id) {
  return Guard::Value<uint32_t>(
      guard_name::lm_preset_color, [=] { return Presets().PresetColour(TextIn(preset_id)); }, 0u);
}

// Depends on the light as well as the preset, so an answer for one handle does not carry over to
// another.
int32_t lm_preset_can_apply(int32_t handle, const char* preset_id) {
  return Guard::Value<int32_t>(
      guard_name::lm_preset_can_apply,
      [=] { return Presets().PresetCanApply(handle, TextIn(preset_id)) ? 1 : 0; }, 0);
}

char* lm_preset_note(int32_t handle, const char* preset_id) {
  return Guard::Value<char*>(
      guard_name::lm_preset_note,
      [=] { return CopyOut(Presets().PresetNote(handle, TextIn(preset_id))); }, nullptr);
}

// Takes no preset id: it asks the light what it shows, which spares the caller from testing the
// presets one by one.
char* lm_preset_showing(int32_t handle) {
  return Guard::Value<char*>(
      guard_name::lm_preset_showing, [=] { return CopyOut(Presets().PresetShowing(handle)); },
      nullptr);
}

// Does not call lm_preset_can_apply first and reports nothing back, so a caller that needs the
// answer has to ask for it separately.
void lm_preset_apply(int32_t handle, const char* preset_id) {
  Guard::Run(guard_name::lm_preset_apply,
             [=] { Presets().PresetApply(handle, TextIn(preset_id)); });
}

// The draft forms mirror the four handle-based functions above, but name the light by its text id
// inside a draft and not by a handle.
int32_t lm_scene_draft_preset_can_apply(const char* draft_id, const char* light_id,
                                        const char* preset_id) {
  return Guard::Value<int32_t>(
      guard_name::lm_scene_draft_preset_can_apply,
      [=] {
        return Presets().DraftPresetCanApply(TextIn(draft_id), TextIn(light_id), TextIn(preset_id))
                   ? 1
                   : 0;
      },
      0);
}

// Follows the argument order of its neighbours, draft, light, preset. All three are plain text, so
// the compiler will not notice two of them swapped.
char* lm_scene_draft_preset_note(const char* draft_id, const char* light_id,
                                 const char* preset_id) {
  return Guard::Value<char*>(
      guard_name::lm_scene_draft_preset_note,
      [=] {
        return CopyOut(
            Presets().DraftPresetNote(TextIn(draft_id), TextIn(light_id), TextIn(preset_id)));
      },
      nullptr);
}

char* lm_scene_draft_preset_showing(const char* draft_id, const char* light_id) {
  return Guard::Value<char*>(
      guard_name::lm_scene_draft_preset_showing,
      [=] { return CopyOut(Presets().DraftPresetShowing(TextIn(draft_id), TextIn(light_id))); },
      nullptr);
}

// Acts on the light's entry in the named draft, where lm_preset_apply acts on a handle.
void lm_scene_draft_preset_apply(const char* draft_id, const char* light_id,
                                 const char* preset_id) {
  Guard::Run(guard_name::lm_scene_draft_preset_apply, [=] {
    Presets().DraftPresetApply(TextIn(draft_id), TextIn(light_id), TextIn(preset_id));
  });
}

// ---- effects ----

int32_t lm_effects_stop(void) {
  // Goes to the facade and not to the preset adapter. The 1 passes on the facade's yes; a 0 means
  // its no or a failure.
  return Guard::Value<int32_t>(
      guard_name::lm_effects_stop,
      [] { return NativeEngine::Process().Facade().StopEffects() ? 1 : 0; }, 0);
}

// Bounds the index of the effect readers below, up to lm_effect_point_level.
int32_t lm_effect_count(void) {
  return Guard::Value<int32_t>(
      guard_name::lm_effect_count, [] { return Presets().EffectCount(); }, 0);
}

// Keep this id for lm_light_play_effect, which does not accept the index.
char* lm_effect_id(int32_t index) {
  return Guard::Value<char*>(
      guard_name::lm_effect_id, [=] { return CopyOut(Presets().EffectId(index)); }, nullptr);
}

char* lm_effect_name(int32_t index) {
  return Guard::Value<char*>(
      guard_name::lm_effect_name, [=] { return CopyOut(Presets().EffectName(index)); }, nullptr);
}

int32_t lm_effect_duration_ms(int32_t index) {
  return Guard::Value<int32_t>(
      guard_name::lm_effect_duration_ms, [=] { return Presets().EffectDurationMs(index); }, 0);
}

// Points are numbered within their effect. If effect 2 has 3 points, they are read as (2, 0), (2,
// 1) and (2, 2).
int32_t lm_effect_point_count(int32_t index) {
  return Guard::Value<int32_t>(
      guard_name::lm_effect_point_count, [=] { return Presets().EffectPointCount(index); }, 0);
}

// One half of a point; lm_effect_point_level gives the other half, and the two belong together
// only when both numbers are the same.
double lm_effect_point_at(int32_t index, int32_t point) {
  return Guard::Value<double>(
      guard_name::lm_effect_point_at, [=] { return Presets().EffectPointAt(index, point); }, 0.0);
}

// The first number is the effect and the second the point. Both have the same type, so swapping
// them still compiles.
double lm_effect_point_level(int32_t index, int32_t point) {
  return Guard::Value<double>(
      guard_name::lm_effect_point_level, [=] { return Presets().EffectPointLevel(index, point); },
      0.0);
}

// Asks about the light alone: no effect id is taken, so the answer is the same for the whole list
// of effects.
int32_t lm_light_can_play_effect(int32_t handle) {
  return Guard::Value<int32_t>(
      guard_name::lm_light_can_play_effect, [=] { return Presets().CanPlayEffect(handle) ? 1 : 0; },
      0);
}

// A failure reads as 0, the same as an effect that does not run downward.
int32_t lm_light_effect_runs_downward(int32_t handle) {
  return Guard::Value<int32_t>(
      guard_name::lm_light_effect_runs_downward,
      [=] { return Presets().EffectRunsDownward(handle) ? 1 : 0; }, 0);
}

// The colour goes along with the start of the effect, so it needs no separate lm_light_set_color
// call.
void lm_light_play_effect(int32_t handle, const char* effect_id, uint32_t colour) {
  Guard::Run(guard_name::lm_light_play_effect,
             [=] { Presets().PlayEffect(handle, TextIn(effect_id), colour); });
}

// ---- all lights ----

void lm_all_lights_off(void) {
  Guard::Run(guard_name::lm_all_lights_off, [] { Presets().AllLightsOff(); });
}

// Reports no outcome; lm_all_lights_can_restore tells beforehand whether there is something to
// bring back.
void lm_all_lights_restore(void) {
  Guard::Run(guard_name::lm_all_lights_restore, [] { Presets().AllLightsRestore(); });
}

// Shares its source with lm_lights_blacked_out, so a change to AllLightsCanRestore alters both
// answers.
int32_t lm_all_lights_can_restore(void) {
  return Guard::Value<int32_t>(
      guard_name::lm_all_lights_can_restore, [] { return Presets().AllLightsCanRestore() ? 1 : 0; },
      0);
}

// ---- the all-lights switch ----

void lm_lights_toggle_all(void) {
  // The empty optional means no wanted state is given, which leaves the direction to the facade.
  Guard::Run(guard_name::lm_lights_toggle_all,
             [] { NativeEngine::Process().Facade().ToggleAllLights(std::nullopt); });
}

void lm_lights_toggle_all_if(int32_t on) {
  // The comparison yields a bool, so the optional is always filled: 0 asks for off and is not the
  // same as the empty optional of the plain toggle. Any other number asks for on.
  Guard::Run(guard_name::lm_lights_toggle_all_if,
             [=] { NativeEngine::Process().Facade().ToggleAllLights(on != 0); });
}

// This switches the lights as well as returning text. Calling it after lm_lights_toggle_all just
// to get the name would toggle a second time.
char* lm_lights_toggle_all_with_name(void) {
  return Guard::Value<char*>(
      guard_name::lm_lights_toggle_all_with_name,
      [] {
        return CopyOutOptional(NativeEngine::Process().Facade().ToggleAllLights(std::nullopt));
      },
      nullptr);
}

// Goes through the adapter, unlike the three toggles above, and hands on both numbers unchecked.
// They share a type, so their order, target then source, has to be kept.
char* lm_lights_toggle_all_from(int32_t target, int32_t source) {
  return Guard::Value<char*>(
      guard_name::lm_lights_toggle_all_from,
      [=] { return CopyOutOptional(Presets().ToggleAllFrom(target, source)); }, nullptr);
}

// Being blacked out is defined here as having something to restore; the lights themselves are not
// looked at in this function.
int32_t lm_lights_blacked_out(void) {
  return Guard::Value<int32_t>(
      guard_name::lm_lights_blacked_out, [] { return Presets().AllLightsCanRestore() ? 1 : 0; }, 0);
}

// Only asks for the name and does not start a restore, so it can be read before offering one.
char* lm_lights_restore_name(void) {
  return Guard::Value<char*>(
      guard_name::lm_lights_restore_name, [] { return CopyOut(Presets().RestoreName()); }, nullptr);
}

}  // extern "C"
