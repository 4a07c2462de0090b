// The failures of the Razer link that callers tell apart: the light went away, or it stayed
// silent past a limit.
#pragma once

#include <exception>
#include <stdexcept>
#include <string>

namespace lumora::razer {

// The light closed the stream, or the stream failed.
class RazerIoError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The light did not answer within its limit.
class RazerTimeoutError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The failure's kind and message as the log lines show and compare them: "time-out: ...",
// "I/O error: ...", "socket error: ..." or "error: ...".
std::string DescribeFailure(const std::exception_ptr& error);

}  // namespace lumora::razer
