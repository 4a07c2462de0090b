// How a caught failure reads in a log or trace line: its type and message.
#pragma once

#include <exception>
#include <string>

namespace lumora::core {

// "std::runtime_error: disk full"; the bare type name for an exception that is no
// std::exception; "no error" for a null pointer.
std::string ExceptionText(std::exception_ptr error);

}  // namespace lumora::core
