// An IP address a driver was given or told as text, read the one way: numbers only, no names.
#pragma once

#include <boost/asio/ip/address.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace lumora::net {

// The IPv4 or IPv6 address the text writes, or none; nothing around it is trimmed.
inline std::optional<boost::asio::ip::address> ParseIpAddress(std::string_view text) {
  boost::system::error_code ec;
  const boost::asio::ip::address address = boost::asio::ip::make_address(std::string(text), ec);
  if (ec) return std::nullopt;
  return address;
}

}  // namespace lumora::net
