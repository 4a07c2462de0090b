// Reading Elgato lights out of mDNS responses for "_elg._tcp.local", and the engine's own mDNS
// discovery over the shared listener.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/lights/elgato/i_elgato_discovery.h"
#include "engine/lights/kit/mdns_service_discovery.h"
#include "engine/net/discovery/mdns.h"

namespace lumora::elgato {

struct ElgatoMdns {
  static constexpr char kService[] = "_elg._tcp.local";

  // Zero or one device from the records of one response.
  static std::vector<ElgatoDevice> DevicesFrom(std::span<const net::Mdns::Record> records);
  // The value after "key=" of the first text that has it (key ignoring case); none without one.
  static std::optional<std::string> TxtValue(std::span<const std::string> texts,
                                             std::string_view key);
  // The first "dt=" value made of decimal digits only that fits 32 bits.
  static std::optional<int> BoardTypeFromTxt(std::span<const std::string> texts);
};

// The engine's own browse; cancellation surfaces as OperationCanceled.
using MdnsDiscovery =
    lights::kit::MdnsServiceDiscovery<IElgatoDiscovery, ElgatoMdns, lights::kit::OnCancel::kThrows>;

}  // namespace lumora::elgato
