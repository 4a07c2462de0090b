// Screen-sync and scene-link functions of the C interface: each converts its arguments and runs
// one facade or scene-link adapter operation through Guard.
#include <cstdint>
#include <string>

#include "engine/native/capi/c_text.h"
#include "engine/native/capi/guard.h"
#include "engine/native/capi/guard_names.h"
#include "engine/native/capi/native_engine.h"
#include "lumora/native.h"

namespace guard_name = lumora::capi::guard_name;
using lumora::capi::CopyOut;
using lumora::capi::Guard;
using lumora::capi::NativeEngine;
using lumora::capi::SceneLinkAdapter;
using lumora::capi::TextIn;

namespace {

// Forwards plain C calls to the facade's screen list and to the scene-link adapter, both reached
// through the one process-wide engine. Each export passes Guard its own name and a lambda, so the
// engine lookup, the text conversion and the operation run inside the guard. Exports with a result
// also give Guard a fallback, 0 or null. Screens arrive as a sequence of begin, adds and end,
// while scene-link calls pick their target by the source number.
SceneLinkAdapter& Links() { return NativeEngine::Process().SceneLinks(); }
lumora::facade::EngineFacade& Facade() { return NativeEngine::Process().Facade(); }

}  // namespace

extern "C" {

// ---- screen sync ----

void lm_screen_sync_begin(void) {
  Guard::Run(guard_name::lm_screen_sync_begin, [] { Facade().Screens().Begin(); });
}

// Add receives std::string copies, so it does not depend on the caller's two buffers.
void lm_screen_add(const char* screen_id, const char* name) {
  Guard::Run(guard_name::lm_screen_add, [=] {
    Facade().Screens().Add(std::string(TextIn(screen_id)), std::string(TextIn(name)));
  });
}

void lm_screen_sync_end(void) {
  Guard::Run(guard_name::lm_screen_sync_end, [] { Facade().Screens().End(); });
}

// ---- scene links ----

void lm_scene_links_start(void) {
  Guard::Run(guard_name::lm_scene_links_start, [] { Links().Start(); });
}

void lm_scene_links_stop(void) {
  Guard::Run(guard_name::lm_scene_links_stop, [] { Links().Stop(); });
}

// The pointer is captured by value and handed to the adapter as it came, null included.
void lm_set_scene_links_changed_callback(void (*callback)(void)) {
  Guard::Run(guard_name::lm_set_scene_links_changed_callback,
             [=] { Links().SetChangedCallback(callback); });
}

// 0 means either an unsupported source or a guarded call that failed; the caller cannot tell the
// two apart.
int32_t lm_scene_link_supported(int32_t source) {
  return Guard::Value<int32_t>(
      guard_name::lm_scene_link_supported, [=] { return Links().Supported(source) ? 1 : 0; }, 0);
}

char* lm_scene_link_status_text(int32_t source) {
  return Guard::Value<char*>(
      guard_name::lm_scene_link_status_text, [=] { return CopyOut(Links().StatusText(source)); },
      nullptr);
}

char* lm_scene_link_action_text(int32_t source) {
  return Guard::Value<char*>(
      guard_name::lm_scene_link_action_text, [=] { return CopyOut(Links().ActionText(source)); },
      nullptr);
}

// CopyOut runs inside the guard as well, so a failure while copying the answer also ends in the
// null fallback, even though the action has already run.
char* lm_scene_link_run_action(int32_t source, const char* action_id) {
  return Guard::Value<char*>(
      guard_name::lm_scene_link_run_action,
      [=] { return CopyOut(Links().RunAction(source, TextIn(action_id))); }, nullptr);
}

char* lm_scene_link_choices(int32_t source, const char* scene_id) {
  return Guard::Value<char*>(
      guard_name::lm_scene_link_choices,
      [=] { return CopyOut(Links().Choices(source, TextIn(scene_id))); }, nullptr);
}

void lm_scene_link_toggle(int32_t source, const char* scene_id, const char* external_id) {
  Guard::Run(guard_name::lm_scene_link_toggle,
             [=] { Links().Toggle(source, TextIn(scene_id), TextIn(external_id)); });
}

}  // extern "C"
