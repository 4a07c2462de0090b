// How amaran log lines name a failure: the error's type without namespace, ": ", its message.
#pragma once

#include <exception>
#include <string>

namespace lumora::amaran {

std::string FailureText(const std::exception_ptr& failure);

}  // namespace lumora::amaran
