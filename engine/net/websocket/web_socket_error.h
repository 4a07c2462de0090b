// The one failure type of the WebSocket client. Its kind says what went wrong, so that callers can
// tell an untrusted certificate from an unreachable peer, and a peer's close from a lost link.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

namespace lumora::net {

enum class WebSocketErrorKind {
  kConnectFailed,         // no connection, no TLS session or no WebSocket upgrade
  kCertificateUntrusted,  // the TLS peer's certificate failed verification
  kClosed,                // the peer sent a close frame, whatever broke after it
  kConnectionLost,        // the socket failed or ended without a close frame
  kMessageTooLarge,       // a message went over the client's limit
  kKeepAliveTimeout,      // a ping went unanswered
  kAborted,               // this side aborted or disposed the connection
};

class WebSocketError : public std::runtime_error {
 public:
  WebSocketError(WebSocketErrorKind kind, const std::string& message,
                 std::optional<std::uint16_t> close_code = std::nullopt,
                 std::string close_reason = {})
      : std::runtime_error(message),
        kind_(kind),
        close_code_(close_code),
        close_reason_(std::move(close_reason)) {}

  WebSocketErrorKind Kind() const { return kind_; }
  // The code of the peer's close frame, when it sent one with a code.
  std::optional<std::uint16_t> CloseCode() const { return close_code_; }
  // The reason text of the peer's close frame; empty when it gave none.
  const std::string& CloseReason() const { return close_reason_; }

 private:
  WebSocketErrorKind kind_;
  std::optional<std::uint16_t> close_code_;
  std::string close_reason_;
};

}  // namespace lumora::net
