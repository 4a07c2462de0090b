/*
 * Turns a stored exception into text by rethrowing it and catching it again, since an
 * exception_ptr gives no direct access to its object. The type name is demangled through the C++
 * ABI.
 */
#include "engine/core/log/exception_text.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace lumora::core {
namespace {

std::string Demangle(const std::type_info* type, bool short_name) {
  if (type == nullptr) return "unknown exception";
  int status = 0;
  // The demangler allocates its result with malloc, hence free as the deleter.
  std::unique_ptr<char, void (*)(void*)> name(
      abi::__cxa_demangle(type->name(), nullptr, nullptr, &status), std::free);
  std::string full = status == 0 && name ? std::string(name.get()) : std::string(type->name());
  if (!short_name) return full;
  const auto colon = full.rfind("::");
  // For "std::runtime_error" the last "::" is at 3, so the text from 5 on remains:
  // "runtime_error".
  return colon == std::string::npos ? full : full.substr(colon + 2);
}

}  // namespace

std::string ExceptionText(std::exception_ptr error) { return ExceptionText(error, {}); }

std::string ExceptionText(std::exception_ptr error, const ExceptionTextForm& form) {
  if (!error) return std::string(form.NoError);
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    // typeid on a reference to a polymorphic class gives the thrown type, not std::exception.
    return Demangle(&typeid(e), form.ShortTypeName) + std::string(form.Separator) + e.what();
  } catch (...) {
    if (form.Unknown) return std::string(*form.Unknown);
    // The ABI call reports the exception being handled, so it has to run inside this handler.
    return Demangle(abi::__cxa_current_exception_type(), form.ShortTypeName);
  }
}

std::string ExceptionMessage(std::exception_ptr error, const std::string& fallback) {
  if (!error) return fallback;
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return fallback;
  }
}

}  // namespace lumora::core
