#include "engine/lights/homeassistant/native_ha_discovery.h"

#include <utility>

namespace lumora::homeassistant {

NativeHaDiscovery::NativeHaDiscovery(std::shared_ptr<IHaDiscovery> fallback, core::IClock& clock)
    : fallback_(std::move(fallback)),
      results_(clock, net::AppFedResults<HaDiscoveredServer>::EmptyPass::kIgnored) {}

void NativeHaDiscovery::Engage() { results_.Engage(); }

bool NativeHaDiscovery::IsEngaged() const { return results_.IsEngaged(); }

void NativeHaDiscovery::BeginBrowse() { pass_.Begin(); }

void NativeHaDiscovery::AddBrowsed(std::string_view host, int port) { pass_.Add({}, host, port); }

void NativeHaDiscovery::AddBrowsedTxt(std::string_view host, std::string_view txt) {
  pass_.AddTxt(host, txt);
}

void NativeHaDiscovery::EndBrowse() {
  std::vector<HaDiscoveredServer> pass;
  for (const net::AppSighting& s : pass_.End()) {
    pass.push_back(HaMdns::FromTxt(s.Txt, s.Address, net::PortOr(s.Port, kDefaultPort)));
  }
  results_.Publish(std::move(pass));
}

core::Task<std::vector<HaDiscoveredServer>> NativeHaDiscovery::DiscoverAsync(
    core::Duration window, core::CancellationToken token) {
  if (auto fed = co_await results_.DiscoverAsync(window, token)) co_return std::move(*fed);
  co_return co_await fallback_->DiscoverAsync(window, token);
}

}  // namespace lumora::homeassistant
