#include "engine/net/discovery/host_range.h"

#include <algorithm>

namespace lumora::net {

HostRange HostRange::Of(Ipv4Subnet subnet) {
  if (subnet.prefix >= 32) return Between(subnet.address, subnet.address);
  if (subnet.prefix < 1) return {};
  const std::uint32_t mask = ~std::uint32_t{0} << (32 - subnet.prefix);
  const std::uint32_t network = subnet.address & mask;
  const std::uint32_t broadcast = network | ~mask;
  // A point-to-point /31 has no network or broadcast address to leave out.
  if (subnet.prefix == 31) return Between(network, broadcast);
  return Between(network + 1, broadcast - 1);
}

std::vector<std::string> Slash24SubnetsOf(std::span<const boost::asio::ip::address_v4> addresses) {
  std::vector<std::string> out;
  for (const boost::asio::ip::address_v4& address : addresses) {
    const auto b = address.to_bytes();
    std::string subnet =
        std::to_string(b[0]) + "." + std::to_string(b[1]) + "." + std::to_string(b[2]) + ".0/24";
    if (std::find(out.begin(), out.end(), subnet) == out.end()) out.push_back(std::move(subnet));
  }
  return out;
}

}  // namespace lumora::net
