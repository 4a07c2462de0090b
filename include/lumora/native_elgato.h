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
 * network lights).
 *
 * Wi-Fi set-up of a new Elgato network light: with this computer joined to the light's own Wi-Fi
 * network, lm_elgato_setup_search looks for it, lm_elgato_setup_provision sends it the home
 * network's name and passphrase (an empty passphrase is an open network), waits for it to join
 * and adds it; lm_elgato_setup_cancel goes back to idle. All return at once; the callback fires
 * after every change, and lm_elgato_setup_state reads 0 idle, 1 searching, 2 found (the message
 * is the product name, lm_elgato_setup_ssid the light's own network), 3 sending, 4 waiting for
 * the light to join, 5 added (the message is its name), 6 failed (the message says why). */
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

typedef void (*lm_elgato_setup_callback)(void);

#define LM_ELGATO_SETUP_FUNCTIONS(X)                                                          \
  X(void, lm_elgato_setup_set_callback, (lm_elgato_setup_callback callback), "SetCallback")   \
  X(void, lm_elgato_setup_search, (void), "Search")                                           \
  X(void, lm_elgato_setup_provision, (const char* ssid, const char* passphrase), "Provision") \
  X(void, lm_elgato_setup_cancel, (void), "Cancel")                                           \
  X(int32_t, lm_elgato_setup_state, (void), "State")                                          \
  X(char*, lm_elgato_setup_message, (void), "Message")                                        \
  X(char*, lm_elgato_setup_ssid, (void), "SetupSsid")

#define LM_ELGATO_DECLARE_FUNCTION(ret, name, params, guard) LM_API ret name params;
LM_ELGATO_FUNCTIONS(LM_ELGATO_DECLARE_FUNCTION)
LM_ELGATO_SETUP_FUNCTIONS(LM_ELGATO_DECLARE_FUNCTION)
#undef LM_ELGATO_DECLARE_FUNCTION

#ifdef __cplusplus
}
#endif

#endif /* LUMORA_NATIVE_ELGATO_H */
