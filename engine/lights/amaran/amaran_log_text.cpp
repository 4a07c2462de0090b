#include "engine/lights/amaran/amaran_log_text.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace lumora::amaran {
namespace {

std::string ShortTypeName(const std::type_info* type) {
  if (type == nullptr) return "unknown exception";
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> name(
      abi::__cxa_demangle(type->name(), nullptr, nullptr, &status), std::free);
  std::string full = status == 0 && name ? std::string(name.get()) : std::string(type->name());
  const auto colon = full.rfind("::");
  return colon == std::string::npos ? full : full.substr(colon + 2);
}

}  // namespace

std::string FailureText(const std::exception_ptr& failure) {
  if (!failure) return "no error";
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    return ShortTypeName(&typeid(e)) + ": " + e.what();
  } catch (...) {
    return ShortTypeName(abi::__cxa_current_exception_type());
  }
}

}  // namespace lumora::amaran
