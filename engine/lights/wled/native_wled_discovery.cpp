/*
 * Turns the WLED sightings of one browse pass into device records and publishes them through the
 * second Commit overload.
 */
#include "engine/lights/wled/native_wled_discovery.h"

#include <utility>

#include "engine/lights/wled/wled_mdns.h"

namespace lumora::wled {

NativeWledDiscovery::NativeWledDiscovery(std::shared_ptr<IWledDiscovery> fallback,
                                         core::IClock& clock)
    : AppFedDiscovery(std::move(fallback), clock, EmptyPass::kCounts) {}

void NativeWledDiscovery::Commit(std::vector<net::NativeRazerDiscovery::Sighting> wled) {
  std::vector<WledDevice> devices;
  devices.reserve(wled.size());
  for (const auto& s : wled) {
    // A port of 0 or less counts as not advertised and becomes 80.
    devices.push_back(
        WledDevice{.Name = s.Name,
                   .Address = s.Address,
                   .Port = s.AdvertisedPort > 0 ? s.AdvertisedPort : WledDevice::kDefaultPort,
                   .Serial = WledMdns::SerialFromTxt(s.Txt)});
  }
  // The argument now holds devices, so this picks the publishing overload and does not recurse.
  Commit(std::move(devices));
}

}  // namespace lumora::wled
