#include "engine/lights/hue/hue_maker.h"

#include <utility>

#include "engine/lights/hue/hue_bridge_client.h"
#include "engine/lights/hue/native_hue_discovery.h"

namespace lumora::hue {

lights::MakerParts BuildHueParts(const lights::MakerServices& services,
                                 std::shared_ptr<IHueDiscovery> discovery,
                                 HueClientFactory client_factory) {
  // The services outlive every part, so the store and the clients may keep references to them.
  auto store = std::make_shared<SettingsHueBridgeStore>(*services.settings, *services.credentials);
  if (!client_factory) {
    client_factory = [&http = services.http, &clock = services.clock](const HueBridgeRecord& r) {
      return std::make_shared<HueBridgeClient>(http, clock, r.Address, r.AppKey, r.BridgeId,
                                               r.PinnedThumbprint);
    };
  }
  const HueProviderEnvironment environment{.executor = services.runtime.GetExecutor(),
                                           .blocking = services.runtime.BlockingExecutor(),
                                           .clock = &services.clock};
  auto inner = std::make_shared<HueLightProvider>(services.lights, std::move(store),
                                                  std::move(discovery), nullptr, environment,
                                                  std::move(client_factory), services.sightings);
  auto provider = std::make_shared<HueNetworkProvider>(inner);
  lights::MakerParts parts;
  parts.provider = provider;
  parts.removal = provider;
  parts.connections = provider;
  return parts;
}

namespace {

lights::MakerParts Build(const lights::MakerServices& services) {
  // The app's browse feed, with the engine's own mDNS until the app engages it.
  return BuildHueParts(services, NativeHueDiscovery::Shared());
}

}  // namespace

lights::Maker HueMaker() { return {.name = kMakerName, .build = &Build}; }

HueNetworkProvider::HueNetworkProvider(std::shared_ptr<HueLightProvider> provider)
    : provider_(std::move(provider)) {}

void HueNetworkProvider::Start() {
  std::lock_guard lock(mu_);
  if (disposing_) return;
  provider_->Start();
}

core::Task<void> HueNetworkProvider::DisposeAsync() {
  {
    std::lock_guard lock(mu_);
    disposing_ = true;
  }
  co_await provider_->DisposeAsync();
}

core::Task<bool> HueNetworkProvider::TryRemoveLightAsync(std::string light_id) {
  return provider_->TryRemoveLightAsync(std::move(light_id));
}

std::vector<core::SavedConnection> HueNetworkProvider::SavedConnections() const {
  return provider_->SavedConnections();
}

core::Event<>& HueNetworkProvider::SavedConnectionsChanged() {
  return provider_->SavedConnectionsChanged();
}

core::Task<bool> HueNetworkProvider::ForgetAsync(std::string id) {
  return provider_->ForgetBridgeAsync(std::move(id));
}

}  // namespace lumora::hue
