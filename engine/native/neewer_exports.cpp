// The Neewer family's export: the facade's start of the Neewer maker. No failure crosses the
// boundary.
#include "engine/lights/neewer/neewer_maker.h"
#include "engine/native/capi/guard.h"
#include "engine/native/capi/guard_names.h"
#include "engine/native/capi/native_engine.h"
#include "lumora/native_neewer.h"

namespace {

namespace guard_name = lumora::capi::guard_name;
using lumora::capi::Guard;
using lumora::capi::NativeEngine;

}  // namespace

extern "C" {

LM_API void lm_start_neewer(void) {
  Guard::Run(guard_name::lm_start_neewer,
             [] { NativeEngine::Process().Facade().StartProvider(lumora::neewer::kMakerName); });
}

}  // extern "C"
