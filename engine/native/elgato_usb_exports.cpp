// The Elgato USB export: the facade's start of the Elgato USB maker. No failure crosses the
// boundary.
#include "engine/lights/elgato/usb/elgato_usb_maker.h"
#include "engine/native/capi/guard.h"
#include "engine/native/capi/guard_names.h"
#include "engine/native/capi/native_engine.h"
#include "lumora/native_elgato.h"

namespace {

namespace guard_name = lumora::capi::guard_name;
using lumora::capi::Guard;
using lumora::capi::NativeEngine;

}  // namespace

extern "C" {

LM_API void lm_start_elgato_usb(void) {
  Guard::Run(guard_name::lm_start_elgato_usb,
             [] { NativeEngine::Process().Facade().StartProvider(lumora::elgato::kUsbMakerName); });
}

}  // extern "C"
