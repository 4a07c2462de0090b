// The Hue family's exports: the browse feed forwards to the process-wide app-fed discovery, and
// the start is the facade's start of the maker. No failure crosses the boundary.
#include <cstdint>

#include "engine/lights/hue/hue_maker.h"
#include "engine/lights/hue/native_hue_discovery.h"
#include "engine/native/capi/c_text.h"
#include "engine/native/capi/guard.h"
#include "engine/native/capi/guard_names.h"
#include "engine/native/capi/native_engine.h"
#include "lumora/native_hue.h"

namespace {

namespace guard_name = lumora::capi::guard_name;
using lumora::capi::Guard;
using lumora::capi::NativeEngine;
using lumora::capi::TextIn;
using lumora::hue::NativeHueDiscovery;

}  // namespace

extern "C" {

// Carries the app's own browse results into one shared discovery object, so calls made separately
// from the app meet in the same place. Engaging, opening, feeding and closing a browse are
// separate calls, and nothing here checks their order or remembers how far a browse has got.
// Starting the maker is a different path, through the engine's facade.
LM_API void lm_hue_use_native_browser(void) {
  Guard::Run(guard_name::lm_hue_use_native_browser, [] { NativeHueDiscovery::Shared()->Engage(); });
}

LM_API void lm_hue_browse_begin(void) {
  Guard::Run(guard_name::lm_hue_browse_begin, [] { NativeHueDiscovery::Shared()->BeginBrowse(); });
}

// The lambda captures the parameters by reference, so it has to finish before this function
// returns.
LM_API void lm_hue_browse_add(const char* name, const char* host, int32_t port) {
  Guard::Run(guard_name::lm_hue_browse_add,
             [&] { NativeHueDiscovery::Shared()->AddBrowsed(TextIn(name), TextIn(host), port); });
}

LM_API void lm_hue_browse_txt(const char* host, const char* txt) {
  Guard::Run(guard_name::lm_hue_browse_txt,
             [&] { NativeHueDiscovery::Shared()->AddBrowsedTxt(TextIn(host), TextIn(txt)); });
}

LM_API void lm_hue_browse_end(void) {
  Guard::Run(guard_name::lm_hue_browse_end, [] { NativeHueDiscovery::Shared()->EndBrowse(); });
}

// The maker is picked by its name constant, not by a number from the caller.
LM_API void lm_start_hue(void) {
  Guard::Run(guard_name::lm_start_hue,
             [] { NativeEngine::Process().Facade().StartProvider(lumora::hue::kMakerName); });
}

}  // extern "C"
