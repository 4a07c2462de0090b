/* Home Assistant in the Lumora engine: the browse feed, the start and the pairing page.
 *
 * Browse feed: an app that browses "_home-assistant._tcp.local" with its own service browser
 * calls lm_ha_use_native_browser once when its browser runs (from then on the engine's own mDNS
 * is no longer asked for Home Assistant), then per pass lm_ha_browse_begin, one lm_ha_browse_add
 * per resolved service, the TXT strings of each added address (lm_ha_browse_txt, after its add)
 * and lm_ha_browse_end. The host is the resolved address as text (dotted IPv4 or IPv6; host names
 * are dropped), the port the service port (outside 1 to 65535: 8123); the first add of an address
 * in a pass wins, and TXT for an address not added in this pass is dropped.
 *
 * lm_start_ha starts the Home Assistant lights (also started by lm_start_discovery unless real
 * lights are suppressed); it returns at once and later calls do nothing.
 *
 * Pairing: lm_ha_pair_search and lm_ha_pair_begin (address, long-lived access token) start a
 * step and return at once; the setting "Debug_MockPairing" picks the real or the mock flow at
 * each of them. The other functions read the flow the last search or begin picked. States: 0 idle,
 * 1 searching, 2 found, 3 connecting, 4 paired, 5 failed. The pairing callback is posted like the
 * change callbacks of native.h after every change of either flow; re-read through the getters.
 * A candidate index out of range gives "" (0 for lm_ha_pair_candidate_paired). lm_ha_token_page
 * answers the address of the server's token page, "" when the address is unusable. */
#ifndef LUMORA_NATIVE_HA_H
#define LUMORA_NATIVE_HA_H

#include <stdint.h>

#include "lumora/native_api.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef void (*lm_ha_pair_callback)(void);

/* X(return type, name, (parameters), "Guard name"), like the families of native.h. */
#define LM_HA_FUNCTIONS(X)                                                        \
  X(void, lm_ha_use_native_browser, (void), "UseNativeBrowser")                   \
  X(void, lm_ha_browse_begin, (void), "BrowseBegin")                              \
  X(void, lm_ha_browse_add, (const char* host, int32_t port), "BrowseAdd")        \
  X(void, lm_ha_browse_txt, (const char* host, const char* txt), "BrowseTxt")     \
  X(void, lm_ha_browse_end, (void), "BrowseEnd")                                  \
  X(void, lm_start_ha, (void), "StartHa")                                         \
  X(void, lm_ha_pair_set_callback, (lm_ha_pair_callback callback), "SetCallback") \
  X(void, lm_ha_pair_search, (void), "Search")                                    \
  X(void, lm_ha_pair_begin, (const char* address, const char* token), "Begin")    \
  X(void, lm_ha_pair_cancel, (void), "Cancel")                                    \
  X(int32_t, lm_ha_pair_state, (void), "State")                                   \
  X(char*, lm_ha_pair_message, (void), "Message")                                 \
  X(char*, lm_ha_pair_paired_name, (void), "PairedName")                          \
  X(int32_t, lm_ha_pair_candidate_count, (void), "CandidateCount")                \
  X(char*, lm_ha_pair_candidate_name, (int32_t index), "CandidateName")           \
  X(char*, lm_ha_pair_candidate_url, (int32_t index), "CandidateUrl")             \
  X(int32_t, lm_ha_pair_candidate_paired, (int32_t index), "CandidatePaired")     \
  X(char*, lm_ha_token_page, (const char* address), "TokenPage")

#define LM_HA_DECLARE_FUNCTION(ret, name, params, guard) LM_API ret name params;
LM_HA_FUNCTIONS(LM_HA_DECLARE_FUNCTION)
#undef LM_HA_DECLARE_FUNCTION

#ifdef __cplusplus
}
#endif

#endif /* LUMORA_NATIVE_HA_H */
