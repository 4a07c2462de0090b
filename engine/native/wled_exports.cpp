// The WLED family's exports: the feed of the shared "_wled._tcp" service copies its arguments
// and forwards to the engine's feed of that service, which hands the WLED services on; the start
// is the facade's start of the WLED maker. No failure crosses the boundary.
#include <string>

#include "engine/lights/wled/wled_maker.h"
#include "engine/native/capi/guard.h"
#include "engine/native/capi/guard_names.h"
#include "engine/native/capi/native_engine.h"
#include "engine/net/discovery/native_razer_discovery.h"
#include "lumora/native_wled.h"

namespace {

namespace guard_name = lumora::capi::guard_name;
using lumora::capi::Guard;
using lumora::capi::NativeEngine;
using lumora::net::NativeRazerDiscovery;

std::string Text(const char* s) { return s == nullptr ? std::string() : std::string(s); }

// The WLED maker connected its feed when the engine was built, so no pass goes past the WLED
// devices.
NativeRazerDiscovery& Feed() {
  return *NativeEngine::Process().Facade().Services().WledServiceFeed();
}

}  // namespace

extern "C" {

LM_API void lm_razer_use_native_browser(void) {
  Guard::Run(guard_name::lm_razer_use_native_browser, [] { Feed().Engage(); });
}

LM_API void lm_razer_browse_begin(void) {
  Guard::Run(guard_name::lm_razer_browse_begin, [] { Feed().BeginBrowse(); });
}

LM_API void lm_razer_browse_add(const char* name, const char* host, int32_t port) {
  Guard::Run(guard_name::lm_razer_browse_add,
             [&] { Feed().AddBrowsed(Text(name), Text(host), port); });
}

LM_API void lm_razer_browse_txt(const char* host, const char* txt) {
  Guard::Run(guard_name::lm_razer_browse_txt, [&] { Feed().AddBrowsedTxt(Text(host), Text(txt)); });
}

LM_API void lm_razer_browse_end(void) {
  Guard::Run(guard_name::lm_razer_browse_end, [] { Feed().EndBrowse(); });
}

LM_API void lm_start_wled(void) {
  Guard::Run(guard_name::lm_start_wled,
             [] { NativeEngine::Process().Facade().StartProvider(lumora::wled::kMakerName); });
}

}  // extern "C"
