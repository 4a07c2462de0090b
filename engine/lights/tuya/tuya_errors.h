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
#include "engine/lights/kit/error_type.h"

namespace lumora::tuya {

// Whatever the driver itself raises about one light: a caller that only needs to know that the
// light did not answer as it should catches this.
LUMORA_ERROR_TYPE(TuyaError, std::runtime_error);

// Malformed, unexpected or unauthenticated protocol data.
LUMORA_ERROR_TYPE(TuyaProtocolException, TuyaError);

// The light proved that it does not share the local key.
class TuyaWrongKeyException : public TuyaError {
 public:
  TuyaWrongKeyException() : TuyaError("The light did not accept its local key.") {}
};

// The link to the light is gone or did not answer in time.
LUMORA_ERROR_TYPE(TuyaIoException, TuyaError);

// A step of the protocol did not finish within its limit.
LUMORA_ERROR_TYPE(TuyaTimeoutException, TuyaError);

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
