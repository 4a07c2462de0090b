#include "engine/native/capi/guard.h"

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <typeinfo>

#include "engine/core/log/app_log.h"

namespace lumora::capi {
namespace {

std::string Demangle(const std::type_info* type) {
  if (type == nullptr) return "unknown exception";
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> name(
      abi::__cxa_demangle(type->name(), nullptr, nullptr, &status), std::free);
  return status == 0 && name ? std::string(name.get()) : std::string(type->name());
}

}  // namespace

std::string Guard::Describe(std::exception_ptr error) {
  if (!error) return "no error";
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return Demangle(&typeid(e)) + ": " + e.what();
  } catch (...) {
    return Demangle(abi::__cxa_current_exception_type());
  }
}

void Guard::Report(std::string_view name, std::exception_ptr error) noexcept {
  try {
    std::string line(name);
    line += " failed: ";
    line += Describe(error);
    core::AppLog::Error("seam", line);
  } catch (const std::exception& e) {
    // The log itself failed (out of memory): standard error is all that is left.
    std::fprintf(stderr, "[seam] %.*s failed, and so did its report: %s\n",
                 static_cast<int>(name.size()), name.data(), e.what());
  }
}

}  // namespace lumora::capi
