/* The Tuya family of the Lumora engine: Smart Life lights paired by their device id and local
 * key, reached over the local Tuya protocol (3.3, 3.4 and 3.5) on the network.
 *
 * lm_start_tuya starts them (also started by lm_start_discovery, last of the network lights,
 * unless real lights are suppressed): every saved light is added and connected, and the
 * lights' broadcasts are followed for one that moved. It returns at once and later calls do
 * nothing. */
#ifndef LUMORA_NATIVE_TUYA_H
#define LUMORA_NATIVE_TUYA_H

#include <stdint.h>

#include "lumora/native_api.h"

#ifdef __cplusplus
extern "C" {
#endif

/* X(return type, name, (parameters), "Guard name"), like the families of native.h. */
#define LM_TUYA_FUNCTIONS(X) X(void, lm_start_tuya, (void), "StartTuya")

#define LM_TUYA_DECLARE_FUNCTION(ret, name, params, guard) LM_API ret name params;
LM_TUYA_FUNCTIONS(LM_TUYA_DECLARE_FUNCTION)
#undef LM_TUYA_DECLARE_FUNCTION

#ifdef __cplusplus
}
#endif

#endif /* LUMORA_NATIVE_TUYA_H */
