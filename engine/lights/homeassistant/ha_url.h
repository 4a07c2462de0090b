// Home Assistant addresses: whatever the user typed or the network advertised becomes one
// canonical base address (scheme, host and a port unless it is the scheme's default), from which
// the WebSocket API's address follows.
#pragma once

#include <boost/asio/ip/address.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "engine/lights/kit/error_type.h"

namespace lumora::homeassistant {

// The error of an address that is not an http(s) one.
LUMORA_ERROR_TYPE(HaFormatError, std::invalid_argument);

struct HaUrlParts {
  std::string scheme;  // "http" or "https"
  std::string host;    // as it stands in the URL (IPv6 in brackets)
  int port = 0;
};

class HaUrl {
 public:
  static constexpr int kDefaultPort = 8123;

  // None when the text cannot be a Home Assistant address.
  static std::optional<std::string> Normalise(std::string_view text);
  // "ws://" or "wss://", host, port and "/api/websocket"; HaFormatError "Not an http(s) URL: "
  // and the text when it does not normalise.
  static std::string WebSocket(std::string_view text);
  // The parts of an absolute http(s) address, or none.
  static std::optional<HaUrlParts> Parse(std::string_view url);
  // Whether the address's host is an IP address.
  static bool StoredByAddress(std::string_view url);
};

}  // namespace lumora::homeassistant
