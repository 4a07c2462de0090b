// The local IPv4 interfaces as the Tuya driver needs them: each unicast address of an interface
// that is up and not a loopback, with its directed broadcast address, and the local /24
// subnets that the key search sweeps.
#pragma once

#include <boost/asio/ip/address_v4.hpp>
#include <optional>
#include <string>
#include <vector>

namespace lumora::tuya {

struct TuyaInterface {
  boost::asio::ip::address_v4 Address;
  boost::asio::ip::address_v4 Broadcast;
  friend bool operator==(const TuyaInterface&, const TuyaInterface&) = default;
};

struct TuyaNetwork {
  static std::vector<TuyaInterface> LocalInterfaces();
  // Each byte OR the complement of the mask's; a missing or all-zero mask means /24.
  static boost::asio::ip::address_v4 Broadcast(
      const boost::asio::ip::address_v4& address,
      const std::optional<boost::asio::ip::address_v4>& mask);
  // The local addresses' /24 subnets (net::Slash24SubnetsOf).
  static std::vector<std::string> LocalSubnets();
};

}  // namespace lumora::tuya
