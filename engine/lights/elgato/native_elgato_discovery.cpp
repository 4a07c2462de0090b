/*
 * Turns a sighting from the app's browser into an ElgatoDevice using only the reported name,
 * address and port, and leaves waiting and the fallback to the base class.
 */
#include "engine/lights/elgato/native_elgato_discovery.h"

#include <utility>

namespace lumora::elgato {

NativeElgatoDiscovery::NativeElgatoDiscovery(std::shared_ptr<IElgatoDiscovery> fallback,
                                             core::IClock& clock)
    : BrowseFedDiscovery(std::move(fallback), clock, EmptyPass::kCounts) {}

ElgatoDevice NativeElgatoDiscovery::FromSighting(const net::AppSighting& s) const {
  return ElgatoDevice{.Name = s.Name,
                      .Address = s.Address,
                      .Port = net::PortOr(s.Port, ElgatoDevice::kDefaultPort)};
}

}  // namespace lumora::elgato
