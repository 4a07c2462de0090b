/* WLED devices, and the app's browse feed of the shared "_wled._tcp.local" service.
 *
 * Razer Key Light Chroma lights and WLED devices advertise the same service, so an app that
 * browses it with its own service browser hands each pass to the engine through the Razer feed:
 * lm_razer_use_native_browser once when its browser runs (from then on the engine's own mDNS is
 * no longer asked for WLED devices), then per pass lm_razer_browse_begin, one
 * lm_razer_browse_add per resolved service, the TXT strings of each added host with
 * lm_razer_browse_txt (after its add), and lm_razer_browse_end. The engine sorts each service: one
 * on port 10003 or with a TXT string holding "VID_1532" is a Razer light, any other a WLED device.
 * The host is the resolved address as text (dotted IPv4 or IPv6; host names are dropped), the
 * port the service port (outside 1 to 65535: none known, and a WLED device is reached on 80). The
 * first add of an address in a pass wins. Strings are copied before the call returns; a null
 * pointer reads as "".
 *
 * lm_start_wled starts the WLED lights (also started by lm_start_discovery unless real lights are
 * suppressed); it returns at once and later calls do nothing. The first start also sweeps the
 * saved subnets (native_subnet.h) for WLED devices. */
#ifndef LUMORA_NATIVE_WLED_H
#define LUMORA_NATIVE_WLED_H

#include <stdint.h>

#include "lumora/native_api.h"

#ifdef __cplusplus
extern "C" {
#endif

/* X(return type, name, (parameters), "Guard name"), like the families of native.h. */
#define LM_RAZER_FEED_FUNCTIONS(X)                                                              \
  X(void, lm_razer_use_native_browser, (void), "UseNativeBrowser")                              \
  X(void, lm_razer_browse_begin, (void), "BrowseBegin")                                         \
  X(void, lm_razer_browse_add, (const char* name, const char* host, int32_t port), "BrowseAdd") \
  X(void, lm_razer_browse_txt, (const char* host, const char* txt), "BrowseTxt")                \
  X(void, lm_razer_browse_end, (void), "BrowseEnd")

#define LM_WLED_FUNCTIONS(X) \
  LM_RAZER_FEED_FUNCTIONS(X) \
  X(void, lm_start_wled, (void), "StartWled")

#define LM_WLED_DECLARE_FUNCTION(ret, name, params, guard) LM_API ret name params;
LM_WLED_FUNCTIONS(LM_WLED_DECLARE_FUNCTION)
#undef LM_WLED_DECLARE_FUNCTION

#ifdef __cplusplus
}
#endif

#endif /* LUMORA_NATIVE_WLED_H */
