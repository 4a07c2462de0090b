// The subnet family's exports: the user's subnet scan and the saved subnets, through the facade;
// the callback is the process object's posted slot. No failure crosses the boundary.
#include <string>
#include <vector>

#include "engine/core/log/exception_text.h"
#include "engine/native/capi/c_text.h"
#include "engine/native/capi/guard.h"
#include "engine/native/capi/guard_names.h"
#include "engine/native/capi/native_engine.h"
#include "lumora/native_subnet.h"

namespace {

namespace guard_name = lumora::capi::guard_name;
using lumora::capi::CopyOut;
using lumora::capi::Guard;
using lumora::capi::NativeEngine;

// Starts subnet scans and gives indexed access to the saved subnets, all through the facade. A
// scan that fails to start leaves its message with the facade's subnet object, the same object
// that answers the busy and error calls. Null text becomes an empty string before it reaches the
// facade.
std::string Text(const char* s) { return s == nullptr ? std::string() : std::string(s); }

lumora::facade::EngineFacade& Facade() { return NativeEngine::Process().Facade(); }

std::string Describe(const std::exception_ptr& error) {
  return lumora::core::ExceptionMessage(error, "unknown failure");
}

}  // namespace

extern "C" {

LM_API void lm_subnet_set_callback(void (*callback)(void)) {
  Guard::Run(guard_name::lm_subnet_set_callback,
             [&] { NativeEngine::Process().SubnetNotices().Set(callback); });
}

// The second lambda runs in place of an error result: this export returns nothing, so the failure
// text is stored through Fail.
LM_API void lm_subnet_scan(const char* subnet) {
  Guard::Run(
      guard_name::lm_subnet_scan, [&] { Facade().ScanSubnet(Text(subnet)); },
      [](std::exception_ptr error) { Facade().Subnets().Fail(Describe(error)); });
}

LM_API int32_t lm_subnet_busy(void) {
  return Guard::Value<int32_t>(
      guard_name::lm_subnet_busy, [] { return Facade().Subnets().Busy() ? 1 : 0; }, 0);
}

LM_API char* lm_subnet_error(void) {
  return Guard::Value<char*>(
      guard_name::lm_subnet_error, [] { return CopyOut(Facade().Subnets().Error()); }, nullptr);
}

// The list is read anew here and in lm_subnet_get, so a count can be out of date by the time an
// index is used.
LM_API int32_t lm_subnet_count(void) {
  return Guard::Value<int32_t>(
      guard_name::lm_subnet_count,
      [] { return static_cast<int32_t>(Facade().Saved().List().size()); }, 0);
}

LM_API char* lm_subnet_get(int32_t index) {
  return Guard::Value<char*>(
      guard_name::lm_subnet_get,
      [&] {
        // One local copy serves both the bounds check and the read, so a change to the saved list
        // in between cannot invalidate the index. With two saved subnets, index 1 gives the
        // second, while 2 and -1 give empty text.
        const std::vector<std::string> saved = Facade().Saved().List();
        return CopyOut(index >= 0 && static_cast<std::size_t>(index) < saved.size()
                           ? saved[static_cast<std::size_t>(index)]
                           : std::string());
      },
      nullptr);
}

// Removal goes by text and not by index, so an outdated index cannot remove a different subnet.
LM_API void lm_subnet_remove(const char* subnet) {
  Guard::Run(guard_name::lm_subnet_remove, [&] { Facade().Saved().Remove(Text(subnet)); });
}

}  // extern "C"
