// Whether a light that answers is still on its own set-up access point (network name: product
// name, one blank, hexadecimal digits) with this computer joined to it, so that its address is
// this computer's gateway.
#pragma once

#include <boost/asio/ip/address.hpp>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/lights/elgato/elgato_device.h"
#include "engine/lights/elgato/elgato_records.h"

namespace lumora::elgato {

struct ElgatoSetupMode {
  using GatewayTest = std::function<bool(const boost::asio::ip::address&)>;

  struct Route {
    std::string interface_name;
    boost::asio::ip::address gateway;
  };

  // True, false, or none when the product name or the network name is missing or empty. Without
  // a gateway test, IsLocalGateway.
  static std::optional<bool> IsOnItsOwnSetupAp(const ElgatoDevice& device,
                                               const AccessoryInfo& info,
                                               const GatewayTest& is_local_gateway = {});
  // True when an interface that is up lists the address among its gateways (IPv4 routes of
  // /proc/net/route, IPv6 routes of /proc/net/ipv6_route).
  static bool IsLocalGateway(const boost::asio::ip::address& address);
  static bool IsLocalGateway(const boost::asio::ip::address& address,
                             const std::vector<Route>& routes,
                             const std::set<std::string>& up_interfaces);

  // The gateway routes of /proc/net/route text; malformed lines are skipped.
  static std::vector<Route> ParseIpv4Routes(std::string_view text);
  // The gateway routes of /proc/net/ipv6_route text; malformed lines are skipped.
  static std::vector<Route> ParseIpv6Routes(std::string_view text);
};

}  // namespace lumora::elgato
