// The Godox driver's own failures, and the message of any failure for a log line or the app.
#pragma once

#include <exception>
#include <stdexcept>
#include <string>

#include "engine/lights/kit/error_type.h"

namespace lumora::godox {

// An operation that cannot go on in the state things are in; its message is shown as it stands.
LUMORA_ERROR_TYPE(GodoxInvalidOperation, std::logic_error);

// The failure's own message; "Unknown error." for one that carries none.
std::string MessageOf(const std::exception_ptr& failure);

}  // namespace lumora::godox
