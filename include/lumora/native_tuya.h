/* The Tuya family of the Lumora engine: Smart Life lights paired by their device id and local
 * key, reached over the local Tuya protocol (3.3, 3.4 and 3.5) on the network.
 *
 * lm_start_tuya starts them (also started by lm_start_discovery, last of the network lights,
 * unless real lights are suppressed): every saved light is added and connected, and the
 * lights' broadcasts are followed for one that moved. It returns at once and later calls do
 * nothing.
 *
 * Pairing: lm_tuya_pair_search, lm_tuya_pair_begin (device id and local key, each trimmed; an
 * address or ""; a name or "") and lm_tuya_pair_begin_entry (a tinytuya devices text, the index
 * of one of its entries, a name or "" for the entry's own) start a step and return at once; the
 * setting "Debug_MockPairing" picks the real or the mock flow at each of them. The other
 * functions read the flow the last search or begin picked. States: 0 idle, 1 searching, 2 found,
 * 3 connecting, 4 paired, 5 failed. The pairing callback is posted like the change callbacks of
 * native.h after every change of either flow; re-read through the getters.
 * lm_tuya_pair_entries_read keeps the entries of a devices text (replacing the last ones) and
 * answers their count. An index out of range gives "" (0 for the int functions).
 *
 * Cloud import: lm_tuya_cloud_find (access id and secret of the user's Tuya cloud project)
 * starts a fetch and returns at once; a second find supersedes the first, lm_tuya_cloud_cancel
 * drops it. Cloud states: 0 nothing, 1 fetching, 2 an outcome; lm_tuya_cloud_problem gives the
 * outcome's code (0 found, 1 unreachable, 2 wrong codes, 3 other, 4 not linked, 5 no lights,
 * 6 no access, 7 trial ended). lm_tuya_pair_begin_cloud pairs a light of the outcome. The hosts
 * come from the setting "Tuya_CloudHosts" (seven "host[:port]"). The pairing callback also
 * follows the cloud fetch. */
#ifndef LUMORA_NATIVE_TUYA_H
#define LUMORA_NATIVE_TUYA_H

#include <stdint.h>

#include "lumora/native_api.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef void (*lm_tuya_pair_callback)(void);

/* X(return type, name, (parameters), "Guard name"), like the families of native.h. */
#define LM_TUYA_FUNCTIONS(X)                                                                     \
  X(void, lm_start_tuya, (void), "StartTuya")                                                    \
  X(void, lm_tuya_pair_set_callback, (lm_tuya_pair_callback callback), "SetCallback")            \
  X(void, lm_tuya_pair_search, (void), "Search")                                                 \
  X(void, lm_tuya_pair_begin,                                                                    \
    (const char* dev_id, const char* local_key, const char* address, const char* name), "Begin") \
  X(void, lm_tuya_pair_cancel, (void), "Cancel")                                                 \
  X(int32_t, lm_tuya_pair_state, (void), "State")                                                \
  X(char*, lm_tuya_pair_message, (void), "Message")                                              \
  X(char*, lm_tuya_pair_paired_name, (void), "PairedName")                                       \
  X(int32_t, lm_tuya_pair_candidate_count, (void), "CandidateCount")                             \
  X(char*, lm_tuya_pair_candidate_dev_id, (int32_t index), "CandidateDevId")                     \
  X(char*, lm_tuya_pair_candidate_address, (int32_t index), "CandidateAddress")                  \
  X(int32_t, lm_tuya_pair_candidate_paired, (int32_t index), "CandidatePaired")                  \
  X(int32_t, lm_tuya_pair_candidate_unsupported, (int32_t index), "CandidateUnsupported")        \
  X(int32_t, lm_tuya_pair_entries_read, (const char* devices_text), "EntriesRead")               \
  X(char*, lm_tuya_pair_entry_name, (int32_t index), "EntryName")                                \
  X(char*, lm_tuya_pair_entry_dev_id, (int32_t index), "EntryDevId")                             \
  X(char*, lm_tuya_pair_entry_address, (int32_t index), "EntryAddress")                          \
  X(int32_t, lm_tuya_pair_entry_paired, (int32_t index), "EntryPaired")                          \
  X(void, lm_tuya_pair_begin_entry, (const char* devices_text, int32_t index, const char* name), \
    "BeginEntry")                                                                                \
  X(void, lm_tuya_cloud_find, (const char* access_id, const char* access_secret), "CloudFind")   \
  X(void, lm_tuya_cloud_cancel, (void), "CloudCancel")                                           \
  X(int32_t, lm_tuya_cloud_state, (void), "CloudState")                                          \
  X(int32_t, lm_tuya_cloud_problem, (void), "CloudProblem")                                      \
  X(char*, lm_tuya_cloud_message, (void), "CloudMessage")                                        \
  X(int32_t, lm_tuya_cloud_light_count, (void), "CloudLightCount")                               \
  X(char*, lm_tuya_cloud_light_name, (int32_t index), "CloudLightName")                          \
  X(char*, lm_tuya_cloud_light_dev_id, (int32_t index), "CloudLightDevId")                       \
  X(char*, lm_tuya_cloud_light_address, (int32_t index), "CloudLightAddress")                    \
  X(int32_t, lm_tuya_cloud_light_paired, (int32_t index), "CloudLightPaired")                    \
  X(void, lm_tuya_pair_begin_cloud, (int32_t index, const char* name), "BeginCloud")

#define LM_TUYA_DECLARE_FUNCTION(ret, name, params, guard) LM_API ret name params;
LM_TUYA_FUNCTIONS(LM_TUYA_DECLARE_FUNCTION)
#undef LM_TUYA_DECLARE_FUNCTION

#ifdef __cplusplus
}
#endif

#endif /* LUMORA_NATIVE_TUYA_H */
