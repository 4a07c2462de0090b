/*
 * Looks up process variables and tests flags, through the caller's reader or, when that is empty,
 * the process environment.
 */
#include "engine/core/model/environment.h"

#include <cstdlib>

namespace lumora::core {

std::optional<std::string> ProcessEnvironment(std::string_view name) {
  // The name is copied first because getenv needs a terminating zero, which a string_view does not
  // promise.
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

bool IsEnvironmentFlagSet(const EnvironmentReader& environment, std::string_view name) {
  const EnvironmentReader& read = environment ? environment : EnvironmentReader(ProcessEnvironment);
  // An unset variable compares unequal, so it needs no check of its own.
  return read(name) == "1";
}

}  // namespace lumora::core
