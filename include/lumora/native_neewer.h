/* The Neewer family of the Lumora engine: Neewer lights over the app's Bluetooth LE central (the
 * host contract of native_ble.h).
 *
 * lm_start_neewer starts them once the app has registered its Bluetooth host functions: every
 * advertisement with a Neewer name is adopted as a light. Nothing is scanned or connected before
 * it, and lm_start_discovery never starts them. It returns at once; later calls do nothing. */
#ifndef LUMORA_NATIVE_NEEWER_H
#define LUMORA_NATIVE_NEEWER_H

#include <stdint.h>

#include "lumora/native_api.h"

#ifdef __cplusplus
extern "C" {
#endif

/* X(return type, name, (parameters), "Guard name"), like the families of native.h. */
#define LM_NEEWER_FUNCTIONS(X) X(void, lm_start_neewer, (void), "StartNeewer")

#define LM_NEEWER_DECLARE_FUNCTION(ret, name, params, guard) LM_API ret name params;
LM_NEEWER_FUNCTIONS(LM_NEEWER_DECLARE_FUNCTION)
#undef LM_NEEWER_DECLARE_FUNCTION

#ifdef __cplusplus
}
#endif

#endif /* LUMORA_NATIVE_NEEWER_H */
