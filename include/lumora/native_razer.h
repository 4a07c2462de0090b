/* The Razer family of the Lumora engine: Razer Key Light Chroma lights on the local network.
 *
 * lm_start_razer starts them (also started by lm_start_discovery, after the Litra lights, unless
 * real lights are suppressed); it returns at once and later calls do nothing. They are found
 * through the app's browse of the WLED web service (lm_razer_browse_* in native_wled.h). */
#ifndef LUMORA_NATIVE_RAZER_H
#define LUMORA_NATIVE_RAZER_H

#include <stdint.h>

#include "lumora/native_api.h"

#ifdef __cplusplus
extern "C" {
#endif

/* X(return type, name, (parameters), "Guard name"), like the families of native.h. */
#define LM_RAZER_FUNCTIONS(X) X(void, lm_start_razer, (void), "StartRazer")

#define LM_RAZER_DECLARE_FUNCTION(ret, name, params, guard) LM_API ret name params;
LM_RAZER_FUNCTIONS(LM_RAZER_DECLARE_FUNCTION)
#undef LM_RAZER_DECLARE_FUNCTION

#ifdef __cplusplus
}
#endif

#endif /* LUMORA_NATIVE_RAZER_H */
