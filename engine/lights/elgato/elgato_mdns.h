// Reading Elgato lights out of mDNS responses for "_elg._tcp.local", and the engine's own mDNS
// discovery over the shared listener.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/runtime/clock.h"
#include "engine/lights/elgato/i_elgato_discovery.h"
#include "engine/net/discovery/mdns.h"
#include "engine/net/discovery/mdns_listener.h"

namespace lumora::elgato {

struct ElgatoMdns {
  static constexpr char kService[] = "_elg._tcp.local";
  static constexpr char kServiceMark[] = "_elg._tcp";

  // Zero or one device from the records of one response.
  static std::vector<ElgatoDevice> DevicesFrom(std::span<const net::Mdns::Record> records);
  // The value after "key=" of the first text that has it (key ignoring case); none without one.
  static std::optional<std::string> TxtValue(std::span<const std::string> texts,
                                             std::string_view key);
  // The first "dt=" value made of decimal digits only that fits 32 bits.
  static std::optional<int> BoardTypeFromTxt(std::span<const std::string> texts);
};

class MdnsDiscovery final : public IElgatoDiscovery {
 public:
  // The listener and clock must outlive the discovery.
  MdnsDiscovery(net::MdnsListener& listener, core::IClock& clock)
      : listener_(listener), clock_(clock) {}

  // One device per address, the latest response winning; cancellation surfaces as
  // OperationCanceled.
  core::Task<std::vector<ElgatoDevice>> DiscoverAsync(core::Duration window,
                                                      core::CancellationToken token) override;

 private:
  net::MdnsListener& listener_;
  core::IClock& clock_;
};

}  // namespace lumora::elgato
