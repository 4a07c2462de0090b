#include "engine/lights/tuya/tuya_network.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include "engine/net/discovery/host_range.h"

namespace lumora::tuya {

using boost::asio::ip::address_v4;

std::vector<TuyaInterface> TuyaNetwork::LocalInterfaces() {
  std::vector<TuyaInterface> out;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return out;
  for (const ifaddrs* i = list; i != nullptr; i = i->ifa_next) {
    if (i->ifa_addr == nullptr || i->ifa_addr->sa_family != AF_INET) continue;
    if ((i->ifa_flags & IFF_UP) == 0 || (i->ifa_flags & IFF_LOOPBACK) != 0) continue;
    const auto* in = reinterpret_cast<const sockaddr_in*>(i->ifa_addr);
    const address_v4 address(ntohl(in->sin_addr.s_addr));
    if (address.is_loopback()) continue;
    std::optional<address_v4> mask;
    if (i->ifa_netmask != nullptr && i->ifa_netmask->sa_family == AF_INET) {
      mask =
          address_v4(ntohl(reinterpret_cast<const sockaddr_in*>(i->ifa_netmask)->sin_addr.s_addr));
    }
    out.push_back({address, Broadcast(address, mask)});
  }
  freeifaddrs(list);
  return out;
}

address_v4 TuyaNetwork::Broadcast(const address_v4& address,
                                  const std::optional<address_v4>& mask) {
  const std::uint32_t m =
      mask && mask->to_uint() != 0 ? mask->to_uint() : address_v4(0xFFFFFF00u).to_uint();
  return address_v4(address.to_uint() | ~m);
}

std::vector<std::string> TuyaNetwork::LocalSubnets() {
  std::vector<address_v4> addresses;
  for (const TuyaInterface& i : LocalInterfaces()) addresses.push_back(i.Address);
  return net::Slash24SubnetsOf(addresses);
}

}  // namespace lumora::tuya
