/*
 * Assembles the Razer maker's parts: a provider that finds lights through the app's browse feed, a
 * subnet sweep and a Bluetooth pairing flow. All three share one RazerLightProvider, so lights
 * found by a sweep or joined by pairing end up with the provider that runs the discovered ones.
 * Build checks the services and supplies the engine's own mDNS browse as the fallback, then
 * BuildRazerParts does the wiring. The provider's stop token also ends sweeps and real pairing
 * flows.
 */
#include "engine/lights/razer/razer_maker.h"

#include <mutex>
#include <stdexcept>
#include <utility>

#include "engine/lights/razer/razer_pairing.h"
#include "engine/net/ble/ble_bridge.h"
#include "engine/net/ble/ble_razer_scanner.h"

namespace lumora::razer {
namespace {

// The lights of the app's browse feed, their serial and product read from the TXT data; until the
// app engages the feed, the lights of the fallback (the engine's own browse), made on first use.
class FeedRazerDiscovery final : public IRazerDiscovery {
 public:
  FeedRazerDiscovery(std::shared_ptr<net::NativeRazerDiscovery> feed,
                     RazerDiscoveryFallback fallback)
      : feed_(std::move(feed)), make_fallback_(std::move(fallback)) {}

  core::Task<std::vector<RazerDiscoveredDevice>> DiscoverAsync(
      core::Duration duration, core::CancellationToken token) override {
    // Asked anew on each pass, so discovery moves over to the feed on the first pass after the app
    // engages it. Without a fallback maker the feed is used even while it is not engaged.
    if (!feed_->IsEngaged() && make_fallback_) {
      std::shared_ptr<IRazerDiscovery> fallback;
      {
        // The lock covers the making, so overlapping passes share one fallback. The pointer is
        // copied out because the browse below suspends, and a mutex must not be held across that.
        // The maker has to return a discovery, as the result is used without a null check.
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
    for (const auto& s : sightings) {
      out.push_back(RazerDiscoveredDevice{s.Name, s.Address, s.Port,
                                          RazerMdns::SerialFromTxt(s.Txt),
                                          RazerMdns::ProductFromTxt(s.Txt)});
    }
    co_return out;
  }

 private:
  const std::shared_ptr<net::NativeRazerDiscovery> feed_;
  const RazerDiscoveryFallback make_fallback_;
  std::mutex mu_;
  // Declared after make_fallback_ and so destroyed before it, while the listener captured by that
  // function is still held.
  std::shared_ptr<IRazerDiscovery> fallback_;
};

lights::MakerParts Build(const lights::MakerServices& services) {
  // Checked up front, since the fallback made later dereferences the listener.
  if (!services.mdns || !services.wled_service_feed) {
    throw std::invalid_argument("The Razer maker needs the mDNS listener and the app's feed.");
  }
  // The listener is captured as a shared pointer and kept alive by the function, but the clock is
  // a reference and must outlive the parts.
  lights::MakerParts parts = BuildRazerParts(
      services, services.wled_service_feed, [listener = services.mdns, &clock = services.clock] {
        return std::make_shared<RazerMdnsDiscovery>(*listener, clock);
      });
  // The C interface feeds the shared service's passes through the Razer family's functions.
  parts.browse_feed = services.wled_service_feed;
  return parts;
}

}  // namespace

lights::Maker RazerMaker() { return {.name = kMakerName, .build = &Build}; }

lights::MakerParts BuildRazerParts(const lights::MakerServices& services,
                                   std::shared_ptr<net::NativeRazerDiscovery> feed,
                                   RazerDiscoveryFallback fallback) {
  // No dispatch: light list changes are applied at once on the caller's thread.
  RazerLightProvider::Options options;
  options.discovery = std::make_shared<FeedRazerDiscovery>(std::move(feed), std::move(fallback));
  options.activity = services.link_activity;
  options.sightings = services.sightings;
  auto provider = std::make_shared<RazerLightProvider>(
      services.lights, nullptr, services.runtime.GetExecutor(), services.clock, std::move(options));
  auto sweep = std::make_shared<RazerSubnetSweep>(provider, services.clock);
  lights::MakerParts parts{.provider = std::make_shared<RazerNetworkProvider>(provider),
                           .subnet_sweep = std::move(sweep)};
  // The last use of the local pointer, so it can be moved; the sweep and the handle already hold
  // their own copies.
  parts.pairing.push_back(PairingRegistration(services, std::move(provider)));
  return parts;
}

lights::PairingFlowRegistration PairingRegistration(const lights::MakerServices& services,
                                                    std::shared_ptr<RazerLightProvider> provider) {
  const std::shared_ptr<net::BleBridge> bridge = services.bluetooth;
  // One scanner serves every scan.
  auto scanner = bridge ? std::make_shared<net::BleRazerScanner>(bridge, services.clock) : nullptr;
  // Lets the provider's shutdown cancel real pairing flows too.
  const core::CancellationToken stop = provider->StopToken();
  RazerPairing::Parts parts;
  // This function and the connect one are coroutines that read their captures from the function
  // object, not from a copy of their own. The object must therefore outlive the running task;
  // RazerPairing sees to that by storing the parts and keeping itself alive during a flow.
  parts.find = [scanner](core::Duration window,
                         core::CancellationToken token) -> core::Task<net::RazerBleSighting> {
    // Without Bluetooth the scan gets a sighting with no device id, which the pairing flow reports
    // as no light found.
    if (!scanner) co_return net::RazerBleSighting{};
    co_return co_await scanner->FindStrongestAsync(window, std::move(token));
  };
  parts.connect =
      [bridge](std::string device_id) -> core::Task<std::shared_ptr<net::IRazerBleLink>> {
    if (!bridge) co_return nullptr;
    co_return co_await bridge->ConnectRazerAsync(std::move(device_id));
  };
  parts.pair = [provider](std::shared_ptr<net::IRazerBleLink> link, std::string ssid,
                          std::string password, core::CancellationToken token) {
    return provider->PairAsync(std::move(link), std::move(ssid), std::move(password), {},
                               std::move(token));
  };
  auto real = RazerPairing::CreateReal(std::move(parts), services.clock, stop);
  // Holds references, so the mode and the clock must outlive this function and the flows it makes.
  auto make_mock = [&mode = services.mock_pairing,
                    &clock = services.clock]() -> std::shared_ptr<lights::IPairingFlow> {
    return RazerPairing::CreateMock(mode, clock);
  };
  return {.family = kPairingFamily,
          .fault_tag = kPairingFaultTag,
          .real = std::move(real),
          .make_mock = std::move(make_mock)};
}

core::Task<lights::SubnetSweepResult> RazerSubnetSweep::SweepAsync(std::string subnet,
                                                                   core::Duration window) {
  // Made for this one sweep and kept in the coroutine's frame, so it lasts until the scan has
  // finished.
  SubnetScanRazerDiscovery discovery([subnet] { return std::vector<std::string>{subnet}; }, clock_);
  auto progress = std::make_shared<net::SubnetScanner::Progress>();
  const std::vector<RazerDiscoveredDevice> found =
      co_await discovery.SweepAsync(window, provider_->StopToken(), progress);
  for (const RazerDiscoveredDevice& device : found) {
    // Looked at before each light, so a provider that is stopping takes no more of them.
    if (provider_->StopToken().IsCancellationRequested()) break;
    provider_->TryAddDiscovered(device, "subnet scan");
  }
  co_return lights::SubnetSweepResult{
      .found = found.size(), .hosts = progress->total.load(), .probed = progress->probed.load()};
}

}  // namespace lumora::razer
