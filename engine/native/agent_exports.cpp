// The agent family's export: starts the facade's agent socket. No failure crosses the boundary.
#include "engine/native/capi/guard.h"
#include "engine/native/capi/guard_names.h"
#include "engine/native/capi/native_engine.h"
#include "lumora/native_agent.h"

namespace guard_name = lumora::capi::guard_name;
using lumora::capi::Guard;
using lumora::capi::NativeEngine;

extern "C" {

LM_API void lm_start_mcp(void) {
  Guard::Run(guard_name::lm_start_mcp, [] { NativeEngine::Process().Facade().StartMcp(); });
}

}  // extern "C"
