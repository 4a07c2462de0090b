#include "engine/net/discovery/host_range.h"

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

}  // namespace lumora::net
