/* The Godox family of the Lumora engine: Godox lights over the engine's own Bluetooth Mesh node,
 * through the app's Bluetooth LE central (the host contract of native_ble.h); the list of Godox
 * models the app shows (an index is a position in that list; its last entry is the generic
 * "Other Godox light") and the questions about a stored Godox light.
 *
 * lm_start_godox lists the saved Godox lights once the app has registered its Bluetooth host
 * functions, and keeps one mesh link for all of them. It returns at once; later calls do nothing.
 *
 * Pairing: lm_godox_scan and lm_godox_provision start a flow and return; the candidates, the busy
 * flag and the error text are read back after the pairing callback. The first callback of a flow
 * runs on the calling thread before the function returns, later ones on the engine's callback
 * thread. With the setting "Debug_MockPairing" on, a canned candidate and a mock light stand in.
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

typedef void (*lm_godox_pairing_callback)(void);

/* X(return type, name, (parameters), "Guard name"), like the families of native.h. */
#define LM_GODOX_FUNCTIONS(X)                                                            \
  X(void, lm_start_godox, (void), "StartGodox")                                          \
  X(void, lm_godox_set_pairing_callback, (lm_godox_pairing_callback callback),           \
    "SetPairingCallback")                                                                \
  X(void, lm_godox_scan, (int32_t seconds), "Scan")                                      \
  X(int32_t, lm_godox_candidate_count, (void), "CandidateCount")                         \
  X(char*, lm_godox_candidate_id, (int32_t index), "CandidateId")                        \
  X(char*, lm_godox_candidate_name, (int32_t index), "CandidateName")                    \
  X(int32_t, lm_godox_candidate_rssi, (int32_t index), "CandidateRssi")                  \
  X(int32_t, lm_godox_candidate_model, (int32_t index), "CandidateModel")                \
  X(void, lm_godox_provision, (const char* device_id, const char* name, int32_t model),  \
    "Provision")                                                                         \
  X(void, lm_godox_change_model, (const char* light_id, int32_t model), "ChangeModel")   \
  X(int32_t, lm_godox_pairing_busy, (void), "PairingBusy")                               \
  X(char*, lm_godox_pairing_error, (void), "PairingError")                               \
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
