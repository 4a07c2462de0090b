#include "engine/agent/mcp_handshake.h"

#include <openssl/evp.h>
#include <openssl/sha.h>

#include <array>
#include <charconv>
#include <vector>

namespace lumora::agent {
namespace {

constexpr std::string_view kWebSocketGuid = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
// Pages allowed to open a session; none is.
constexpr std::array<std::string_view, 0> kAllowedOrigins{};
constexpr std::array<std::string_view, 3> kLoopbackHosts{"127.0.0.1", "localhost", "[::1]"};

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r'; }

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
  return text;
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

// "name" or "name:port" with a decimal port.
bool IsLoopbackHost(std::string_view host) {
  for (std::string_view name : kLoopbackHosts) {
    if (host.size() < name.size() || !EqualsIgnoreCase(host.substr(0, name.size()), name)) {
      continue;
    }
    std::string_view rest = host.substr(name.size());
    if (rest.empty()) return true;
    if (rest.front() != ':' || rest.size() == 1 || rest.size() > 6) continue;
    bool digits = true;
    for (char c : rest.substr(1)) digits = digits && c >= '0' && c <= '9';
    if (digits) return true;
  }
  return false;
}

bool ParseHex(std::string_view text, std::uint32_t& out) {
  if (text.empty()) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out, 16);
  return error == std::errc() && end == text.data() + text.size();
}

// "0100007F:6DD8": the address as the kernel prints it and the port.
bool ParseEndpoint(std::string_view text, std::uint32_t& ip, std::uint32_t& port) {
  const auto colon = text.find(':');
  if (colon == std::string_view::npos) return false;
  return ParseHex(text.substr(0, colon), ip) && ParseHex(text.substr(colon + 1), port);
}

std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    const std::size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i > start) fields.push_back(line.substr(start, i - start));
  }
  return fields;
}

}  // namespace

bool McpHandshake::IsComplete(std::string_view received) {
  return received.size() >= 4 && received.find("\r\n\r\n") != std::string_view::npos;
}

McpHandshakeRequest McpHandshake::Parse(std::string_view received) {
  McpHandshakeRequest request;
  std::size_t start = 0;
  while (start <= received.size()) {
    auto end = received.find("\r\n", start);
    if (end == std::string_view::npos) end = received.size();
    const std::string_view line = received.substr(start, end - start);
    start = end + 2;
    const auto colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) continue;
    const std::string_view name = Trim(line.substr(0, colon));
    const std::string value(Trim(line.substr(colon + 1)));
    if (EqualsIgnoreCase(name, "Sec-WebSocket-Key")) {
      if (!request.Key) request.Key = value;
    } else if (EqualsIgnoreCase(name, "Origin")) {
      if (!request.Origin) request.Origin = value;
    } else if (EqualsIgnoreCase(name, "Host")) {
      if (!request.Host) request.Host = value;
    }
  }
  return request;
}

std::string McpHandshake::AcceptValue(std::string_view key) {
  std::string text(key);
  text.append(kWebSocketGuid);
  std::array<unsigned char, SHA_DIGEST_LENGTH> digest{};
  SHA1(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest.data());
  std::array<unsigned char, 4 * ((SHA_DIGEST_LENGTH + 2) / 3) + 1> encoded{};
  const int length = EVP_EncodeBlock(encoded.data(), digest.data(), SHA_DIGEST_LENGTH);
  return std::string(reinterpret_cast<const char*>(encoded.data()),
                     static_cast<std::size_t>(length));
}

std::string McpHandshake::SwitchingProtocols(std::string_view key) {
  return "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: "
         "Upgrade\r\nSec-WebSocket-Accept: " +
         AcceptValue(key) + "\r\n\r\n";
}

std::optional<std::string> McpHandshake::Refusal(const McpHandshakeRequest& request) {
  if (request.Origin) {
    bool allowed = false;
    for (std::string_view origin : kAllowedOrigins) allowed = allowed || origin == *request.Origin;
    if (!allowed) return "Origin \"" + *request.Origin + "\" is not allowed.";
  }
  // A client that names no host is not a browser (browsers always send one).
  if (request.Host && !IsLoopbackHost(*request.Host)) {
    return "Host \"" + *request.Host + "\" is not a loopback name.";
  }
  return std::nullopt;
}

std::optional<uid_t> McpHandshake::SocketOwner(std::string_view proc_net_tcp,
                                               std::uint32_t local_ip, std::uint16_t local_port,
                                               std::uint32_t remote_ip, std::uint16_t remote_port) {
  std::size_t start = 0;
  while (start < proc_net_tcp.size()) {
    auto end = proc_net_tcp.find('\n', start);
    if (end == std::string_view::npos) end = proc_net_tcp.size();
    const auto fields = Fields(proc_net_tcp.substr(start, end - start));
    start = end + 1;
    // sl, local, remote, state, queues, timer, retransmits, uid, ...
    if (fields.size() < 8) continue;
    std::uint32_t lip = 0, lport = 0, rip = 0, rport = 0, uid = 0;
    if (!ParseEndpoint(fields[1], lip, lport) || !ParseEndpoint(fields[2], rip, rport)) continue;
    if (lip != local_ip || lport != local_port || rip != remote_ip || rport != remote_port) {
      continue;
    }
    const std::string_view uid_text = fields[7];
    const auto [p, error] =
        std::from_chars(uid_text.data(), uid_text.data() + uid_text.size(), uid);
    if (error != std::errc() || p != uid_text.data() + uid_text.size()) return std::nullopt;
    return static_cast<uid_t>(uid);
  }
  return std::nullopt;
}

}  // namespace lumora::agent
