// The error-report exports: each builds the engine on first use and runs one call of the
// facade's error-report host inside Guard.
#include <cstdint>

#include "engine/native/capi/c_text.h"
#include "engine/native/capi/guard.h"
#include "engine/native/capi/guard_names.h"
#include "engine/native/capi/native_engine.h"
#include "lumora/native_sentry.h"

namespace {

namespace guard_name = lumora::capi::guard_name;
using lumora::capi::CopyOut;
using lumora::capi::Guard;
using lumora::capi::NativeEngine;
using lumora::capi::TextIn;

// Forwards C calls to the facade's error-report host, which is looked up again on each call
// instead of being kept in a variable. Text arguments are converted and results copied out inside
// the guarded lambdas, with 0 or null as the fallback. Lambdas that capture by reference rely on
// Guard running them before the export returns.
lumora::telemetry::NativeSentryHost& Host() { return NativeEngine::Process().Facade().Sentry(); }

}  // namespace

extern "C" {

LM_API void lm_sentry_init(const char* osDescription) {
  Guard::Run(guard_name::lm_sentry_init, [&] { Host().Init(TextIn(osDescription)); });
}

LM_API void lm_sentry_consent_changed(void) {
  Guard::Run(guard_name::lm_sentry_consent_changed, [] { Host().ConsentChanged(); });
}

LM_API int32_t lm_sentry_is_enabled(void) {
  return Guard::Value<int32_t>(
      guard_name::lm_sentry_is_enabled, [] { return Host().IsEnabled() ? 1 : 0; }, 0);
}

LM_API char* lm_sentry_capture_crash(const char* title, const char* reason, const char* detail) {
  return Guard::Value<char*>(
      guard_name::lm_sentry_capture_crash,
      [&] { return CopyOut(Host().CaptureCrash(TextIn(title), TextIn(reason), TextIn(detail))); },
      nullptr);
}

// The process id and both bounds pass through unchanged. 0 covers both "not reported" and a check
// that failed, so it is no proof that a report is absent.
LM_API int32_t lm_sentry_crash_was_reported(int32_t pid, int64_t begin, int64_t end) {
  return Guard::Value<int32_t>(
      guard_name::lm_sentry_crash_was_reported,
      [&] { return Host().CrashWasReported(pid, begin, end) ? 1 : 0; }, 0);
}

}  // extern "C"
