/* The amaran family of the Lumora engine: amaran lights over the engine's own Bluetooth Mesh
 * node, through the app's Bluetooth LE central (the host contract of native_ble.h).
 *
 * lm_start_amaran lists the saved amaran lights once the app has registered its Bluetooth host
 * functions. Nothing is scanned or connected before a light is wanted (a claim or a command), and
 * lm_start_discovery never starts them. It returns at once; later calls do nothing. */
#ifndef LUMORA_NATIVE_AMARAN_H
#define LUMORA_NATIVE_AMARAN_H

#include <stdint.h>

#include "lumora/native_api.h"

#ifdef __cplusplus
extern "C" {
#endif

/* X(return type, name, (parameters), "Guard name"), like the families of native.h. */
#define LM_AMARAN_FUNCTIONS(X) X(void, lm_start_amaran, (void), "StartAmaran")

#define LM_AMARAN_DECLARE_FUNCTION(ret, name, params, guard) LM_API ret name params;
LM_AMARAN_FUNCTIONS(LM_AMARAN_DECLARE_FUNCTION)
#undef LM_AMARAN_DECLARE_FUNCTION

#ifdef __cplusplus
}
#endif

#endif /* LUMORA_NATIVE_AMARAN_H */
