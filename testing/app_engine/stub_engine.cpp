// Every export of the list as a weak definition that records the call and answers what was
// scripted; the few with behaviour of their own (string release, log write) are defined strongly
// in stub_engine_specials.cpp, the telemetry families, which keep their arguments, in
// stub_engine_telemetry.cpp.
#include "lumora/native.h"
#include "testing/app_engine/stub_engine_state.h"

#pragma clang diagnostic ignored "-Wunused-parameter"

extern "C" {

#define LM_STUB_DEFINE(ret, name, params, guard) \
  __attribute__((weak)) ret name params {        \
    lumora::stub::Record(#name, {});             \
    return lumora::stub::Answer<ret>(#name);     \
  }
LM_FUNCTIONS(LM_STUB_DEFINE)
#undef LM_STUB_DEFINE

}  // extern "C"
