// The Razer family's exports: the facade's start of the Razer maker, and the Wi-Fi set-up over
// Bluetooth LE, each picking or reading the set-up flow in the facade's pairing registry (the
// mock flow while mock pairing is on). Scan and provision return at once; a failure that escapes
// their start becomes the error with its message. No failure crosses the boundary.
#include <memory>
#include <string>

#include "engine/core/log/exception_text.h"
#include "engine/lights/razer/razer_maker.h"
#include "engine/lights/razer/razer_pairing.h"
#include "engine/native/capi/c_text.h"
#include "engine/native/capi/guard.h"
#include "engine/native/capi/guard_names.h"
#include "engine/native/capi/native_engine.h"
#include "engine/native/capi/pairing_family.h"
#include "lumora/native_razer.h"

namespace {

namespace guard_name = lumora::capi::guard_name;
using lumora::capi::CopyOut;
using lumora::capi::Guard;
using lumora::capi::NativeEngine;
using lumora::capi::TextIn;
using lumora::razer::kPairingFamily;
using lumora::razer::RazerPairing;
using lumora::razer::RazerPairingSnapshot;

constexpr lumora::capi::PairingFamily<RazerPairing> kFlow(kPairingFamily, "the Razer set-up flow");

RazerPairingSnapshot Current() { return kFlow.Current()->Snapshot(); }

void FailWith(std::exception_ptr error) {
  kFlow.Current()->Fail(lumora::core::ExceptionMessage(error, "Razer set-up failed."));
}

}  // namespace

extern "C" {

LM_API void lm_start_razer(void) {
  Guard::Run(guard_name::lm_start_razer,
             [] { NativeEngine::Process().Facade().StartProvider(lumora::razer::kMakerName); });
}

LM_API void lm_razer_pair_set_callback(lm_razer_pair_callback callback) {
  Guard::Run(guard_name::lm_razer_pair_set_callback, [callback] {
    NativeEngine::Process().PairingNotices().Set(kPairingFamily, callback);
  });
}

LM_API void lm_razer_pair_scan(void) {
  Guard::Run(
      guard_name::lm_razer_pair_scan,
      [] {
        auto flow = kFlow.Pick();
        kFlow.Run(flow->Scan());
      },
      FailWith);
}

LM_API void lm_razer_pair_provision(const char* network, const char* password) {
  Guard::Run(
      guard_name::lm_razer_pair_provision,
      [&] {
        std::string secret(TextIn(password));
        auto flow = kFlow.Pick();
        kFlow.Run(flow->Provision(std::string(TextIn(network)), std::move(secret)));
      },
      FailWith);
}

LM_API int32_t lm_razer_pair_busy(void) {
  return Guard::Value<int32_t>(
      guard_name::lm_razer_pair_busy, [] { return Current().Busy ? 1 : 0; }, 0);
}

LM_API char* lm_razer_pair_error(void) {
  return Guard::Value<char*>(
      guard_name::lm_razer_pair_error, [] { return CopyOut(Current().Error); }, nullptr);
}

LM_API char* lm_razer_pair_found(void) {
  return Guard::Value<char*>(
      guard_name::lm_razer_pair_found, [] { return CopyOut(Current().FoundName); }, nullptr);
}

LM_API int32_t lm_razer_pair_network_count(void) {
  return Guard::Value<int32_t>(
      guard_name::lm_razer_pair_network_count,
      [] { return static_cast<int32_t>(Current().Networks.size()); }, 0);
}

LM_API char* lm_razer_pair_network_get(int32_t index) {
  return Guard::Value<char*>(
      guard_name::lm_razer_pair_network_get,
      [index] {
        const RazerPairingSnapshot snapshot = Current();
        if (index < 0 || static_cast<std::size_t>(index) >= snapshot.Networks.size()) {
          return CopyOut("");
        }
        return CopyOut(snapshot.Networks[static_cast<std::size_t>(index)]);
      },
      nullptr);
}

}  // extern "C"
