// The Looks family's exports: they hand their work to the lighting host's owner thread and
// return at once. No failure crosses the boundary.
#include <string>

#include "engine/native/capi/c_text.h"
#include "engine/native/capi/guard.h"
#include "engine/native/capi/guard_names.h"
#include "engine/native/capi/native_engine.h"
#include "lumora/native_lighting.h"

namespace guard_name = lumora::capi::guard_name;
using lumora::capi::CopyOut;
using lumora::capi::Guard;
using lumora::capi::NativeEngine;
using lumora::capi::TextIn;

namespace {

// Passes the app's requests to the one lighting host owned by the engine's facade. State flows
// back in two steps: the app registers a changed callback, and reads the current state as a text
// snapshot by a separate call.
lumora::looks::LightingHost& Host() { return NativeEngine::Process().Facade().Lighting(); }

}  // namespace

extern "C" {

LM_API void lm_lighting_open(void) {
  Guard::Run(guard_name::lm_lighting_open, [] { Host().Open(); });
}

LM_API void lm_lighting_close(void) {
  Guard::Run(guard_name::lm_lighting_close, [] { Host().Close(); });
}

// The callback is captured by value and handed on as given, a null one included.
LM_API void lm_lighting_set_changed_callback(lm_lighting_changed_callback callback) {
  Guard::Run(guard_name::lm_lighting_set_changed_callback,
             [=] { Host().SetChangedCallback(callback); });
}

// Null stands for a failure.
LM_API char* lm_lighting_snapshot(void) {
  return Guard::Value<char*>(
      guard_name::lm_lighting_snapshot, [] { return CopyOut(Host().SnapshotText()); }, nullptr);
}

LM_API void lm_lighting_command(const char* word, const char* text, double number) {
  // Both texts become owned strings before they are handed over, because the work goes on in
  // another thread and the caller may release its buffers once this returns.
  Guard::Run(guard_name::lm_lighting_command,
             [=] { Host().Command(std::string(TextIn(word)), std::string(TextIn(text)), number); });
}

}  // extern "C"
