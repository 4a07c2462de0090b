/* The amaran pairing family of the Lumora engine: pairing new amaran lights over Bluetooth Mesh
 * provisioning, for the app's amaran pairing page.
 *
 * lm_amaran_scan looks for lights waiting to be paired for the given seconds (1 s while real
 * lights are suppressed); the candidates are listed with confirmed amaran lights first, then by
 * signal strength, strongest first. lm_amaran_provision pairs the listed light with that device id
 * (a device id the scan did not list is still tried), naming it with a name that is not blank;
 * lm_amaran_pair scans for 8 s and pairs the first candidate. All three return at once: the
 * callback is called once before they return, on the calling thread, and after every later
 * change from an engine thread. lm_amaran_pairing_busy is 1 while any flow runs;
 * lm_amaran_pairing_error says what went wrong ("" when nothing did); a failed pairing keeps the
 * candidates. An index outside the list reads as "" or 0. With mock pairing on
 * (lm_mock_pairing_set) canned candidates come after a short pause and pairing adds a mock
 * light. */
#ifndef LUMORA_NATIVE_AMARAN_PAIRING_H
#define LUMORA_NATIVE_AMARAN_PAIRING_H

#include <stdint.h>

#include "lumora/native_api.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef void (*lm_amaran_pairing_callback)(void);

/* X(return type, name, (parameters), "Guard name"), like the families of native.h. */
#define LM_AMARAN_PAIRING_FUNCTIONS(X)                                                 \
  X(void, lm_amaran_set_pairing_callback, (lm_amaran_pairing_callback callback),       \
    "SetPairingCallback")                                                              \
  X(void, lm_amaran_scan, (int32_t seconds), "Scan")                                   \
  X(int32_t, lm_amaran_candidate_count, (void), "CandidateCount")                      \
  X(char*, lm_amaran_candidate_id, (int32_t index), "CandidateId")                     \
  X(char*, lm_amaran_candidate_name, (int32_t index), "CandidateName")                 \
  X(int32_t, lm_amaran_candidate_rssi, (int32_t index), "CandidateRssi")               \
  X(void, lm_amaran_provision, (const char* device_id, const char* name), "Provision") \
  X(int32_t, lm_amaran_pairing_busy, (void), "PairingBusy")                            \
  X(char*, lm_amaran_pairing_error, (void), "PairingError")                            \
  X(void, lm_amaran_pair, (void), "AmaranPair")

#define LM_AMARAN_PAIRING_DECLARE_FUNCTION(ret, name, params, guard) LM_API ret name params;
LM_AMARAN_PAIRING_FUNCTIONS(LM_AMARAN_PAIRING_DECLARE_FUNCTION)
#undef LM_AMARAN_PAIRING_DECLARE_FUNCTION

#ifdef __cplusplus
}
#endif

#endif /* LUMORA_NATIVE_AMARAN_PAIRING_H */
