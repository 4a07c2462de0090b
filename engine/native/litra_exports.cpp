// The Litra family's export: the facade's start of the Litra maker. No failure crosses the
// boundary.
#include "engine/lights/litra/litra_maker.h"
#include "engine/native/capi/guard.h"
#include "engine/native/capi/guard_names.h"
#include "engine/native/capi/native_engine.h"
#include "lumora/native_litra.h"

namespace {

namespace guard_name = lumora::capi::guard_name;
using lumora::capi::Guard;
using lumora::capi::NativeEngine;

}  // namespace

extern "C" {

LM_API void lm_start_litra(void) {
  Guard::Run(guard_name::lm_start_litra,
             [] { NativeEngine::Process().Facade().StartProvider(lumora::litra::kMakerName); });
}

}  // extern "C"
