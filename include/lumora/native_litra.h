/* The Litra family of the Lumora engine: Logitech Litra lights on USB (and the Beam LX over
 * Bluetooth), each Beam LX with its backlight as a second light.
 *
 * lm_start_litra starts them (also started by lm_start_discovery, after the Elgato lights,
 * unless real lights are suppressed); it returns at once and later calls do nothing. While mock
 * pairing is on (lm_mock_pairing_set) a fake Beam LX is among them. */
#ifndef LUMORA_NATIVE_LITRA_H
#define LUMORA_NATIVE_LITRA_H

#include <stdint.h>

#include "lumora/native_api.h"

#ifdef __cplusplus
extern "C" {
#endif

/* X(return type, name, (parameters), "Guard name"), like the families of native.h. */
#define LM_LITRA_FUNCTIONS(X) X(void, lm_start_litra, (void), "StartLitra")

#define LM_LITRA_DECLARE_FUNCTION(ret, name, params, guard) LM_API ret name params;
LM_LITRA_FUNCTIONS(LM_LITRA_DECLARE_FUNCTION)
#undef LM_LITRA_DECLARE_FUNCTION

#ifdef __cplusplus
}
#endif

#endif /* LUMORA_NATIVE_LITRA_H */
