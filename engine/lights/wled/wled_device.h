// A WLED device as a finder saw it, and the one MAC form the WLED driver uses everywhere.
#pragma once

#include <boost/asio/ip/address.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace lumora::wled {

struct WledDevice {
  static constexpr int kDefaultPort = 80;

  std::string Name;
  boost::asio::ip::address Address;
  int Port = kDefaultPort;
  std::optional<std::string> Serial;  // the normalised MAC, when the finder learnt it

  friend bool operator==(const WledDevice&, const WledDevice&) = default;
};

struct WledMac {
  // "AA:BB:CC:DD:EE:FF" from twelve hexadecimal digits, '-' and ':' skipped; none for any other
  // character or another number of digits.
  static std::optional<std::string> Normalise(std::optional<std::string_view> text);
};

}  // namespace lumora::wled
