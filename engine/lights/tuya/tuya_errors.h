// The errors of the Tuya driver. A protocol error means that one frame or answer could not be
// used; an I/O error means that the link to the light has gone. The session relies on the
// difference: it skips a frame on the first and ends on the second. No text here ever carries a
// local key.
#pragma once

#include <cstdint>
#include <exception>
#include <stdexcept>
#include <string>

#include "engine/core/log/exception_text.h"

namespace lumora::tuya {

// Whatever the driver itself raises about one light: a caller that only needs to know that the
// light did not answer as it should catches this.
class TuyaError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Malformed, unexpected or unauthenticated protocol data.
class TuyaProtocolException : public TuyaError {
 public:
  using TuyaError::TuyaError;
};

// The light proved that it does not share the local key.
class TuyaWrongKeyException : public TuyaError {
 public:
  TuyaWrongKeyException() : TuyaError("The light did not accept its local key.") {}
};

// The link to the light is gone or did not answer in time.
class TuyaIoException : public TuyaError {
 public:
  using TuyaError::TuyaError;
};

// A step of the protocol did not finish within its limit.
class TuyaTimeoutException : public TuyaError {
 public:
  using TuyaError::TuyaError;
};

// The light answered a set with a return code other than 0.
class TuyaWriteRejectedException : public TuyaError {
 public:
  explicit TuyaWriteRejectedException(std::int32_t return_code)
      : TuyaError("The light rejected the write with return code " + std::to_string(return_code) +
                  "."),
        return_code_(return_code) {}
  std::int32_t ReturnCode() const noexcept { return return_code_; }

 private:
  std::int32_t return_code_;
};

// A failure's own message, as the driver's trace lines and the pairing page show it.
inline std::string MessageOf(const std::exception_ptr& error) {
  return core::ExceptionMessage(error, "unknown failure");
}

}  // namespace lumora::tuya
