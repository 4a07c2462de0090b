#include "engine/lights/elgato/elgato_maker.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "engine/lights/elgato/elgato_key_light_client.h"
#include "engine/lights/elgato/elgato_mdns.h"
#include "engine/lights/elgato/elgato_pairing_flow.h"
#include "engine/lights/elgato/elgato_wifi_setup.h"
#include "engine/lights/elgato/linux_elgato_setup.h"
#include "engine/lights/elgato/native_elgato_discovery.h"
#include "engine/lights/elgato/subnet_scan_elgato_discovery.h"
#include "engine/lights/kit/test_intervals.h"
#include "engine/net/discovery/mdns_listener.h"

namespace lumora::elgato {
namespace {

net::MdnsListener& Listener(const lights::MakerServices& services) {
  if (!services.mdns) throw std::invalid_argument("The Elgato maker needs the mDNS listener.");
  return *services.mdns;
}

// The Wi-Fi set-up flow of new lights for the facade's pairing registry, built idle: it adds a
// joined light through the provider, and its steps end when the provider stops.
lights::PairingFlowRegistration SetupRegistration(const lights::MakerServices& services,
                                                  std::shared_ptr<ElgatoLightProvider> provider) {
  // Its own client with a 5 s limit per request, for the light on its set-up network.
  std::shared_ptr<http::IHttpClient> http = services.http.Make({.timeout = kSetupHttpTimeout});
  auto wifi = std::make_shared<ElgatoWifiSetup>(
      http, [settings = services.settings]() -> std::optional<std::string> {
        return settings->GetText(kSetupBaseKeySetting);
      });
  auto flow = std::make_shared<ElgatoPairingFlow>(
      ElgatoPairingFlow::Parts{
          .discovery = std::make_shared<MdnsDiscovery>(Listener(services), services.clock),
          .client_factory =
              [http](const ElgatoDevice& device) -> std::shared_ptr<IElgatoLightClient> {
            return std::make_shared<ElgatoKeyLightClient>(http, device.BaseUri());
          },
          .wifi_setup = std::move(wifi),
          .is_local_gateway = {}},
      services.clock);
  // The joined light goes through the provider's own add, under the provider's own stop.
  const core::CancellationToken stop = provider->StopToken();
  auto add = [provider, stop](ElgatoDevice device) {
    return provider->TryAddAsync(std::move(device), stop);
  };
  auto real = LinuxElgatoSetup::Create(LinuxElgatoSetup::RealSteps(flow, std::move(add)), stop);
  auto make_mock = [&lights = services.lights, &mode = services.mock_pairing,
                    &clock = services.clock]() -> std::shared_ptr<lights::IPairingFlow> {
    return LinuxElgatoSetup::Create(LinuxElgatoSetup::MockSteps(lights, mode, clock));
  };
  return {.family = kSetupFamily,
          .fault_tag = kSetupFaultTag,
          .real = std::move(real),
          .make_mock = std::move(make_mock)};
}

// One subnet swept for Elgato lights, each handed to the provider under its stop signal.
class ElgatoSubnetSweep final : public lights::ISubnetSweep {
 public:
  static constexpr core::Duration kRecognitionTime = std::chrono::seconds(3);

  // The provider, the factory and the clock must outlive the sweep; each sweep makes its probes
  // HTTP client from the factory, so nothing is made while the maker is idle.
  ElgatoSubnetSweep(std::shared_ptr<ElgatoLightProvider> provider, http::IHttpClientFactory& http,
                    core::IClock& clock)
      : provider_(std::move(provider)), http_(http), clock_(clock) {}

  core::Duration RecognitionTime() const override { return kRecognitionTime; }
  core::Task<lights::SubnetSweepResult> SweepAsync(std::string subnet,
                                                   core::Duration window) override {
    auto progress = std::make_shared<net::SubnetScanner::Progress>();
    SubnetScanElgatoDiscovery discovery(
        [subnet] { return std::optional(std::vector<std::string>{subnet}); }, clock_,
        {.http = http_.Make({.timeout = kRecognitionTime}), .progress = progress});
    const core::CancellationToken stop = provider_->StopToken();
    const std::vector<ElgatoDevice> devices = co_await discovery.DiscoverAsync(window, stop);
    for (const ElgatoDevice& device : devices) {
      try {
        co_await provider_->TryAddAsync(device, stop);
      } catch (const core::OperationCanceled&) {
        break;  // the provider stops: what was found is still counted
      }
    }
    co_return lights::SubnetSweepResult{.found = devices.size(),
                                        .hosts = progress->total.load(),
                                        .probed = progress->probed.load()};
  }

 private:
  std::shared_ptr<ElgatoLightProvider> provider_;
  http::IHttpClientFactory& http_;
  core::IClock& clock_;
};

lights::MakerParts Build(const lights::MakerServices& services) {
  ElgatoLightProvider::Options options = ProviderOptions(services.environment);
  options.sightings = services.sightings;
  // One client for every light: its connections are kept alive between refreshes.
  std::shared_ptr<http::IHttpClient> http =
      services.http.Make({.timeout = ElgatoLightProvider::kHttpTimeout});
  options.client_factory =
      [http](const ElgatoDevice& device) -> std::shared_ptr<IElgatoLightClient> {
    return std::make_shared<ElgatoKeyLightClient>(http, device.BaseUri());
  };
  // The app's browse feed, which the C interface feeds (the engine's own mDNS until engaged);
  // the provider's loops run on the engine's pool and add lights from there.
  auto feed = std::make_shared<NativeElgatoDiscovery>(
      std::make_shared<MdnsDiscovery>(Listener(services), services.clock), services.clock);
  auto provider = std::make_shared<ElgatoLightProvider>(services.lights, feed, nullptr,
                                                        services.runtime.GetExecutor(),
                                                        services.clock, std::move(options));
  auto subnet_sweep = std::make_shared<ElgatoSubnetSweep>(provider, services.http, services.clock);
  lights::MakerParts parts{.provider = std::make_shared<ElgatoNetworkProvider>(provider)};
  parts.subnet_sweep = std::move(subnet_sweep);
  parts.browse_feed = std::move(feed);
  parts.pairing.push_back(SetupRegistration(services, provider));
  return parts;
}

}  // namespace

lights::Maker ElgatoMaker() { return {.name = kMakerName, .build = &Build}; }

ElgatoLightProvider::Options ProviderOptions(const core::EnvironmentReader& environment) {
  ElgatoLightProvider::Options options;
  lights::kit::CapTestIntervals(
      environment, kTestIntervalVariable, "elgato", "whole number of milliseconds",
      {&options.quick_rediscovery, &options.rediscovery, &options.refresh});
  return options;
}

}  // namespace lumora::elgato
