#include "engine/lights/wled/wled_maker.h"

#include <stdexcept>
#include <string>
#include <utility>

#include "engine/lights/kit/test_intervals.h"
#include "engine/lights/wled/native_wled_discovery.h"
#include "engine/lights/wled/subnet_scan_wled_discovery.h"
#include "engine/lights/wled/wled_mdns.h"

namespace lumora::wled {
namespace {

// One subnet swept for WLED devices, each handed to the provider under its stop signal.
class WledSubnetSweep final : public lights::ISubnetSweep {
 public:
  static constexpr core::Duration kRecognitionTime = std::chrono::seconds(3);

  // The provider, the factory and the clock must outlive the sweep; each sweep makes its probes
  // HTTP client from the factory, so nothing is made while the maker is idle.
  WledSubnetSweep(std::shared_ptr<WledLightProvider> provider, http::IHttpClientFactory& http,
                  core::IClock& clock, SubnetScanWledDiscovery::Options options)
      : provider_(std::move(provider)), http_(http), clock_(clock), options_(std::move(options)) {}

  core::Duration RecognitionTime() const override { return kRecognitionTime; }
  core::Task<lights::SubnetSweepResult> SweepAsync(std::string subnet,
                                                   core::Duration window) override {
    SubnetScanWledDiscovery discovery([subnet] { return std::vector<std::string>{subnet}; },
                                      http_.Make({.timeout = kRecognitionTime}), clock_, options_);
    const core::CancellationToken stop = provider_->StopToken();
    SubnetScanWledDiscovery::Sweep sweep = co_await discovery.SweepAsync(window, stop);
    for (const WledDevice& device : sweep.devices) {
      try {
        co_await provider_->TryAddAsync(device, stop);
      } catch (const core::OperationCanceled&) {
        break;  // the provider stops: what was found is still counted
      }
    }
    co_return lights::SubnetSweepResult{
        .found = sweep.devices.size(), .hosts = sweep.hosts, .probed = sweep.probed};
  }

 private:
  std::shared_ptr<WledLightProvider> provider_;
  http::IHttpClientFactory& http_;
  core::IClock& clock_;
  SubnetScanWledDiscovery::Options options_;
};

lights::MakerParts Build(const lights::MakerServices& services) {
  WledLightProvider::Options options;
  options.http = services.http.Make({.timeout = WledLightProvider::kHttpTimeout});
  options.sightings = services.sightings;
  lights::kit::CapTestIntervals(
      services.environment, kTestIntervalVariable, "wled", "whole number",
      {&options.empty_browse_interval, &options.browse_interval, &options.refresh_interval});
  // The app's browse feed (through the engine's "_wled._tcp" feed), the engine's mDNS until
  // engaged.
  if (!services.mdns) throw std::invalid_argument("The WLED maker needs the mDNS listener.");
  auto feed = std::make_shared<NativeWledDiscovery>(
      std::make_shared<WledMdnsDiscovery>(*services.mdns, services.clock), services.clock);
  if (services.wled_service_feed) services.wled_service_feed->ConnectWled(feed);
  auto provider = std::make_shared<WledLightProvider>(services.lights, std::move(feed), nullptr,
                                                      services.runtime.GetExecutor(),
                                                      services.clock, std::move(options));
  SubnetScanWledDiscovery::Options sweep;
  sweep.sightings = services.sightings;
  auto subnet_sweep =
      std::make_shared<WledSubnetSweep>(provider, services.http, services.clock, sweep);
  return {.provider = std::make_shared<WledNetworkProvider>(std::move(provider)),
          .subnet_sweep = std::move(subnet_sweep)};
}

}  // namespace

lights::Maker WledMaker() { return {.name = kMakerName, .build = &Build}; }

}  // namespace lumora::wled
