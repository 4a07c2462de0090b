// The Elgato Wi-Fi set-up exports: each picks or reads the set-up flow in the facade's pairing
// registry (the mock flow while mock pairing is on). Search, provision and cancel return at once;
// a failure that escapes them becomes the failed state with its message. No failure crosses the
// boundary.
#include <memory>
#include <string>

#include "engine/core/log/exception_text.h"
#include "engine/lights/elgato/linux_elgato_setup.h"
#include "engine/native/capi/c_text.h"
#include "engine/native/capi/guard.h"
#include "engine/native/capi/guard_names.h"
#include "engine/native/capi/native_engine.h"
#include "engine/native/capi/pairing_family.h"
#include "lumora/native_elgato.h"

namespace {

namespace guard_name = lumora::capi::guard_name;
using lumora::capi::CopyOut;
using lumora::capi::Guard;
using lumora::capi::NativeEngine;
using lumora::capi::TextIn;
using lumora::elgato::ElgatoSetupSnapshot;
using lumora::elgato::kSetupFamily;
using lumora::elgato::LinuxElgatoSetup;

constexpr lumora::capi::PairingFamily<LinuxElgatoSetup> kFlow(kSetupFamily,
                                                              "the Elgato set-up flow");

ElgatoSetupSnapshot Current() { return kFlow.Current()->Snapshot(); }

// The failed state, with the failure's message, on the flow that is current.
void FailWith(std::exception_ptr error) {
  kFlow.Current()->Fail(lumora::core::ExceptionMessage(error, "Elgato set-up failed."));
}

}  // namespace

extern "C" {

LM_API void lm_elgato_setup_set_callback(lm_elgato_setup_callback callback) {
  Guard::Run(guard_name::lm_elgato_setup_set_callback,
             [callback] { NativeEngine::Process().PairingNotices().Set(kSetupFamily, callback); });
}

LM_API void lm_elgato_setup_search(void) {
  Guard::Run(
      guard_name::lm_elgato_setup_search,
      [] {
        auto flow = kFlow.Pick();
        kFlow.Run(flow->Search());
      },
      FailWith);
}

LM_API void lm_elgato_setup_provision(const char* ssid, const char* passphrase) {
  Guard::Run(
      guard_name::lm_elgato_setup_provision,
      [&] {
        auto flow = kFlow.Pick();
        kFlow.Run(flow->Provision(std::string(TextIn(ssid)), std::string(TextIn(passphrase))));
      },
      FailWith);
}

LM_API void lm_elgato_setup_cancel(void) {
  Guard::Run(
      guard_name::lm_elgato_setup_cancel, [] { kFlow.Current()->Cancel(); }, FailWith);
}

LM_API int32_t lm_elgato_setup_state(void) {
  return Guard::Value<int32_t>(
      guard_name::lm_elgato_setup_state, [] { return static_cast<int32_t>(Current().State); }, 0);
}

LM_API char* lm_elgato_setup_message(void) {
  return Guard::Value<char*>(
      guard_name::lm_elgato_setup_message, [] { return CopyOut(Current().Message); }, nullptr);
}

LM_API char* lm_elgato_setup_ssid(void) {
  return Guard::Value<char*>(
      guard_name::lm_elgato_setup_ssid, [] { return CopyOut(Current().SetupSsid); }, nullptr);
}

}  // extern "C"
