// How amaran log lines and record texts name a failure and a number.
#pragma once

#include <exception>
#include <string>

namespace lumora::amaran {

// The error's type without namespace, ": ", its message.
std::string FailureText(const std::exception_ptr& failure);
// Up to 15 significant digits, as the record texts show a number.
std::string NumberText(double value);

}  // namespace lumora::amaran
