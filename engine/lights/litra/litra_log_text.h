// The pieces of the driver's log lines: failures and elapsed times.
#pragma once

#include <exception>
#include <string>

#include "engine/base/runtime/task.h"

namespace lumora::litra {

// The failure's type name without its namespace, ": " and its message ("HidIoError: Litra read
// failed (errno 5)."). An empty pointer gives "no error".
std::string FailureText(const std::exception_ptr& failure);
// Its message alone.
std::string FailureMessage(const std::exception_ptr& failure);

// Whole milliseconds, rounded: "12".
std::string WholeMilliseconds(core::Duration elapsed);

}  // namespace lumora::litra
