// The failures of the Home Assistant driver. The pairing flow shows their messages to the user and
// the server connection reacts to their types.
#pragma once

#include <exception>
#include <optional>
#include <stdexcept>
#include <string>

#include "engine/lights/homeassistant/ha_protocol.h"
#include "engine/lights/kit/error_type.h"

namespace lumora::homeassistant {

// The server refused the access token.
class HaUnauthorisedException : public std::runtime_error {
 public:
  HaUnauthorisedException() : std::runtime_error("Home Assistant refused the access token.") {}
};

// The server is unreachable, is not Home Assistant, answered sign-in unexpectedly or is too old.
class HaConnectException : public std::runtime_error {
 public:
  explicit HaConnectException(const std::string& message, std::exception_ptr inner = nullptr,
                              std::optional<HaVersion> unsupported = std::nullopt)
      : std::runtime_error(message), inner_(std::move(inner)), unsupported_(unsupported) {}
  std::exception_ptr Inner() const { return inner_; }
  // The server's version when it is too old.
  std::optional<HaVersion> UnsupportedVersion() const { return unsupported_; }

 private:
  std::exception_ptr inner_;
  std::optional<HaVersion> unsupported_;
};

// The server answered a command with a failure: "<code>: <message>".
class HaCommandException : public std::runtime_error {
 public:
  HaCommandException(std::string code, const std::string& message)
      : std::runtime_error(code + ": " + message), code_(std::move(code)) {}
  const std::string& Code() const { return code_; }

 private:
  std::string code_;
};

// The server sent something the session cannot use where it needs an answer.
LUMORA_ERROR_TYPE(HaInvalidOperation, std::logic_error);

// The connection ended underneath the caller, without a WebSocket failure to name.
LUMORA_ERROR_TYPE(HaIoError, std::runtime_error);

// A command the server did not answer in time.
LUMORA_ERROR_TYPE(HaCommandTimeout, std::runtime_error);

// The object was disposed while the operation waited.
class HaObjectDisposed : public std::logic_error {
 public:
  explicit HaObjectDisposed(const std::string& object)
      : std::logic_error("Cannot access a disposed object. Object name: '" + object + "'.") {}
};

}  // namespace lumora::homeassistant
