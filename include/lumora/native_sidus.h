/* The amaran vendor-cloud family of the Lumora engine: sign-in to the user's amaran account
 * (the maker's own app's account) and import of its lights with their mesh keys.
 *
 * lm_sidus_sign_in (e-mail address or phone number, password, region: 1 Europe, 2 China, any
 * other the United States), lm_sidus_refresh and lm_sidus_sign_out start an action and return at
 * once; actions run one after the other. When one ends, the status callback is posted (like the
 * change callbacks of native.h; it carries nothing): re-read lm_sidus_is_signed_in,
 * lm_sidus_email, lm_sidus_last_error, lm_sidus_last_message and lm_sidus_imported_lights.
 * lm_sidus_imported_lights is one line per imported light, sorted by name: the light-icon
 * number, a tab and the name, lines joined by a line feed. With mock pairing on and no real
 * session, a canned mock account stands in and nothing is contacted. The vendor cloud's hosts
 * come from the setting "Sidus_CloudHosts" (four "host[:port]": United States, Europe, Global,
 * China) or the build. */
#ifndef LUMORA_NATIVE_SIDUS_H
#define LUMORA_NATIVE_SIDUS_H

#include <stdint.h>

#include "lumora/native_api.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef void (*lm_sidus_status_callback)(void);

/* X(return type, name, (parameters), "Guard name"), like the families of native.h. */
#define LM_SIDUS_FUNCTIONS(X)                                                                     \
  X(void, lm_sidus_set_status_callback, (lm_sidus_status_callback callback), "SetStatusCallback") \
  X(void, lm_sidus_sign_in, (const char* email, const char* password, int32_t region), "SignIn")  \
  X(void, lm_sidus_refresh, (void), "Refresh")                                                    \
  X(void, lm_sidus_sign_out, (void), "SignOut")                                                   \
  X(int32_t, lm_sidus_is_signed_in, (void), "IsSignedIn")                                         \
  X(char*, lm_sidus_email, (void), "Email")                                                       \
  X(char*, lm_sidus_last_error, (void), "LastError")                                              \
  X(char*, lm_sidus_last_message, (void), "LastMessage")                                          \
  X(char*, lm_sidus_imported_lights, (void), "ImportedLights")

#define LM_SIDUS_DECLARE_FUNCTION(ret, name, params, guard) LM_API ret name params;
LM_SIDUS_FUNCTIONS(LM_SIDUS_DECLARE_FUNCTION)
#undef LM_SIDUS_DECLARE_FUNCTION

#ifdef __cplusplus
}
#endif

#endif /* LUMORA_NATIVE_SIDUS_H */
