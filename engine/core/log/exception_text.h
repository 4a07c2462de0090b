// How a caught failure reads in a log or trace line: its type and message.
#pragma once

#include <exception>
#include <optional>
#include <string>
#include <string_view>

namespace lumora::core {

// "std::runtime_error: disk full"; the bare type name for an exception that is no
// std::exception; "no error" for a null pointer.
std::string ExceptionText(std::exception_ptr error);

// How a log form joins a failure's type and message.
struct ExceptionTextForm {
  std::string_view Separator = ": ";
  bool ShortTypeName = false;             // the type's own name, without its namespaces
  std::string_view NoError = "no error";  // for a null pointer
  // For an exception that is no std::exception; none gives its type's name.
  std::optional<std::string_view> Unknown{};
};

// ExceptionText in the given form: "type<Separator>message".
std::string ExceptionText(std::exception_ptr error, const ExceptionTextForm& form);

// The failure's own message, as a status or a short log line shows it: what() of a
// std::exception, `fallback` for anything else (and for a null pointer).
std::string ExceptionMessage(std::exception_ptr error,
                             const std::string& fallback = "unknown error");

}  // namespace lumora::core
