// The backend telemetry exports: each builds the engine on first use and runs one call of the
// facade's backend host inside Guard. No request is waited for here.
#include <cstdint>

#include "engine/native/capi/c_text.h"
#include "engine/native/capi/guard.h"
#include "engine/native/capi/guard_names.h"
#include "engine/native/capi/native_engine.h"
#include "lumora/native_telemetry.h"

namespace {

namespace guard_name = lumora::capi::guard_name;
using lumora::capi::Guard;
using lumora::capi::NativeEngine;
using lumora::capi::TextIn;

lumora::telemetry::NativeOrvexHost& Host() { return NativeEngine::Process().Facade().Orvex(); }

}  // namespace

extern "C" {

LM_API void lm_orvex_configure(int32_t platform, const char* language, const char* osVersion,
                               const char* deviceModel, const char* deviceModelId,
                               const char* deviceArch) {
  Guard::Run(guard_name::lm_orvex_configure, [&] {
    Host().Configure(platform, TextIn(language), TextIn(osVersion), TextIn(deviceModel),
                     TextIn(deviceModelId), TextIn(deviceArch));
  });
}

LM_API void lm_orvex_checkin(int32_t force) {
  Guard::Run(guard_name::lm_orvex_checkin, [&] { Host().Checkin(force != 0); });
}

LM_API void lm_orvex_screen_view(const char* uid) {
  Guard::Run(guard_name::lm_orvex_screen_view, [&] { Host().SendScreenView(TextIn(uid)); });
}

LM_API void lm_orvex_consent_changed(void) {
  Guard::Run(guard_name::lm_orvex_consent_changed, [] { Host().ConsentChanged(); });
}

}  // extern "C"
