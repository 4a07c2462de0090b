/*
 * Reads the HTTP request that opens a WebSocket session, decides whether to take it and builds the
 * 101 reply. IsComplete looks for the blank line that ends the headers, and Parse then pulls out
 * the few fields that matter. Parse itself refuses nothing: it leaves gaps in the request, and
 * Check turns the first gap or bad value into a refusal, or returns nullopt. SwitchingProtocols
 * belongs after a passed Check, since it uses the key as given. No state is kept between calls.
 */
#include "engine/agent/mcp_handshake.h"

#include <openssl/evp.h>
#include <openssl/sha.h>

#include <array>

namespace lumora::agent {
namespace {

// The fixed value from RFC 6455. The client hashes with the same text, so changing one character
// makes it reject the reply.
constexpr std::string_view kWebSocketGuid = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
// Pages allowed to open a session; none is.
constexpr std::array<std::string_view, 0> kAllowedOrigins{};
// The IPv6 address keeps its brackets, as a Host header writes it, which sets its own colons apart
// from the one before a port.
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
    // What follows the name decides: "localhost:8080" leaves ":8080" and goes on to the port test,
    // while "localhost.example" leaves ".example" and fails.
    std::string_view rest = host.substr(name.size());
    if (rest.empty()) return true;
    // Six characters are the colon and five digits, the longest a decimal port can be. A bare
    // colon is turned down too.
    if (rest.front() != ':' || rest.size() == 1 || rest.size() > 6) continue;
    bool digits = true;
    for (char c : rest.substr(1)) digits = digits && c >= '0' && c <= '9';
    if (digits) return true;
  }
  return false;
}

// Comma-separated tokens; whether one of them is `token`, without letter case.
bool ListsToken(std::string_view list, std::string_view token) {
  while (!list.empty()) {
    const auto comma = list.find(',');
    // Without a comma the count is npos and substr takes the rest. For "keep-alive, Upgrade" the
    // second round sees " Upgrade", which matches once trimmed.
    if (EqualsIgnoreCase(Trim(list.substr(0, comma)), token)) return true;
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return false;
}

bool IsBase64Letter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '/';
}

// "HTTP/1.1" and the like: a one-digit major and minor.
bool ParseHttpVersion(std::string_view text, int& major, int& minor) {
  // The length is tested first so that the fixed indexes below exist; in "HTTP/1.1" the digits sit
  // at 5 and 7.
  if (text.size() != 8 || text.substr(0, 5) != "HTTP/" || text[6] != '.') return false;
  if (text[5] < '0' || text[5] > '9' || text[7] < '0' || text[7] > '9') return false;
  major = text[5] - '0';
  minor = text[7] - '0';
  return true;
}

// "METHOD target HTTP/x.y", single blanks between.
void ParseRequestLine(std::string_view line, McpHandshakeRequest& request) {
  const auto first = line.find(' ');
  if (first == std::string_view::npos || first == 0) return;
  const auto second = line.find(' ', first + 1);
  if (second == std::string_view::npos || second == first + 1) return;
  int major = 0;
  int minor = 0;
  // Everything after the second blank must be the version, so a third blank or trailing text fails
  // here.
  if (!ParseHttpVersion(line.substr(second + 1), major, minor)) return;
  // Written only once the whole line has passed, because Check reads an empty Method as a request
  // line that did not parse.
  request.Method = std::string(line.substr(0, first));
  request.HttpMajor = major;
  request.HttpMinor = minor;
}

McpHandshakeRefusal Refuse(std::string_view response, std::string reason) {
  return McpHandshakeRefusal{response, std::move(reason)};
}

}  // namespace

bool McpHandshake::IsComplete(std::string_view received) {
  return received.size() >= 4 && received.find("\r\n\r\n") != std::string_view::npos;
}

McpHandshakeRequest McpHandshake::Parse(std::string_view received) {
  McpHandshakeRequest request;
  const auto first_end = received.find("\r\n");
  // Without a line end, first_end is npos and the whole text is tried as the request line; Parse
  // then returns with no headers read.
  ParseRequestLine(received.substr(0, first_end), request);
  if (first_end == std::string_view::npos) return request;
  std::size_t start = first_end + 2;
  while (start <= received.size()) {
    auto end = received.find("\r\n", start);
    if (end == std::string_view::npos) end = received.size();
    const std::string_view line = received.substr(start, end - start);
    // An empty line counts as the end only if a line break follows it. After "Host: a\r\n" the
    // remaining text is empty too, but end equals the size, so Complete is not set.
    if (line.empty() && end < received.size()) {
      request.Complete = true;
      break;
    }
    // When no line break was found this lands two past the size, which ends the loop.
    start = end + 2;
    const auto colon = line.find(':');
    // A line with no colon, or nothing before it, is skipped and does not fail the request.
    if (colon == std::string_view::npos || colon == 0) continue;
    const std::string_view name = Trim(line.substr(0, colon));
    const std::string value(Trim(line.substr(colon + 1)));
    const auto keep = [&](std::optional<std::string>& field) {
      // The first header of a name wins and repeats are ignored. A header with an empty value
      // still counts as present.
      if (!field) field = value;
    };
    if (EqualsIgnoreCase(name, "Sec-WebSocket-Key")) {
      keep(request.Key);
    } else if (EqualsIgnoreCase(name, "Origin")) {
      keep(request.Origin);
    } else if (EqualsIgnoreCase(name, "Host")) {
      keep(request.Host);
    } else if (EqualsIgnoreCase(name, "Upgrade")) {
      keep(request.Upgrade);
    } else if (EqualsIgnoreCase(name, "Connection")) {
      keep(request.Connection);
    } else if (EqualsIgnoreCase(name, "Sec-WebSocket-Version")) {
      keep(request.WebSocketVersion);
    }
  }
  return request;
}

