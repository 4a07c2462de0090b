#include "engine/lights/razer/razer_maker.h"

#include <utility>

namespace lumora::razer {
namespace {

lights::MakerParts Build(const lights::MakerServices& services) {
  return BuildRazerParts(services, net::NativeRazerDiscovery::Shared(), [&clock = services.clock] {
    return std::make_shared<RazerMdnsDiscovery>(net::MdnsListener::Shared(), clock);
  });
}

}  // namespace

lights::Maker RazerMaker() { return {.name = kMakerName, .build = &Build}; }

RazerDiscoveredDevice FeedRazerDiscovery::FromSighting(
    const net::NativeRazerDiscovery::Sighting& sighting) {
  return RazerDiscoveredDevice{sighting.Name, sighting.Address, sighting.Port,
                               RazerMdns::SerialFromTxt(sighting.Txt),
                               RazerMdns::ProductFromTxt(sighting.Txt)};
}

core::Task<std::vector<RazerDiscoveredDevice>> FeedRazerDiscovery::DiscoverAsync(
    core::Duration duration, core::CancellationToken token) {
  if (!feed_->IsEngaged() && make_fallback_) {
    std::shared_ptr<IRazerDiscovery> fallback;
    {
      std::lock_guard lock(mu_);
      if (!fallback_) fallback_ = make_fallback_();
      fallback = fallback_;
    }
    co_return co_await fallback->DiscoverAsync(duration, std::move(token));
  }
  const std::vector<net::NativeRazerDiscovery::Sighting> sightings =
      co_await feed_->DiscoverAsync(duration, std::move(token));
  std::vector<RazerDiscoveredDevice> out;
  out.reserve(sightings.size());
  for (const auto& sighting : sightings) out.push_back(FromSighting(sighting));
  co_return out;
}

lights::MakerParts BuildRazerParts(const lights::MakerServices& services,
                                   std::shared_ptr<net::NativeRazerDiscovery> feed,
                                   FeedRazerDiscovery::Fallback fallback) {
  // No dispatch: light list changes are applied at once on the caller's thread.
  RazerLightProvider::Options options;
  options.discovery = std::make_shared<FeedRazerDiscovery>(std::move(feed), std::move(fallback));
  options.activity = services.link_activity;
  options.sightings = services.sightings;
  auto provider = std::make_shared<RazerLightProvider>(
      services.lights, nullptr, services.runtime.GetExecutor(), services.clock, std::move(options));
  auto sweep = std::make_shared<RazerSubnetSweep>(provider, services.clock);
  return {.provider = std::make_shared<RazerNetworkProvider>(std::move(provider)),
          .subnet_sweep = std::move(sweep)};
}

core::Task<lights::SubnetSweepResult> RazerSubnetSweep::SweepAsync(std::string subnet,
                                                                   core::Duration window) {
  SubnetScanRazerDiscovery discovery([subnet] { return std::vector<std::string>{subnet}; }, clock_);
  auto progress = std::make_shared<net::SubnetScanner::Progress>();
  const std::vector<RazerDiscoveredDevice> found =
      co_await discovery.SweepAsync(window, provider_->StopToken(), progress);
  for (const RazerDiscoveredDevice& device : found) {
    if (provider_->StopToken().IsCancellationRequested()) break;
    provider_->TryAddDiscovered(device, "subnet scan");
  }
  co_return lights::SubnetSweepResult{
      .found = found.size(), .hosts = progress->total.load(), .probed = progress->probed.load()};
}

RazerNetworkProvider::RazerNetworkProvider(std::shared_ptr<RazerLightProvider> provider)
    : provider_(std::move(provider)) {}

void RazerNetworkProvider::Start() {
  {
    std::lock_guard lock(mu_);
    if (disposing_) return;
  }
  provider_->Start();
}

core::Task<void> RazerNetworkProvider::DisposeAsync() {
  {
    std::lock_guard lock(mu_);
    disposing_ = true;
  }
  co_await provider_->DisposeAsync();
}

}  // namespace lumora::razer
