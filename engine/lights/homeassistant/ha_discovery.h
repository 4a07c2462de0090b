// Finding Home Assistant servers: what one announcement of "_home-assistant._tcp.local" says, the
// discovery interface the provider and the pairing flow use, and the engine's own mDNS discovery.
#pragma once

#include <boost/asio/ip/address.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/runtime/cancellation.h"
#include "engine/base/runtime/clock.h"
#include "engine/base/runtime/task.h"
#include "engine/lights/kit/device_discovery.h"
#include "engine/lights/kit/mdns_service_discovery.h"
#include "engine/net/discovery/mdns_listener.h"

namespace lumora::homeassistant {

struct HaDiscoveredServer {
  std::optional<std::string> ServerId;  // 32 lower-case hex digits
  std::string Url;
  std::string Name;
  std::optional<boost::asio::ip::address> Address;
  friend bool operator==(const HaDiscoveredServer&, const HaDiscoveredServer&) = default;
};

using IHaDiscovery = lights::kit::IDeviceDiscovery<HaDiscoveredServer>;

class HaMdns {
 public:
  static constexpr char kService[] = "_home-assistant._tcp.local";

  // Zero or one server from the records of one response.
  static std::vector<HaDiscoveredServer> DevicesFrom(std::span<const net::MdnsRecord> records);
  // One server per id, or per URL without one.
  static std::string KeyOf(const HaDiscoveredServer& s) { return s.ServerId ? *s.ServerId : s.Url; }
  static HaDiscoveredServer FromTxt(const std::vector<std::string>& txt,
                                    const boost::asio::ip::address& address, int port);
  // The hex digits of the text in lower case when exactly 32 remain, else none.
  static std::optional<std::string> ServerId(std::optional<std::string_view> text);
};

// Browses with the engine's own mDNS listener; a cancelled browse answers what it found.
using MdnsHaDiscovery =
    lights::kit::MdnsServiceDiscovery<IHaDiscovery, HaMdns, lights::kit::OnCancel::kAnswersFound>;

}  // namespace lumora::homeassistant