bool McpHandshake::IsValidKey(std::string_view key) {
  // Sixteen bytes encode to 24 characters: five groups of three bytes give 20 letters, and the
  // last byte gives two more and "==".
  if (key.size() != 24 || key.substr(22) != "==") return false;
  for (char c : key.substr(0, 22)) {
    if (!IsBase64Letter(c)) return false;
  }
  return true;
}

std::optional<McpHandshakeRefusal> McpHandshake::Check(const McpHandshakeRequest& request) {
  if (request.Method.empty()) return Refuse(kBadRequest, "not an HTTP request.");
  if (request.Method != "GET") {
    return Refuse(kMethodNotAllowed, "the method " + request.Method + " is not GET.");
  }
  // Refuses 1.0 and 0.9, while a higher major such as 2.0 passes this test.
  if (request.HttpMajor < 1 || (request.HttpMajor == 1 && request.HttpMinor < 1)) {
    return Refuse(kBadRequest, "HTTP/" + std::to_string(request.HttpMajor) + "." +
                                   std::to_string(request.HttpMinor) + " is older than HTTP/1.1.");
  }
  if (!request.Complete) {
    return Refuse(kHeadersTooLarge,
                  "the headers do not end within " + std::to_string(kBufferBytes) + " bytes.");
  }
  // With an empty list of allowed origins, a request carrying this header is refused whatever its
  // value; one without it goes on.
  if (request.Origin) {
    bool allowed = false;
    for (std::string_view origin : kAllowedOrigins) allowed = allowed || origin == *request.Origin;
    if (!allowed) {
      return Refuse(kForbidden, "Origin \"" + *request.Origin + "\" is not allowed.");
    }
  }
  if (!request.Host) return Refuse(kBadRequest, "no Host header.");
  // A page that reached us under a name of its own.
  if (!IsLoopbackHost(*request.Host)) {
    return Refuse(kForbidden, "Host \"" + *request.Host + "\" is not a loopback name.");
  }
  // Both headers may list several tokens, so one match is enough. Key and version are also tested
  // for presence here because the checks below dereference them.
  if (!request.Upgrade || !ListsToken(*request.Upgrade, "websocket") || !request.Connection ||
      !ListsToken(*request.Connection, "Upgrade") || !request.Key || !request.WebSocketVersion) {
    return Refuse(kBadRequest, "not a WebSocket upgrade.");
  }
  if (*request.WebSocketVersion != "13") {
    return Refuse(kUpgradeRequired,
                  "Sec-WebSocket-Version \"" + *request.WebSocketVersion + "\" is not 13.");
  }
  if (!IsValidKey(*request.Key)) {
    return Refuse(kBadRequest, "Sec-WebSocket-Key is not 16 bytes in base64.");
  }
  return std::nullopt;
}

// Hashes the key in its base64 text form, not the 16 bytes it stands for.
std::string McpHandshake::AcceptValue(std::string_view key) {
  std::string text(key);
  text.append(kWebSocketGuid);
  std::array<unsigned char, SHA_DIGEST_LENGTH> digest{};
  SHA1(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest.data());
  // The 20-byte digest needs 4 * ((20 + 2) / 3) = 28 characters, plus one for the terminating zero
  // that EVP_EncodeBlock writes. The returned length leaves that zero out.
  std::array<unsigned char, 4 * ((SHA_DIGEST_LENGTH + 2) / 3) + 1> encoded{};
  const int length = EVP_EncodeBlock(encoded.data(), digest.data(), SHA_DIGEST_LENGTH);
  return std::string(reinterpret_cast<const char*>(encoded.data()),
                     static_cast<std::size_t>(length));
}

// The blank line at the end closes the headers; what follows on the connection is WebSocket
// frames.
std::string McpHandshake::SwitchingProtocols(std::string_view key) {
  return "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: "
         "Upgrade\r\nSec-WebSocket-Accept: " +
         AcceptValue(key) + "\r\n\r\n";
}

}  // namespace lumora::agent
