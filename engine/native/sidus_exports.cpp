// The amaran vendor-cloud family's exports over the vendor-cloud host the amaran maker
// registered. The starting functions return at once; the host runs the action in the facade's
// background scope. No failure crosses the boundary.
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>

#include "engine/core/log/exception_text.h"
#include "engine/lights/amaran/sidus_host.h"
#include "engine/native/capi/c_text.h"
#include "engine/native/capi/guard.h"
#include "engine/native/capi/guard_names.h"
#include "engine/native/capi/native_engine.h"
#include "lumora/native_sidus.h"

namespace {

namespace guard_name = lumora::capi::guard_name;
using lumora::amaran::SidusExports;
using lumora::amaran::SidusHost;
using lumora::capi::CopyOut;
using lumora::capi::Guard;
using lumora::capi::NativeEngine;
using lumora::capi::TextIn;

// Turns C calls into actions on the registered SidusHost. Starting calls look up the host, choose
// its mock or real variant and hand the resulting task to the pairing registry; an exception on
// that path goes to FailHost, which stores its text on the host. The reading exports then fetch
// state from the same host, with 0 or null as the fallback.
lumora::facade::EngineFacade& Facade() { return NativeEngine::Process().Facade(); }

// Throws instead of returning null, so callers can dereference the result without a check.
std::shared_ptr<SidusHost> Host() {
  // Never picked: the host chooses the mock account itself.
  auto host = Facade().Pairing().CurrentAs<SidusHost>(SidusHost::kFamily);
  if (!host) throw std::logic_error("The amaran vendor-cloud host is not registered.");
  return host;
}

void Run(lumora::core::Task<void> action) {
  Facade().Pairing().Run(SidusHost::kFamily, std::move(action));
}

// The failure of a starting function becomes the last error.
void FailHost(const std::exception_ptr& error) {
  std::string message;
  try {
    // An exception_ptr does not expose its exception, so it is rethrown here to let the handlers
    // sort it by type.
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    message = e.what();
  } catch (...) {
    // Something thrown that is not a std::exception has no what(), so its text comes from the
    // pointer instead.
    message = lumora::core::ExceptionText(error);
  }
  Host()->Fail(std::move(message));
}

}  // namespace

extern "C" {

// Registers under the family key without calling Host(), so it does not need a registered host.
LM_API void lm_sidus_set_status_callback(lm_sidus_status_callback callback) {
  Guard::Run(guard_name::lm_sidus_set_status_callback, [callback] {
    NativeEngine::Process().PairingNotices().Set(SidusHost::kFamily, callback);
  });
}

LM_API void lm_sidus_sign_in(const char* email, const char* password, int32_t region) {
  Guard::Run(
      guard_name::lm_sidus_sign_in,
      [email, password, region] {
        auto host = Host();
        const auto token = Facade().Background().Token();
        // The mock branch ignores the email, password and region and returns before any of them is
        // converted.
        if (host->UsesMock()) {
          Run(host->MockSignInAsync(token));
          return;
        }
        // The task can run on after this export returns, so it gets std::string copies and not the
        // caller's pointers.
        Run(host->SignInAsync(std::string(TextIn(email)), std::string(TextIn(password)),
                              SidusExports::RegionFrom(region), token));
      },
      &FailHost);
}

LM_API void lm_sidus_refresh(void) {
  Guard::Run(
      guard_name::lm_sidus_refresh,
      [] {
        auto host = Host();
        const auto token = Facade().Background().Token();
        Run(host->UsesMock() ? host->MockRefreshAsync(token) : host->RefreshAsync(token));
      },
      &FailHost);
}

LM_API void lm_sidus_sign_out(void) {
  Guard::Run(
      guard_name::lm_sidus_sign_out,
      [] {
        auto host = Host();
        // The mock sign-out is a plain call that finishes here; the real one is a task and needs
        // the background token.
        if (host->UsesMock()) {
          host->MockSignOut();
          return;
        }
        Run(host->SignOutAsync(Facade().Background().Token()));
      },
      &FailHost);
}

// A host that is not registered also reads as 0, because Host() throws inside the guard.
LM_API int32_t lm_sidus_is_signed_in(void) {
  return Guard::Value(
      guard_name::lm_sidus_is_signed_in, [] { return Host()->IsSignedIn() ? 1 : 0; }, 0);
}

// With nobody signed in, CopyOut gets an empty text; the null fallback is for a failed call. The
// cast is needed because Guard::Value deduces its type here, and a bare nullptr is not a char*.
LM_API char* lm_sidus_email(void) {
  return Guard::Value(
      guard_name::lm_sidus_email, [] { return CopyOut(Host()->SignedInEmail().value_or("")); },
      static_cast<char*>(nullptr));
}

LM_API char* lm_sidus_last_error(void) {
  return Guard::Value(
      guard_name::lm_sidus_last_error, [] { return CopyOut(Host()->LastError()); },
      static_cast<char*>(nullptr));
}

LM_API char* lm_sidus_last_message(void) {
  return Guard::Value(
      guard_name::lm_sidus_last_message, [] { return CopyOut(Host()->LastMessage()); },
      static_cast<char*>(nullptr));
}

// The whole list leaves as one text built by ImportedLightLines, so the caller needs no count or
// index calls.
LM_API char* lm_sidus_imported_lights(void) {
  return Guard::Value(
      guard_name::lm_sidus_imported_lights,
      [] { return CopyOut(SidusExports::ImportedLightLines(Host()->ImportedLights())); },
      static_cast<char*>(nullptr));
}

}  // extern "C"
