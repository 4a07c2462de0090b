// The Elgato family's exports: the browse feed copies its arguments and forwards to the Elgato
// maker's app-fed discovery, reached through the facade; the start is the facade's start of the
// Elgato maker. No failure crosses the boundary.
#include <string>

#include "engine/lights/elgato/elgato_maker.h"
#include "engine/native/capi/guard.h"
#include "engine/native/capi/guard_names.h"
#include "engine/native/capi/native_engine.h"
#include "lumora/native_elgato.h"

namespace {

namespace guard_name = lumora::capi::guard_name;
using lumora::capi::Guard;
using lumora::capi::NativeEngine;

std::string Text(const char* s) { return s == nullptr ? std::string() : std::string(s); }

lumora::net::IAppBrowseFeed& Feed() {
  return NativeEngine::Process().Facade().BrowseFeed(lumora::elgato::kMakerName);
}

}  // namespace

extern "C" {

LM_API void lm_elgato_use_native_browser(void) {
  Guard::Run(guard_name::lm_elgato_use_native_browser, [] { Feed().Engage(); });
}

LM_API void lm_elgato_browse_begin(void) {
  Guard::Run(guard_name::lm_elgato_browse_begin, [] { Feed().BeginBrowse(); });
}

LM_API void lm_elgato_browse_add(const char* name, const char* host, int32_t port) {
  Guard::Run(guard_name::lm_elgato_browse_add,
             [&] { Feed().AddBrowsed(Text(name), Text(host), port); });
}

LM_API void lm_elgato_browse_end(void) {
  Guard::Run(guard_name::lm_elgato_browse_end, [] { Feed().EndBrowse(); });
}

LM_API void lm_start_elgato(void) {
  Guard::Run(guard_name::lm_start_elgato,
             [] { NativeEngine::Process().Facade().StartProvider(lumora::elgato::kMakerName); });
}

}  // extern "C"
