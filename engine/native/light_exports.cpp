// Light, group and tone functions of the C interface: reads and writes by handle and property
// key over the facade's handle tables.
#include <cstdint>

#include "engine/native/capi/c_text.h"
#include "engine/native/capi/guard.h"
#include "engine/native/capi/guard_names.h"
#include "engine/native/capi/native_engine.h"
#include "lumora/native.h"

namespace guard_name = lumora::capi::guard_name;
using lumora::capi::CopyOut;
using lumora::capi::CopyOutOptional;
using lumora::capi::Guard;
using lumora::capi::LightHandles;
using lumora::capi::NativeEngine;
using lumora::capi::TextIn;

namespace {

// Gives access to lights by number: a handle picks the light, a key picks the property, and the
// function's type decides which kind of value is read or written. Handles, keys and tone indexes
// pass through unchecked, so what an unknown one means is decided by the handle tables and not
// here. The engine is looked up inside the guarded body on each call, so a failure to get it is
// caught like any other. Readers then return a fixed fallback, while writers return nothing.
LightHandles& Handles() { return NativeEngine::Process().Handles(); }

}  // namespace

extern "C" {

int32_t lm_light_count(void) {
  return Guard::Value<int32_t>(
      guard_name::lm_light_count, [] { return Handles().Count(); }, 0);
}

// A property may have no text, hence the optional form of the copy; the tone texts below use the
// plain one.
char* lm_light_get_string(int32_t handle, int32_t key) {
  return Guard::Value<char*>(
      guard_name::lm_light_get_string,
      [=] { return CopyOutOptional(Handles().GetString(handle, key)); }, nullptr);
}

// A failure gives 0, the same as a property that holds 0, so the result alone does not prove the
// read worked.
int32_t lm_light_get_int(int32_t handle, int32_t key) {
  return Guard::Value<int32_t>(
      guard_name::lm_light_get_int, [=] { return Handles().GetInt(handle, key); }, 0);
}

double lm_light_get_double(int32_t handle, int32_t key) {
  return Guard::Value<double>(
      guard_name::lm_light_get_double, [=] { return Handles().GetDouble(handle, key); }, 0.0);
}

// Read-only and without a failure path of its own, so it runs without Guard; it still must not
// unwind into the caller, and a failure reads as "names nothing".
uint32_t lm_light_get_color(int32_t handle, int32_t key) {
  // Fetching the handle tables belongs inside the try, because getting the engine can throw as
  // well as the read itself.
  try {
    return Handles().GetColor(handle, key);
  } catch (...) {
    return 0;
  }
}

// Nothing comes back from the setters, so a caller that needs to know the outcome has to read the
// property again.
void lm_light_set_int(int32_t handle, int32_t key, int32_t value) {
  Guard::Run(guard_name::lm_light_set_int, [=] { Handles().SetInt(handle, key, value); });
}

// The lambda copies the pointer and not the characters, so the caller's text must stay valid until
// the call returns.
void lm_light_set_string(int32_t handle, int32_t key, const char* value) {
  Guard::Run(guard_name::lm_light_set_string,
             [=] { Handles().SetString(handle, key, TextIn(value)); });
}

void lm_light_set_double(int32_t handle, int32_t key, double value) {
  Guard::Run(guard_name::lm_light_set_double, [=] { Handles().SetDouble(handle, key, value); });
}

void lm_light_set_color(int32_t handle, int32_t key, uint32_t colour) {
  Guard::Run(guard_name::lm_light_set_color, [=] { Handles().SetColor(handle, key, colour); });
}

void lm_light_rename(int32_t handle, const char* name) {
  Guard::Run(guard_name::lm_light_rename, [=] { Handles().Rename(handle, TextIn(name)); });
}

void lm_light_remove(int32_t handle) {
  Guard::Run(guard_name::lm_light_remove, [=] { Handles().Remove(handle); });
}

// Gives the range for the tone functions below: with a count of 4 the indexes run from 0 to 3. No
// tone list is held here between calls, so an index refers to the list as it stands when it is
// used.
int32_t lm_light_tone_count(int32_t handle) {
  return Guard::Value<int32_t>(
      guard_name::lm_light_tone_count, [=] { return Handles().ToneCount(handle); }, 0);
}

// This id, and not the index, is what lm_light_select_tone takes.
char* lm_light_tone_id(int32_t handle, int32_t index) {
  return Guard::Value<char*>(
      guard_name::lm_light_tone_id, [=] { return CopyOut(Handles().ToneIdAt(handle, index)); },
      nullptr);
}

char* lm_light_tone_label(int32_t handle, int32_t index) {
  return Guard::Value<char*>(
      guard_name::lm_light_tone_label,
      [=] { return CopyOut(Handles().ToneLabelAt(handle, index)); }, nullptr);
}

// Runs without Guard for the same reason as lm_light_get_color.
int32_t lm_light_tone_control(int32_t handle, int32_t index) {
  // The fallback 0 is also a possible control number, so it does not mark a failure by itself.
  try {
    return Handles().ToneControlAt(handle, index);
  } catch (...) {
    return 0;
  }
}

int32_t lm_light_tone_accurate(int32_t handle, int32_t index) {
  // The bool becomes 1 or 0 for the C side, and a failure reads as not accurate.
  return Guard::Value<int32_t>(
      guard_name::lm_light_tone_accurate,
      [=] { return Handles().ToneAccurateAt(handle, index) ? 1 : 0; }, 0);
}

// Selecting by id keeps the choice independent of the tone's place in the list, which the index
// readers rely on.
void lm_light_select_tone(int32_t handle, const char* tone_id) {
  Guard::Run(guard_name::lm_light_select_tone,
             [=] { Handles().SelectTone(handle, TextIn(tone_id)); });
}

}  // extern "C"
