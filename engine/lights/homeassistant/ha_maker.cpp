#include "engine/lights/homeassistant/ha_maker.h"

#include <stdexcept>
#include <utility>

#include "engine/lights/homeassistant/ha_pairing_flow.h"
#include "engine/lights/homeassistant/ha_server_store.h"
#include "engine/lights/homeassistant/native_ha_discovery.h"

namespace lumora::homeassistant {
namespace {

lights::MakerParts Build(const lights::MakerServices& services) {
  // The services outlive every part, so the store may keep references to them.
  auto store = std::make_shared<SettingsHaServerStore>(*services.settings, *services.credentials);
  const HaSessionEnvironment sessions{.executor = services.runtime.GetExecutor(),
                                      .clock = &services.clock};
  // The app's browse feed, with the engine's own mDNS until the app engages it.
  if (!services.mdns) {
    throw std::invalid_argument("The Home Assistant maker needs the mDNS listener.");
  }
  auto feed = std::make_shared<NativeHaDiscovery>(
      std::make_shared<MdnsHaDiscovery>(*services.mdns, services.clock), services.clock);
  const std::shared_ptr<IHaDiscovery> discovery = feed;
  auto inner = std::make_shared<HaLightProvider>(
      services.lights, std::move(store), discovery, nullptr, sessions,
      services.runtime.BlockingExecutor(), services.sightings);
  auto provider = std::make_shared<HaNetworkProvider>(inner);

  auto add = [inner](HaServerRecord record, core::CancellationToken token) {
    return inner->AddServerAsync(std::move(record), std::move(token));
  };
  auto sign_in = [sessions](std::string address, std::string token,
                            core::CancellationToken cancel) {
    return HaPairingFlow::SignInAsync(sessions, std::move(address), std::move(token),
                                      std::move(cancel));
  };
  // The pairing page marks the saved servers among the candidates of either flow.
  const HaPairingFlow::PairedCheck paired =
      [weak = std::weak_ptr<HaLightProvider>(inner)](const HaDiscoveredServer& candidate) {
        const auto provider = weak.lock();
        return provider && provider->IsPaired(candidate);
      };
  auto real = std::make_shared<HaPairingFlow>(std::move(add), discovery, std::move(sign_in),
                                              services.sightings);
  real->SetPairedCheck(paired);
  auto make_mock = [&lights = services.lights, &mode = services.mock_pairing,
                    &clock = services.clock, sightings = services.sightings,
                    paired]() -> std::shared_ptr<lights::IPairingFlow> {
    std::shared_ptr<HaPairingFlow> mock =
        HaMockPairing::Create(lights, mode, nullptr, clock, sightings);
    mock->SetPairedCheck(paired);
    return mock;
  };

  lights::MakerParts parts;
  parts.provider = provider;
  parts.removal = provider;
  parts.connections = provider;
  parts.browse_feed = std::move(feed);
  parts.pairing.push_back({.family = kPairingFamily,
                           .fault_tag = kPairingFaultTag,
                           .real = std::move(real),
                           .make_mock = std::move(make_mock)});
  return parts;
}

}  // namespace

lights::Maker HaMaker() { return {.name = kMakerName, .build = &Build}; }

HaNetworkProvider::HaNetworkProvider(std::shared_ptr<HaLightProvider> provider)
    : provider_(std::move(provider)) {}

void HaNetworkProvider::Start() {
  std::lock_guard lock(mu_);
  if (disposing_) return;
  provider_->Start();
}

core::Task<void> HaNetworkProvider::DisposeAsync() {
  {
    std::lock_guard lock(mu_);
    disposing_ = true;
  }
  co_await provider_->DisposeAsync();
}

core::Task<bool> HaNetworkProvider::TryRemoveLightAsync(std::string light_id) {
  return provider_->TryRemoveLightAsync(std::move(light_id));
}

std::vector<core::SavedConnection> HaNetworkProvider::SavedConnections() const {
  return provider_->SavedConnections();
}

core::Event<>& HaNetworkProvider::SavedConnectionsChanged() {
  return provider_->SavedConnectionsChanged();
}

core::Task<bool> HaNetworkProvider::ForgetAsync(std::string id) {
  return provider_->ForgetServerAsync(std::move(id));
}

}  // namespace lumora::homeassistant
