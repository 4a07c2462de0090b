// The failures of the Razer link that callers tell apart: the light went away, or it stayed
// silent past a limit.
#pragma once

#include <exception>
#include <stdexcept>
#include <string>

#include "engine/lights/kit/error_type.h"

namespace lumora::razer {

// The light closed the stream, or the stream failed.
LUMORA_ERROR_TYPE(RazerIoError, std::runtime_error);

// The light did not answer within its limit.
LUMORA_ERROR_TYPE(RazerTimeoutError, std::runtime_error);

// The failure's kind and message as the log lines show and compare them: "time-out: ...",
// "I/O error: ...", "socket error: ..." or "error: ...".
std::string DescribeFailure(const std::exception_ptr& error);

}  // namespace lumora::razer
