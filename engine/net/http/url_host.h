// The host part of an http URL for an address: IPv4 dotted, IPv6 in brackets so a port can
// follow.
#pragma once

#include <boost/asio/ip/address.hpp>
#include <string>

namespace lumora::http {

inline std::string UrlHost(const boost::asio::ip::address& address) {
  return address.is_v6() ? "[" + address.to_string() + "]" : address.to_string();
}

}  // namespace lumora::http
