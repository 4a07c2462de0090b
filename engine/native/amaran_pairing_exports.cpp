// The amaran pairing family's exports: each picks or reads the amaran pairing flow in the
// facade's pairing registry (the mock flow while mock pairing is on). Scan, provision and pair
// make their first change, tell the app on the calling thread and return; the rest of the flow
// runs without them. A failure that escapes a start becomes the error with its message. No
// failure crosses the boundary.
#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>

#include "engine/lights/amaran/linux_pairing.h"
#include "engine/native/capi/c_text.h"
#include "engine/native/capi/guard.h"
#include "engine/native/capi/guard_names.h"
#include "engine/native/capi/native_engine.h"
#include "engine/native/capi/pairing_family.h"
#include "lumora/native_amaran_pairing.h"

namespace {

namespace guard_name = lumora::capi::guard_name;
using lumora::amaran::AmaranPairingCandidate;
using lumora::amaran::AmaranPairingSnapshot;
using lumora::amaran::kPairingFamily;
using lumora::amaran::LinuxPairing;
using lumora::capi::CopyOut;
using lumora::capi::Guard;
using lumora::capi::NativeEngine;
using lumora::capi::TextIn;

constexpr lumora::capi::PairingFamily<LinuxPairing> kFlow(kPairingFamily,
                                                          "the amaran pairing flow");

AmaranPairingSnapshot Current() { return kFlow.Current()->Snapshot(); }

// Picks the flow, makes its first change, tells the app, then runs the rest.
template <class Starter>
void StartFlow(Starter&& start) {
  auto flow = kFlow.Pick();
  lumora::core::Task<void> rest = start(*flow);
  NativeEngine::Process().PairingNotices().NotifyNow(kPairingFamily);
  kFlow.Run(std::move(rest));
}

void FailWith(std::exception_ptr error) {
  std::string message = "amaran pairing failed.";
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    message = e.what();
  } catch (...) {
  }
  kFlow.Current()->Fail(message);
  NativeEngine::Process().PairingNotices().NotifyNow(kPairingFamily);
}

// The candidate at `index`, none outside the list.
template <class Read, class Value>
Value AtIndex(int32_t index, Read&& read, Value outside) {
  const AmaranPairingSnapshot snapshot = Current();
  if (index < 0 || static_cast<std::size_t>(index) >= snapshot.Candidates.size()) return outside;
  return read(snapshot.Candidates[static_cast<std::size_t>(index)]);
}

}  // namespace

extern "C" {

LM_API void lm_amaran_set_pairing_callback(lm_amaran_pairing_callback callback) {
  Guard::Run(guard_name::lm_amaran_set_pairing_callback, [callback] {
    NativeEngine::Process().PairingNotices().Set(kPairingFamily, callback);
  });
}

LM_API void lm_amaran_scan(int32_t seconds) {
  Guard::Run(
      guard_name::lm_amaran_scan,
      [seconds] { StartFlow([seconds](LinuxPairing& f) { return f.StartAmaranScan(seconds); }); },
      FailWith);
}

LM_API int32_t lm_amaran_candidate_count(void) {
  return Guard::Value<int32_t>(
      guard_name::lm_amaran_candidate_count,
      [] { return static_cast<int32_t>(Current().Candidates.size()); }, 0);
}

LM_API char* lm_amaran_candidate_id(int32_t index) {
  return Guard::Value<char*>(
      guard_name::lm_amaran_candidate_id,
      [index] {
        return CopyOut(AtIndex(
            index, [](const AmaranPairingCandidate& c) { return c.DeviceId; }, std::string()));
      },
      nullptr);
}

LM_API char* lm_amaran_candidate_name(int32_t index) {
  return Guard::Value<char*>(
      guard_name::lm_amaran_candidate_name,
      [index] {
        return CopyOut(AtIndex(
            index, [](const AmaranPairingCandidate& c) { return c.Name().value_or(""); },
            std::string()));
      },
      nullptr);
}

LM_API int32_t lm_amaran_candidate_rssi(int32_t index) {
  return Guard::Value<int32_t>(
      guard_name::lm_amaran_candidate_rssi,
      [index] {
        return AtIndex(
            index, [](const AmaranPairingCandidate& c) { return static_cast<int32_t>(c.RssiDbm); },
            int32_t{0});
      },
      0);
}

LM_API void lm_amaran_provision(const char* device_id, const char* name) {
  Guard::Run(
      guard_name::lm_amaran_provision,
      [&] {
        std::string id(TextIn(device_id));
        std::string label(TextIn(name));
        StartFlow(
            [&](LinuxPairing& f) { return f.ProvisionAmaran(std::move(id), std::move(label)); });
      },
      FailWith);
}

LM_API int32_t lm_amaran_pairing_busy(void) {
  return Guard::Value<int32_t>(
      guard_name::lm_amaran_pairing_busy, [] { return Current().Busy ? 1 : 0; }, 0);
}

LM_API char* lm_amaran_pairing_error(void) {
  return Guard::Value<char*>(
      guard_name::lm_amaran_pairing_error, [] { return CopyOut(Current().Error); }, nullptr);
}

LM_API void lm_amaran_pair(void) {
  Guard::Run(
      guard_name::lm_amaran_pair,
      [] { StartFlow([](LinuxPairing& f) { return f.PairNearest(); }); }, FailWith);
}

}  // extern "C"
