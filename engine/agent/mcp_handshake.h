// The agent socket's opening handshake, read by hand: the request's key and the headers that say
// who is asking, the accept value, the answers, and the owner of a loopback peer's socket.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lumora::agent {

struct McpHandshakeRequest {
  std::optional<std::string> Key;  // trimmed; may be empty
  std::optional<std::string> Origin;
  std::optional<std::string> Host;
};

class McpHandshake {
 public:
  static constexpr std::size_t kBufferBytes = 8192;

  // Whether the bytes read so far hold the whole header block.
  static bool IsComplete(std::string_view received);
  // Header names compare without letter case; white space around names and values is trimmed.
  // The first occurrence of each header counts.
  static McpHandshakeRequest Parse(std::string_view received);

  static std::string AcceptValue(std::string_view key);
  static std::string SwitchingProtocols(std::string_view key);
  static constexpr std::string_view kForbidden =
      "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";

  // Why a request may not open a session, or none. No page may drive the lights: every
  // browser request carries an Origin, and no origin is allowed. A Host other than a loopback
  // name means a page reached us under a name of its own.
  static std::optional<std::string> Refusal(const McpHandshakeRequest& request);

  // The uid that owns the TCP socket bound to `local` and connected to `remote` (IPv4, network
  // byte order), found in the text of /proc/net/tcp; none when no row matches.
  static std::optional<uid_t> SocketOwner(std::string_view proc_net_tcp, std::uint32_t local_ip,
                                          std::uint16_t local_port, std::uint32_t remote_ip,
                                          std::uint16_t remote_port);
};

}  // namespace lumora::agent
