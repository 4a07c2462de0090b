#include "engine/lights/wled/native_wled_discovery.h"

#include "engine/lights/wled/wled_mdns.h"

namespace lumora::wled {

NativeWledDiscovery::NativeWledDiscovery(std::shared_ptr<IWledDiscovery> fallback,
                                         core::IClock& clock)
    : fallback_(std::move(fallback)),
      results_(clock, net::AppFedResults<WledDevice>::EmptyPass::kCounts) {}

void NativeWledDiscovery::Engage() { results_.Engage(); }

bool NativeWledDiscovery::IsEngaged() const { return results_.IsEngaged(); }

void NativeWledDiscovery::Commit(std::vector<net::NativeRazerDiscovery::Sighting> wled) {
  std::vector<WledDevice> devices;
  devices.reserve(wled.size());
  for (const auto& s : wled) {
    devices.push_back(
        WledDevice{.Name = s.Name,
                   .Address = s.Address,
                   .Port = s.AdvertisedPort > 0 ? s.AdvertisedPort : WledDevice::kDefaultPort,
                   .Serial = WledMdns::SerialFromTxt(s.Txt)});
  }
  Commit(std::move(devices));
}

void NativeWledDiscovery::Commit(std::vector<WledDevice> devices) {
  results_.Publish(std::move(devices));
}

core::Task<std::vector<WledDevice>> NativeWledDiscovery::DiscoverAsync(
    core::Duration window, core::CancellationToken token) {
  if (auto fed = co_await results_.DiscoverAsync(window, token)) co_return std::move(*fed);
  co_return co_await fallback_->DiscoverAsync(window, token);
}

}  // namespace lumora::wled
