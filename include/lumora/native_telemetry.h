/* Backend telemetry in the Lumora engine: the app configures the backend session, asks for
 * check-ins, reports screen views and announces consent changes.
 *
 * Nothing is sent before lm_orvex_configure. lm_orvex_configure takes the client platform code
 * (3 on Linux), the user's language (a blank one keeps the previous, initially "en") and the
 * operating-system version, device model, model identifier and architecture texts sent with
 * every check-in. lm_orvex_checkin sends a check-in when analytics consent ("Privacy_Analytics")
 * is on, or whatever the consent when force is non-zero; its first call also starts the hourly
 * check-in. lm_orvex_screen_view sends one screen-view event with consent on; an empty uid sends
 * nothing. lm_orvex_consent_changed makes later requests carry the current consent. Every
 * function returns at once; no request is waited for. */
#ifndef LUMORA_NATIVE_TELEMETRY_H
#define LUMORA_NATIVE_TELEMETRY_H

#include <stdint.h>

#include "lumora/native_api.h"

#ifdef __cplusplus
extern "C" {
#endif

/* X(return type, name, (parameters), "Guard name"), like the families of native.h. */
#define LM_ORVEX_FUNCTIONS(X)                                                                \
  X(void, lm_orvex_configure,                                                                \
    (int32_t platform, const char* language, const char* osVersion, const char* deviceModel, \
     const char* deviceModelId, const char* deviceArch),                                     \
    "Configure")                                                                             \
  X(void, lm_orvex_checkin, (int32_t force), "Checkin")                                      \
  X(void, lm_orvex_screen_view, (const char* uid), "ScreenView")                             \
  X(void, lm_orvex_consent_changed, (void), "ConsentChanged")

#define LM_ORVEX_DECLARE_FUNCTION(ret, name, params, guard) LM_API ret name params;
LM_ORVEX_FUNCTIONS(LM_ORVEX_DECLARE_FUNCTION)
#undef LM_ORVEX_DECLARE_FUNCTION

#ifdef __cplusplus
}
#endif

#endif /* LUMORA_NATIVE_TELEMETRY_H */
