// The argument errors of the light model: a bad or missing argument, naming the parameter.
#pragma once

#include <stdexcept>
#include <string>

namespace lumora::core {

class ArgumentError : public std::invalid_argument {
 public:
  ArgumentError(const std::string& param_name, const std::string& message)
      : std::invalid_argument(message + " (Parameter '" + param_name + "')"),
        param_name_(param_name) {}
  const std::string& ParamName() const noexcept { return param_name_; }

 private:
  std::string param_name_;
};

class ArgumentNullError : public ArgumentError {
 public:
  explicit ArgumentNullError(const std::string& param_name)
      : ArgumentError(param_name, "Value cannot be null.") {}
};

}  // namespace lumora::core
