// The Guard name of every export, taken from the one list of include/lumora:
// guard_name::lm_light_count is "LightCount". Empty for the three read-only exports that run
// without Guard.
#pragma once

#include "lumora/native.h"

namespace lumora::capi::guard_name {

#define LM_GUARD_NAME_OF(ret, name, params, guard) inline constexpr char name[] = guard;
LM_FUNCTIONS(LM_GUARD_NAME_OF)
#undef LM_GUARD_NAME_OF

}  // namespace lumora::capi::guard_name
