/*
 * Turns each service the app browsed into a Hue bridge record, which the base class publishes as a
 * list when the pass ends.
 */
#include "engine/lights/hue/native_hue_discovery.h"

#include <utility>

namespace lumora::hue {

NativeHueDiscovery::NativeHueDiscovery(std::shared_ptr<IHueDiscovery> fallback, core::IClock& clock)
    : BrowseFedDiscovery(std::move(fallback), clock, EmptyPass::kIgnored) {}

HueDiscoveredBridge NativeHueDiscovery::FromSighting(const net::AppSighting& s) const {
  // The id comes from the TXT strings, so they must be added before the pass ends.
  return HueDiscoveredBridge{.BridgeId = HueMdns::BridgeIdFromTxt(s.Txt),
                             .Address = HueMdns::Authority(
                                 s.Address.to_string(), net::PortOr(s.Port, HueMdns::kDefaultPort)),
                             .Name = s.Name.empty() ? "Hue Bridge" : s.Name};
}

}  // namespace lumora::hue
