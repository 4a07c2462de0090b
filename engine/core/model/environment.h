// Reading environment variables through a function that tests replace, so that no test has to
// change the process environment.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace lumora::core {

// The value of a variable, or none when it is unset.
using EnvironmentReader = std::function<std::optional<std::string>(std::string_view name)>;

std::optional<std::string> ProcessEnvironment(std::string_view name);

// True exactly when the variable is set to "1".
bool IsEnvironmentFlagSet(const EnvironmentReader& environment, std::string_view name);

}  // namespace lumora::core
