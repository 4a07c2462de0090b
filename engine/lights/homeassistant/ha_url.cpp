/*
 * Parses an address into scheme, host and port and writes it back in one canonical form, from
 * which the WebSocket address is made. ParseAbsolute does the parsing for Normalise, Parse and
 * StoredByAddress and lets any scheme through, so callers that need http or https check that
 * themselves. WebSocket builds on Normalise's result and turns its empty answer into an exception.
 */
#include "engine/lights/homeassistant/ha_url.h"

#include <algorithm>
#include <boost/asio/ip/address_v6.hpp>
#include <cctype>
#include <charconv>

#include "engine/base/text/ascii_blank.h"
#include "engine/base/text/ascii_case.h"

namespace lumora::homeassistant {

namespace {

using text::ToAsciiLower;
using text::TrimAsciiSpace;

// Bytes from 0x80 up pass, so a host typed in UTF-8 is accepted. The casts keep a negative char
// out of isalnum, where it would be undefined behaviour.
bool IsHostChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_' ||
         c == '~' || (static_cast<unsigned char>(c) >= 0x80);
}

struct Parsed {
  std::string scheme;
  std::string host;  // canonical, IPv6 in brackets with its zone
  std::optional<int> port;
};

std::optional<Parsed> ParseAbsolute(std::string_view text) {
  const std::size_t sep = text.find("://");
  if (sep == std::string_view::npos || sep == 0) return std::nullopt;
  Parsed p;
  p.scheme = ToAsciiLower(text.substr(0, sep));
  if (!std::all_of(p.scheme.begin(), p.scheme.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
      })) {
    return std::nullopt;
  }
  std::string_view rest = text.substr(sep + 3);
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
    authority.remove_prefix(at + 1);
  }
  std::string_view port_text;
  bool has_port = false;
  if (authority.starts_with("[")) {
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    std::string inner(authority.substr(1, close - 1));
    std::string zone;
    // The zone is cut off before the address is parsed and put back afterwards. "%25eth0" is the
    // URL-escaped spelling of "%eth0", and both give "[fe80::1%eth0]".
    if (const std::size_t pct = inner.find('%'); pct != std::string::npos) {
      zone = inner.substr(pct + 1);
      if (zone.starts_with("25")) zone.erase(0, 2);
      inner.erase(pct);
      if (zone.empty()) return std::nullopt;
    }
    boost::system::error_code ec;
    const auto v6 = boost::asio::ip::make_address_v6(inner, ec);
    if (ec) return std::nullopt;
    p.host = "[" + v6.to_string() + (zone.empty() ? "" : "%" + zone) + "]";
    const std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return std::nullopt;
      has_port = true;
      port_text = after.substr(1);
    }
  } else {
    // An IPv6 address without brackets fails here: "fe80::1" gives the host "fe80" and the port
    // text ":1", which is no number.
    const std::size_t colon = authority.find(':');
    std::string_view host = authority.substr(0, colon);
    if (colon != std::string_view::npos) {
      has_port = true;
      port_text = authority.substr(colon + 1);
    }
    if (host.empty() || !std::all_of(host.begin(), host.end(), IsHostChar)) return std::nullopt;
    p.host = ToAsciiLower(host);
  }
  // A colon with nothing after it counts as no port. Otherwise the whole text must be a number:
  // "80a" stops early, and 99999 fits an int but not the range.
  if (has_port && !port_text.empty()) {
    int port = 0;
    const auto [end, ec] =
        std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
    if (ec != std::errc() || end != port_text.data() + port_text.size() || port < 0 ||
        port > 65535) {
      return std::nullopt;
    }
    p.port = port;
  }
  return p;
}

// Callers check for http or https first, since any other scheme would get 80.
int DefaultPort(const std::string& scheme) { return scheme == "https" ? 443 : 80; }

}  // namespace

std::optional<std::string> HaUrl::Normalise(std::string_view text) {
  text = TrimAsciiSpace(text);
  if (text.empty()) return std::nullopt;
  std::string full(text);
  const bool typed_scheme = full.find("://") != std::string::npos;
  if (!typed_scheme) full = "http://" + full;
  auto parsed = ParseAbsolute(full);
  if (!parsed) return std::nullopt;
  if (parsed->scheme != "http" && parsed->scheme != "https") return std::nullopt;
  if (parsed->host.empty()) return std::nullopt;
  int port = parsed->port.value_or(DefaultPort(parsed->scheme));
  if (!typed_scheme && !parsed->port) port = kDefaultPort;
  std::string out = parsed->scheme + "://" + parsed->host;
  if (port != DefaultPort(parsed->scheme)) out += ":" + std::to_string(port);
  return out;
}

std::string HaUrl::WebSocket(std::string_view text) {
  const auto normal = Normalise(text);
  if (!normal) throw HaFormatError("Not an http(s) URL: " + std::string(text));
  // Cutting off "https" or "http" leaves "://" and the rest in place.
  if (normal->starts_with("https")) return "wss" + normal->substr(5) + "/api/websocket";
  return "ws" + normal->substr(4) + "/api/websocket";
}

std::optional<HaUrlParts> HaUrl::Parse(std::string_view url) {
  auto parsed = ParseAbsolute(TrimAsciiSpace(url));
  if (!parsed || (parsed->scheme != "http" && parsed->scheme != "https")) return std::nullopt;
  return HaUrlParts{parsed->scheme, parsed->host,
                    parsed->port.value_or(DefaultPort(parsed->scheme))};
}

bool HaUrl::StoredByAddress(std::string_view url) {
  auto parsed = ParseAbsolute(TrimAsciiSpace(url));
  if (!parsed) return false;
  std::string host = parsed->host;
  if (host.starts_with("[") && host.ends_with("]")) host = host.substr(1, host.size() - 2);
  // The zone goes before the check, so "[fe80::1%eth0]" is judged as "fe80::1".
  if (const std::size_t pct = host.find('%'); pct != std::string::npos) host.erase(pct);
  boost::system::error_code ec;
  (void)boost::asio::ip::make_address(host, ec);
  return !ec;
}

}  // namespace lumora::homeassistant
