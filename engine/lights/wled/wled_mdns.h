// Reading WLED devices out of mDNS answers for "_wled._tcp.local" (Razer lights that advertise
// the same service are left out), and the engine's own mDNS discovery over the shared listener.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/lights/kit/mdns_service_discovery.h"
#include "engine/lights/wled/i_wled_discovery.h"
#include "engine/net/discovery/mdns.h"

namespace lumora::wled {

struct WledMdns {
  static constexpr char kService[] = "_wled._tcp.local";

  // None or one device from the records of one answer.
  static std::vector<WledDevice> DevicesFrom(std::span<const net::Mdns::Record> records);
  // The MAC of the first entry that begins "mac=" (the letters in any case), normalised; none
  // without such an entry.
  static std::optional<std::string> SerialFromTxt(std::span<const std::string> entries);
};

// The engine's own browse; cancellation surfaces as OperationCanceled.
using WledMdnsDiscovery =
    lights::kit::MdnsServiceDiscovery<IWledDiscovery, WledMdns, lights::kit::OnCancel::kThrows>;

}  // namespace lumora::wled
