// Reading WLED devices out of mDNS answers for "_wled._tcp.local" (Razer lights that advertise
// the same service are left out), and the engine's own mDNS discovery over the shared listener.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/base/runtime/clock.h"
#include "engine/lights/wled/i_wled_discovery.h"
#include "engine/net/discovery/mdns.h"
#include "engine/net/discovery/mdns_listener.h"

namespace lumora::wled {

struct WledMdns {
  static constexpr char kService[] = "_wled._tcp.local";
  static constexpr char kServiceMark[] = "_wled._tcp";

  // None or one device from the records of one answer.
  static std::vector<WledDevice> DevicesFrom(std::span<const net::Mdns::Record> records);
  // The MAC of the first entry that begins "mac=" (the letters in any case), normalised; none
  // without such an entry.
  static std::optional<std::string> SerialFromTxt(std::span<const std::string> entries);
};

class WledMdnsDiscovery final : public IWledDiscovery {
 public:
  // The listener and clock must outlive the discovery.
  WledMdnsDiscovery(net::MdnsListener& listener, core::IClock& clock)
      : listener_(listener), clock_(clock) {}

  // One device per address; cancellation surfaces as OperationCanceled.
  core::Task<std::vector<WledDevice>> DiscoverAsync(core::Duration window,
                                                    core::CancellationToken token) override;

 private:
  net::MdnsListener& listener_;
  core::IClock& clock_;
};

}  // namespace lumora::wled
