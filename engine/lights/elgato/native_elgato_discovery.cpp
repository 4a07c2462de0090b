#include "engine/lights/elgato/native_elgato_discovery.h"

#include <utility>

namespace lumora::elgato {

NativeElgatoDiscovery::NativeElgatoDiscovery(std::shared_ptr<IElgatoDiscovery> fallback,
                                             core::IClock& clock)
    : fallback_(std::move(fallback)),
      results_(clock, net::AppFedResults<ElgatoDevice>::EmptyPass::kCounts) {}

void NativeElgatoDiscovery::Engage() { results_.Engage(); }

bool NativeElgatoDiscovery::IsEngaged() const { return results_.IsEngaged(); }

void NativeElgatoDiscovery::BeginBrowse() { pass_.Begin(); }

void NativeElgatoDiscovery::AddBrowsed(std::string_view name, std::string_view host, int port) {
  pass_.Add(name, host, port);
}

void NativeElgatoDiscovery::EndBrowse() {
  std::vector<ElgatoDevice> devices;
  for (const net::AppSighting& s : pass_.End()) {
    devices.push_back(ElgatoDevice{.Name = s.Name,
                                   .Address = s.Address,
                                   .Port = net::PortOr(s.Port, ElgatoDevice::kDefaultPort)});
  }
  results_.Publish(std::move(devices));
}

core::Task<std::vector<ElgatoDevice>> NativeElgatoDiscovery::DiscoverAsync(
    core::Duration window, core::CancellationToken token) {
  if (auto fed = co_await results_.DiscoverAsync(window, token)) co_return std::move(*fed);
  co_return co_await fallback_->DiscoverAsync(window, token);
}

}  // namespace lumora::elgato
