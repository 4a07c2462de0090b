/* Error reporting in the Lumora engine: the app starts it, announces consent changes and forwards
 * crash reports it learned from its own crash spool.
 *
 * lm_sentry_init takes a description of the operating system (an empty text leaves it out) and
 * starts error reporting when "Privacy_ErrorReporting" is on; lm_sentry_consent_changed starts or
 * stops it after the setting changed (before lm_sentry_init it does nothing). Withdrawing consent
 * deletes what was cached unsent. lm_sentry_is_enabled answers 1 while reporting runs.
 * lm_sentry_capture_crash sends one fatal event (title, reason, optional detail) and waits up to
 * 2 s for it to go out; it answers the event id (32 lower-case hexadecimal digits, release with
 * lm_string_free), or "" while reporting is off. lm_sentry_crash_was_reported answers 1 when the
 * engine already reported a crash of that process between begin and end (seconds since 1970 UTC,
 * 5 minutes of slack on each side). */
#ifndef LUMORA_NATIVE_SENTRY_H
#define LUMORA_NATIVE_SENTRY_H

#include <stdint.h>

#include "lumora/native_api.h"

#ifdef __cplusplus
extern "C" {
#endif

/* X(return type, name, (parameters), "Guard name"), like the families of native.h. */
#define LM_SENTRY_FUNCTIONS(X)                                                                   \
  X(void, lm_sentry_init, (const char* osDescription), "Init")                                   \
  X(void, lm_sentry_consent_changed, (void), "ConsentChanged")                                   \
  X(int32_t, lm_sentry_is_enabled, (void), "IsEnabled")                                          \
  X(char*, lm_sentry_capture_crash, (const char* title, const char* reason, const char* detail), \
    "CaptureCrash")                                                                              \
  X(int32_t, lm_sentry_crash_was_reported, (int32_t pid, int64_t begin, int64_t end),            \
    "CrashWasReported")

#define LM_SENTRY_DECLARE_FUNCTION(ret, name, params, guard) LM_API ret name params;
LM_SENTRY_FUNCTIONS(LM_SENTRY_DECLARE_FUNCTION)
#undef LM_SENTRY_DECLARE_FUNCTION

#ifdef __cplusplus
}
#endif

#endif /* LUMORA_NATIVE_SENTRY_H */
