// The one failure type of the WebSocket client. Its kind says what went wrong, so that callers can
// tell an untrusted certificate from an unreachable peer, and a peer's close from a lost link.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

namespace lumora::net {

enum class WebSocketErrorKind {
  kConnectFailed,         // no connection, no TLS session or no WebSocket upgrade
  kCertificateUntrusted,  // the TLS peer's certificate failed verification
  kClosed,                // the peer sent a close frame
  kConnectionLost,        // the socket failed or ended without a close frame
  kMessageTooLarge,       // a message went over the client's limit
  kKeepAliveTimeout,      // a ping went unanswered
  kAborted,               // this side aborted or disposed the connection
};

class WebSocketError : public std::runtime_error {
 public:
  WebSocketError(WebSocketErrorKind kind, const std::string& message,
                 std::optional<std::uint16_t> close_code = std::nullopt)
      : std::runtime_error(message), kind_(kind), close_code_(close_code) {}

  WebSocketErrorKind Kind() const { return kind_; }
  // The code of the peer's close frame, when it sent one with a code.
  std::optional<std::uint16_t> CloseCode() const { return close_code_; }

 private:
  WebSocketErrorKind kind_;
  std::optional<std::uint16_t> close_code_;
};

}  // namespace lumora::net
