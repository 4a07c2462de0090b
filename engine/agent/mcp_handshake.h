// The agent socket's opening handshake, read by hand: the request line and the headers that make
// an RFC 6455 upgrade or say who is asking, the answer to each refusal, and the accept value.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lumora::agent {

struct McpHandshakeRequest {
  // Empty when the first line is not "METHOD target HTTP/major.minor".
  std::string Method;
  int HttpMajor = 0;
  int HttpMinor = 0;
  // Whether the header block ended (a blank line) within what was read.
  bool Complete = false;
  // Header values, trimmed; the first occurrence of each counts.
  std::optional<std::string> Key;
  std::optional<std::string> Origin;
  std::optional<std::string> Host;
  std::optional<std::string> Upgrade;
  std::optional<std::string> Connection;
  std::optional<std::string> WebSocketVersion;
};

// Why a request opens no session: the whole answer to write, and the reason to log.
struct McpHandshakeRefusal {
  std::string_view Response;
  std::string Reason;
};

class McpHandshake {
 public:
  static constexpr std::size_t kBufferBytes = 8192;

  static constexpr std::string_view kBadRequest =
      "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
  static constexpr std::string_view kForbidden =
      "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
  static constexpr std::string_view kMethodNotAllowed =
      "HTTP/1.1 405 Method Not Allowed\r\nAllow: GET\r\nContent-Length: 0\r\nConnection: "
      "close\r\n\r\n";
  static constexpr std::string_view kUpgradeRequired =
      "HTTP/1.1 426 Upgrade Required\r\nUpgrade: websocket\r\nSec-WebSocket-Version: "
      "13\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
  static constexpr std::string_view kHeadersTooLarge =
      "HTTP/1.1 431 Request Header Fields Too Large\r\nContent-Length: 0\r\nConnection: "
      "close\r\n\r\n";

  // Whether the bytes read so far hold the whole header block.
  static bool IsComplete(std::string_view received);
  // Header names compare without letter case; white space around names and values is trimmed.
  // Nothing after the blank line is read.
  static McpHandshakeRequest Parse(std::string_view received);

  // None when the request is an RFC 6455 upgrade that may open a session: a GET of HTTP/1.1 or
  // later whose header block ended, with a loopback Host, "Upgrade: websocket", a Connection that
  // lists "Upgrade", Sec-WebSocket-Version 13 and a key of 16 bytes in base64. No page may drive
  // the lights: every browser request carries an Origin, and no origin is allowed.
  static std::optional<McpHandshakeRefusal> Check(const McpHandshakeRequest& request);
  // Base64 of exactly 16 bytes: 22 characters of the alphabet and "==".
  static bool IsValidKey(std::string_view key);

  static std::string AcceptValue(std::string_view key);
  static std::string SwitchingProtocols(std::string_view key);
};

}  // namespace lumora::agent
