/* The agent tool service: a WebSocket server on 127.0.0.1 (the first free port of 28120 to
 * 28130) through which the agent bridge lumora-mcp and other local clients of the same user list
 * and call the nine light tools and follow the lights. lm_start_mcp starts it once and returns at
 * once; later calls do nothing. Tool calls are refused, and subscribers see no lights, until the
 * setting "Onboarding_Finished" is true; writing that setting with lm_setting_set_bool tells the
 * subscribers at once. */
#ifndef LUMORA_NATIVE_AGENT_H
#define LUMORA_NATIVE_AGENT_H

#include <stdint.h>

#include "lumora/native_api.h"

#ifdef __cplusplus
extern "C" {
#endif

/* X(return type, name, (parameters), "Guard name"), like the families of native.h. */
#define LM_AGENT_FUNCTIONS(X) X(void, lm_start_mcp, (void), "StartMcp")

#define LM_AGENT_DECLARE_FUNCTION(ret, name, params, guard) LM_API ret name params;
LM_AGENT_FUNCTIONS(LM_AGENT_DECLARE_FUNCTION)
#undef LM_AGENT_DECLARE_FUNCTION

#ifdef __cplusplus
}
#endif

#endif /* LUMORA_NATIVE_AGENT_H */
