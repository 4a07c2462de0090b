// How a caught failure reads in a log or trace line: its type and message.
#pragma once

#include <exception>
#include <string>

namespace lumora::core {

// "std::runtime_error: disk full"; the bare type name for an exception that is no
// std::exception; "no error" for a null pointer.
std::string ExceptionText(std::exception_ptr error);

// The failure's own message, as a status or a short log line shows it: what() of a
// std::exception, `fallback` for anything else (and for a null pointer).
std::string ExceptionMessage(std::exception_ptr error,
                             const std::string& fallback = "unknown error");

}  // namespace lumora::core
