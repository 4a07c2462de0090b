/* The subnet scan of the add-light window: the user types an IPv4 subnet ("192.168.7.0/24", a
 * prefix of 16 to 32, or one address) that the makers' own discoveries do not reach; the engine
 * sweeps it for the lights of every started maker that a sweep finds (Elgato, WLED), adds what it
 * finds and saves the subnet, and every later run sweeps the saved subnets again when those
 * makers start. Scans run one at a time, in turn; lm_subnet_scan returns at once.
 *
 * lm_subnet_busy answers 1 while a scan runs; lm_subnet_error the last scan's problem ("" when it
 * found lights), for example "No lights found on that subnet. Check the address and that this
 * device can reach it. Saved for future scans.", or, when the scan was cut short before every
 * address was probed, how far it got. The callback (no arguments; null switches it off) is
 * posted, like the change callback of native.h, after every change of the busy flag, the error or
 * the saved list. With mock pairing on, a scan adds the two mock subnet lights and saves nothing.
 * Strings passed in are copied before the call returns; a null pointer reads as "". Strings
 * returned are released with lm_string_free. */
#ifndef LUMORA_NATIVE_SUBNET_H
#define LUMORA_NATIVE_SUBNET_H

#include <stdint.h>

#include "lumora/native_api.h"

#ifdef __cplusplus
extern "C" {
#endif

/* X(return type, name, (parameters), "Guard name"), like the families of native.h. */
#define LM_SUBNET_FUNCTIONS(X)                                             \
  X(void, lm_subnet_set_callback, (void (*callback)(void)), "SetCallback") \
  X(void, lm_subnet_scan, (const char* subnet), "Scan")                    \
  X(int32_t, lm_subnet_busy, (void), "Busy")                               \
  X(char*, lm_subnet_error, (void), "Error")                               \
  X(int32_t, lm_subnet_count, (void), "Count")                             \
  X(char*, lm_subnet_get, (int32_t index), "Get")                          \
  X(void, lm_subnet_remove, (const char* subnet), "Remove")

#define LM_SUBNET_DECLARE_FUNCTION(ret, name, params, guard) LM_API ret name params;
LM_SUBNET_FUNCTIONS(LM_SUBNET_DECLARE_FUNCTION)
#undef LM_SUBNET_DECLARE_FUNCTION

#ifdef __cplusplus
}
#endif

#endif /* LUMORA_NATIVE_SUBNET_H */
