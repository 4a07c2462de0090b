/* The Razer family of the Lumora engine: Razer Key Light Chroma lights on the local network.
 *
 * lm_start_razer starts them (also started by lm_start_discovery, after the Litra lights, unless
 * real lights are suppressed); it returns at once and later calls do nothing. They are found
 * through the app's browse of the WLED web service (lm_razer_browse_* in native_wled.h).
 *
 * Wi-Fi set-up of a new light over Bluetooth LE (the light held in set-up mode, flashing blue):
 * lm_razer_pair_scan looks for the light with the strongest signal for 12 s and asks it for the
 * Wi-Fi networks it sees; lm_razer_pair_provision sends it the chosen network's name and password,
 * then looks for the light on the local network and adds it. Both return at once; the callback
 * fires after every change. lm_razer_pair_busy is 1 while any of these runs; lm_razer_pair_error
 * says what went wrong ("" when nothing did); lm_razer_pair_found is the found light's name (""
 * while none was found); the networks are listed once each, in the order first seen, and an index
 * outside the list reads as "". The password is never stored or logged. */
#ifndef LUMORA_NATIVE_RAZER_H
#define LUMORA_NATIVE_RAZER_H

#include <stdint.h>

#include "lumora/native_api.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef void (*lm_razer_pair_callback)(void);

/* X(return type, name, (parameters), "Guard name"), like the families of native.h. */
#define LM_RAZER_FUNCTIONS(X) X(void, lm_start_razer, (void), "StartRazer")

#define LM_RAZER_PAIR_FUNCTIONS(X)                                                      \
  X(void, lm_razer_pair_set_callback, (lm_razer_pair_callback callback), "SetCallback") \
  X(void, lm_razer_pair_scan, (void), "Scan")                                           \
  X(int32_t, lm_razer_pair_busy, (void), "Busy")                                        \
  X(char*, lm_razer_pair_error, (void), "Error")                                        \
  X(char*, lm_razer_pair_found, (void), "Found")                                        \
  X(int32_t, lm_razer_pair_network_count, (void), "NetworkCount")                       \
  X(char*, lm_razer_pair_network_get, (int32_t index), "NetworkGet")                    \
  X(void, lm_razer_pair_provision, (const char* network, const char* password), "Provision")

#define LM_RAZER_DECLARE_FUNCTION(ret, name, params, guard) LM_API ret name params;
LM_RAZER_FUNCTIONS(LM_RAZER_DECLARE_FUNCTION)
LM_RAZER_PAIR_FUNCTIONS(LM_RAZER_DECLARE_FUNCTION)
#undef LM_RAZER_DECLARE_FUNCTION

#ifdef __cplusplus
}
#endif

#endif /* LUMORA_NATIVE_RAZER_H */
