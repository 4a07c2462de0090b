/* Hue bridges in the Lumora engine: the browse feed, the start and the pairing page.
 *
 * Browse feed: an app that browses "_hue._tcp.local" with its own service browser calls
 * lm_hue_use_native_browser once when its browser runs (from then on the engine's own mDNS is no
 * longer asked for Hue bridges), then per pass lm_hue_browse_begin, one lm_hue_browse_add per
 * resolved service (its instance name, the resolved address as text, dotted IPv4 or IPv6, host
 * names dropped, and the service port, outside 1 to 65535: 443), the TXT strings of each added
 * address (lm_hue_browse_txt, after its add; "bridgeid=..." names the bridge) and
 * lm_hue_browse_end. The first add of an address in a pass wins, and TXT for an address not added
 * in this pass is dropped. Saved bridges that moved are followed to the address the feed reports.
 *
 * lm_start_hue starts the Hue lights of the saved bridges (also started by lm_start_discovery
 * unless real lights are suppressed); it returns at once and later calls do nothing.
 *
 * Pairing: lm_hue_pair_search and lm_hue_pair_begin (the bridge's address) start a step and
 * return at once; the setting "Debug_MockPairing" picks the real or the mock flow at each of
 * them. The other functions read the flow the last search or begin picked. States: 0 idle,
 * 1 searching, 2 found, 3 connecting, 4 waiting for the bridge's button, 5 paired, 6 failed. The
 * pairing callback is posted like the change callbacks of native.h after every change of either
 * flow; re-read through the getters. A candidate index out of range gives "" (0 for
 * lm_hue_pair_candidate_paired). The setting "Hue_CloudDiscoveryUrl" names the cloud discovery
 * asked when the search finds nothing on the network; empty asks none. */
#ifndef LUMORA_NATIVE_HUE_H
#define LUMORA_NATIVE_HUE_H

#include <stdint.h>

#include "lumora/native_api.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef void (*lm_hue_pair_callback)(void);

/* X(return type, name, (parameters), "Guard name"), like the families of native.h. */
#define LM_HUE_FUNCTIONS(X)                                                                   \
  X(void, lm_hue_use_native_browser, (void), "UseNativeBrowser")                              \
  X(void, lm_hue_browse_begin, (void), "BrowseBegin")                                         \
  X(void, lm_hue_browse_add, (const char* name, const char* host, int32_t port), "BrowseAdd") \
  X(void, lm_hue_browse_txt, (const char* host, const char* txt), "BrowseTxt")                \
  X(void, lm_hue_browse_end, (void), "BrowseEnd")                                             \
  X(void, lm_start_hue, (void), "StartHue")                                                   \
  X(void, lm_hue_pair_set_callback, (lm_hue_pair_callback callback), "SetCallback")           \
  X(void, lm_hue_pair_search, (void), "Search")                                               \
  X(void, lm_hue_pair_begin, (const char* address), "Begin")                                  \
  X(void, lm_hue_pair_cancel, (void), "Cancel")                                               \
  X(int32_t, lm_hue_pair_state, (void), "State")                                              \
  X(char*, lm_hue_pair_message, (void), "Message")                                            \
  X(char*, lm_hue_pair_paired_name, (void), "PairedName")                                     \
  X(int32_t, lm_hue_pair_candidate_count, (void), "CandidateCount")                           \
  X(char*, lm_hue_pair_candidate_name, (int32_t index), "CandidateName")                      \
  X(char*, lm_hue_pair_candidate_address, (int32_t index), "CandidateAddress")                \
  X(int32_t, lm_hue_pair_candidate_paired, (int32_t index), "CandidatePaired")

#define LM_HUE_DECLARE_FUNCTION(ret, name, params, guard) LM_API ret name params;
LM_HUE_FUNCTIONS(LM_HUE_DECLARE_FUNCTION)
#undef LM_HUE_DECLARE_FUNCTION

#ifdef __cplusplus
}
#endif

#endif /* LUMORA_NATIVE_HUE_H */
