#include "engine/lights/hue/native_hue_discovery.h"

#include <utility>

namespace lumora::hue {

NativeHueDiscovery::NativeHueDiscovery(std::shared_ptr<IHueDiscovery> fallback, core::IClock& clock)
    : fallback_(std::move(fallback)),
      results_(clock, net::AppFedResults<HueDiscoveredBridge>::EmptyPass::kIgnored) {}

void NativeHueDiscovery::Engage() { results_.Engage(); }

bool NativeHueDiscovery::IsEngaged() const { return results_.IsEngaged(); }

void NativeHueDiscovery::BeginBrowse() { pass_.Begin(); }

void NativeHueDiscovery::AddBrowsed(std::string_view name, std::string_view host, int port) {
  pass_.Add(name, host, port);
}

void NativeHueDiscovery::AddBrowsedTxt(std::string_view host, std::string_view txt) {
  pass_.AddTxt(host, txt);
}

void NativeHueDiscovery::EndBrowse() {
  std::vector<HueDiscoveredBridge> pass;
  for (const net::AppSighting& s : pass_.End()) {
    pass.push_back(HueDiscoveredBridge{
        .BridgeId = HueMdns::BridgeIdFromTxt(s.Txt),
        .Address =
            HueMdns::Authority(s.Address.to_string(), net::PortOr(s.Port, HueMdns::kDefaultPort)),
        .Name = s.Name.empty() ? "Hue Bridge" : s.Name});
  }
  results_.Publish(std::move(pass));
}

core::Task<std::vector<HueDiscoveredBridge>> NativeHueDiscovery::DiscoverAsync(
    core::Duration window, core::CancellationToken cancel) {
  if (auto fed = co_await results_.DiscoverAsync(window, cancel)) co_return std::move(*fed);
  co_return co_await fallback_->DiscoverAsync(window, cancel);
}

}  // namespace lumora::hue
