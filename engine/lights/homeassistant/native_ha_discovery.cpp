/*
 * Leaves the browse passes and waiting to BrowseFedDiscovery and supplies two choices: empty
 * passes are ignored, and a sighting is read from its TXT strings.
 */
#include "engine/lights/homeassistant/native_ha_discovery.h"

#include <utility>

namespace lumora::homeassistant {

NativeHaDiscovery::NativeHaDiscovery(std::shared_ptr<IHaDiscovery> fallback, core::IClock& clock)
    : BrowseFedDiscovery(std::move(fallback), clock, EmptyPass::kIgnored) {}

HaDiscoveredServer NativeHaDiscovery::FromSighting(const net::AppSighting& s) const {
  return HaMdns::FromTxt(s.Txt, s.Address, net::PortOr(s.Port, kDefaultPort));
}

}  // namespace lumora::homeassistant
