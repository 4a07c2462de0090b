/* The Elgato browse feed of the Lumora engine.
 *
 * An app that browses "_elg._tcp.local" with its own service browser hands each pass of results
 * to the engine: lm_elgato_use_native_browser once when its browser runs (from then on the
 * engine's own mDNS is no longer asked for Elgato lights), then per pass lm_elgato_browse_begin,
 * one lm_elgato_browse_add per resolved service and lm_elgato_browse_end. The name is the service
 * instance name, the host the resolved address as text (dotted IPv4 or IPv6; host names are
 * dropped), the port the service port (outside 1 to 65535: 9123). The first add of an address in
 * a pass wins. Strings are copied before the call returns; a null pointer reads as "".
 *
 * lm_start_elgato starts the Elgato network lights (also started by lm_start_discovery unless
 * real lights are suppressed); it returns at once and later calls do nothing. lm_start_elgato_usb
 * does the same for the Elgato lights attached over USB (started by lm_start_discovery after the
 * network lights). */
#ifndef LUMORA_NATIVE_ELGATO_H
#define LUMORA_NATIVE_ELGATO_H

#include <stdint.h>

#include "lumora/native_api.h"

#ifdef __cplusplus
extern "C" {
#endif

/* X(return type, name, (parameters), "Guard name"), like the families of native.h. */
#define LM_ELGATO_FUNCTIONS(X)                                                                   \
  X(void, lm_elgato_use_native_browser, (void), "UseNativeBrowser")                              \
  X(void, lm_elgato_browse_begin, (void), "BrowseBegin")                                         \
  X(void, lm_elgato_browse_add, (const char* name, const char* host, int32_t port), "BrowseAdd") \
  X(void, lm_elgato_browse_end, (void), "BrowseEnd")                                             \
  X(void, lm_start_elgato, (void), "StartElgato")                                                \
  X(void, lm_start_elgato_usb, (void), "StartElgatoUsb")

#define LM_ELGATO_DECLARE_FUNCTION(ret, name, params, guard) LM_API ret name params;
LM_ELGATO_FUNCTIONS(LM_ELGATO_DECLARE_FUNCTION)
#undef LM_ELGATO_DECLARE_FUNCTION

#ifdef __cplusplus
}
#endif

#endif /* LUMORA_NATIVE_ELGATO_H */
