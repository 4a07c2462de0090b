/* The Godox family of the Lumora engine: Godox lights over the engine's own Bluetooth Mesh node,
 * through the app's Bluetooth LE central (the host contract of native_ble.h); the list of Godox
 * models the app shows (an index is a position in that list; its last entry is the generic
 * "Other Godox light") and the questions about a stored Godox light.
 *
 * lm_start_godox lists the saved Godox lights once the app has registered its Bluetooth host
 * functions, and keeps one mesh link for all of them. It returns at once; later calls do nothing.
 *
 * Strings returned are new UTF-8 strings that the caller frees with lm_string_free; string
 * arguments are UTF-8, NULL read as empty. */
#ifndef LUMORA_NATIVE_GODOX_H
#define LUMORA_NATIVE_GODOX_H

#include <stdint.h>

#include "lumora/native_api.h"

#ifdef __cplusplus
extern "C" {
#endif

/* X(return type, name, (parameters), "Guard name"), like the families of native.h. */
#define LM_GODOX_FUNCTIONS(X)                                                            \
  X(void, lm_start_godox, (void), "StartGodox")                                          \
  X(int32_t, lm_godox_model_count, (void), "ModelCount")                                 \
  X(char*, lm_godox_model_name, (int32_t index), "ModelName")                            \
  X(char*, lm_godox_model_summary, (int32_t index), "ModelSummary")                      \
  X(int32_t, lm_godox_model_matches, (int32_t index, const char* query), "ModelMatches") \
  X(int32_t, lm_godox_owns_light, (const char* light_id), "OwnsLight")                   \
  X(int32_t, lm_godox_model_of, (const char* light_id), "ModelOf")

#define LM_GODOX_DECLARE_FUNCTION(ret, name, params, guard) LM_API ret name params;
LM_GODOX_FUNCTIONS(LM_GODOX_DECLARE_FUNCTION)
#undef LM_GODOX_DECLARE_FUNCTION

#ifdef __cplusplus
}
#endif

#endif /* LUMORA_NATIVE_GODOX_H */
