// The failures of the Elgato USB driver, one type per kind so callers tell them apart.
#pragma once

#include <stdexcept>
#include <string>

#include "engine/core/model/argument_error.h"
#include "engine/lights/kit/error_type.h"

namespace lumora::elgato {

// An argument outside its allowed range; names the parameter like every argument error.
LUMORA_ERROR_TYPE(ElgatoUsbRangeError, core::ArgumentError);

// A report or message from the light that breaks the framing.
LUMORA_ERROR_TYPE(ElgatoUsbFormatError, std::runtime_error);

// Text that is not well-formed UTF-8, in either direction.
LUMORA_ERROR_TYPE(ElgatoUsbEncodingError, std::runtime_error);

// An operation the object's state does not allow (a finished reassembler).
LUMORA_ERROR_TYPE(ElgatoUsbStateError, std::logic_error);

// The light is gone, refused the status command or sent no reply among its notifications.
LUMORA_ERROR_TYPE(ElgatoUsbIoError, std::runtime_error);

// The light did not answer within the request limit. Keeps the failure that ended the exchange.
class ElgatoUsbTimeoutError : public std::runtime_error {
 public:
  explicit ElgatoUsbTimeoutError(std::string inner)
      : std::runtime_error("The Elgato USB light did not answer."), inner_(std::move(inner)) {}
  const std::string& Inner() const noexcept { return inner_; }

 private:
  std::string inner_;
};

// The link was disposed.
class ElgatoUsbDisposedError : public std::logic_error {
 public:
  ElgatoUsbDisposedError() : std::logic_error("The Elgato USB link was disposed.") {}
};

}  // namespace lumora::elgato
