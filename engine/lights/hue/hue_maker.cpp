/*
 * Puts together what the engine needs for Hue: a provider for the lights, a browse feed and a
 * pairing flow, joined by shared objects. Build makes one discovery feed that both the provider
 * and the pairing flow search with, and hands the flow functions that call the same provider and
 * one bridge probe. A bridge that is paired therefore goes through adopt straight into the running
 * provider. HueMaker only names Build; nothing is created until Build is called.
 */
#include "engine/lights/hue/hue_maker.h"

#include <unistd.h>

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "engine/lights/hue/hue_bridge_client.h"
#include "engine/lights/hue/hue_bridge_probe.h"
#include "engine/lights/hue/hue_pairing_flow.h"
#include "engine/lights/hue/native_hue_discovery.h"

namespace lumora::hue {

namespace {

// The cloud discovery the setting names, read at each search: empty means none.
class SettingCloudDiscovery final : public IHueDiscovery {
 public:
  SettingCloudDiscovery(core::ISettingsService& settings, http::IHttpClientFactory& http,
                        core::IClock& clock)
      : settings_(settings),
        clock_(clock),
        http_(http.Make(http::HttpClientOptions{.timeout = std::chrono::seconds(10)})) {}

  core::Task<std::vector<HueDiscoveredBridge>> DiscoverAsync(
      core::Duration window, core::CancellationToken cancel) override {
    // A setting that was never stored falls back to the default endpoint, while one stored as
    // empty text switches the cloud search off.
    const std::string endpoint = settings_.GetText(HueCloudDiscovery::kEndpointSetting)
                                     .value_or(HueCloudDiscovery::kDefaultEndpoint);
    if (endpoint.empty()) co_return std::vector<HueDiscoveredBridge>{};
    HueCloudDiscovery cloud(http_, endpoint, clock_);
    // Awaited here instead of handing the task on, because cloud lives in this coroutine and has
    // to last until its search ends.
    co_return co_await cloud.DiscoverAsync(window, std::move(cancel));
  }

 private:
  core::ISettingsService& settings_;
  core::IClock& clock_;
  const std::shared_ptr<http::IHttpClient> http_;
};

std::string HostName() {
  char name[256] = {};
  // One byte less than the buffer is offered, so the text stays terminated by the zeroed last byte
  // even when a long name is cut. On failure the name is empty, and the pairing flow then uses its
  // fixed device name.
  if (::gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

lights::MakerParts Build(const lights::MakerServices& services) {
  if (!services.mdns) throw std::invalid_argument("The Hue maker needs the mDNS listener.");
  // The app's browse feed, with the engine's own mDNS until the app engages it.
  auto feed = std::make_shared<NativeHueDiscovery>(
      std::make_shared<MdnsHueDiscovery>(*services.mdns, services.clock), services.clock);
  // A second reference to the feed under its search interface; feed itself is moved into the parts
  // at the end.
  const std::shared_ptr<IHueDiscovery> discovery = feed;
  // The services outlive every part, so the store and the clients may keep references to them.
  auto store = std::make_shared<SettingsHueBridgeStore>(*services.settings, *services.credentials);
  HueClientFactory client_factory = [&http = services.http,
                                     &clock = services.clock](const HueBridgeRecord& r) {
    return std::make_shared<HueBridgeClient>(http, clock, r.Address, r.AppKey, r.BridgeId,
                                             r.PinnedThumbprint);
  };
  const HueProviderEnvironment environment{.executor = services.runtime.GetExecutor(),
                                           .blocking = services.runtime.BlockingExecutor(),
                                           .clock = &services.clock};
  auto inner = std::make_shared<HueLightProvider>(services.lights, std::move(store), discovery,
                                                  nullptr, environment, std::move(client_factory),
                                                  services.sightings);
  auto provider = std::make_shared<HueNetworkProvider>(inner);

  // Holds the provider strongly, so the pairing flow keeps it alive as long as a bridge may still
  // be adopted.
  auto adopt = [inner](HueBridgeRecord record, core::CancellationToken token) {
    return inner->AddBridgeAsync(std::move(record), std::move(token));
  };
  // Shared by identify and do_register, so both steps of a pairing go through the same probe.
  auto probe = std::make_shared<HueBridgeProbe>(services.http, services.clock);
  auto identify = [probe](std::string address, core::CancellationToken token) {
    return probe->IdentifyAsync(std::move(address), std::move(token));
  };
  auto do_register = [probe](std::string address, HueBridgeIdentity identity,
                             std::string device_type, core::CancellationToken token) {
    return probe->RegisterAsync(std::move(address), std::move(identity), std::move(device_type),
                                std::move(token));
  };
  // The pairing page marks the saved bridges among the candidates of either flow.
  const HuePairingFlow::PairedCheck paired =
      [weak = std::weak_ptr<HueLightProvider>(inner)](const HueDiscoveredBridge& candidate) {
        // Held weakly, so this check does not keep the provider alive; once the provider is gone,
        // no candidate is marked.
        const auto provider = weak.lock();
        // A candidate found without a bridge id cannot be matched and stays unmarked.
        if (!provider || !candidate.BridgeId) return false;
        // Asked anew for each candidate, so a bridge paired a moment ago is marked in the next
        // list.
        const auto ids = provider->PairedBridgeIds();
        return std::find(ids.begin(), ids.end(), *candidate.BridgeId) != ids.end();
      };
  // The two discoveries are not equal: the flow asks the cloud one only when the feed finds
  // nothing.
  auto real = std::make_shared<HuePairingFlow>(
      std::move(adopt), discovery,
      std::make_shared<SettingCloudDiscovery>(*services.settings, services.http, services.clock),
      HostName(), services.clock, std::move(identify), std::move(do_register), services.sightings);
  // Only a factory: the mock flow is made when it is called, while the real flow already exists.
  // It keeps references to the mode and the clock, which have to outlive it. The null dispatch
  // makes the mock run its work directly.
  auto make_mock = [&mode = services.mock_pairing, &clock = services.clock] {
    // The mock reports no sightings: nothing about a canned bridge is worth sending.
    return HueMockPairing::Create(mode, nullptr, clock, nullptr);
  };

  lights::MakerParts parts;
  // One handle fills three roles, so starting, forgetting lights and listing saved bridges all
  // reach the same inner provider.
  parts.provider = provider;
  parts.removal = provider;
  parts.connections = provider;
  parts.browse_feed = std::move(feed);
  parts.pairing.push_back(lights::kit::MarkedRegistration<HuePairingFlow>(
      kPairingFamily, kPairingFaultTag, std::move(real), std::move(make_mock), paired));
  return parts;
}

}  // namespace

lights::Maker HueMaker() { return {.name = kMakerName, .build = &Build}; }

}  // namespace lumora::hue
