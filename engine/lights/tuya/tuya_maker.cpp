#include "engine/lights/tuya/tuya_maker.h"

#include <utility>

#include "engine/lights/kit/pairing_page.h"
#include "engine/lights/tuya/settings_tuya_light_store.h"
#include "engine/lights/tuya/tuya_pairing_flow.h"
#include "engine/lights/tuya/udp_tuya_discovery.h"

namespace lumora::tuya {
namespace {

lights::MakerParts Build(const lights::MakerServices& services) {
  // Binds nothing until the first browse, which comes only once a light is adopted; the pairing
  // flow's only at a search.
  return BuildTuyaParts(services, std::make_shared<UdpTuyaDiscovery>(services.clock),
                        std::make_shared<UdpTuyaDiscovery>(services.clock));
}

}  // namespace

lights::Maker TuyaMaker() { return {.name = kMakerName, .build = &Build}; }

lights::MakerParts BuildTuyaParts(const lights::MakerServices& services,
                                  std::shared_ptr<ITuyaDiscovery> discovery,
                                  std::shared_ptr<ITuyaDiscovery> pairing_discovery) {
  // The services outlive every part, so the store may keep a reference to the settings.
  auto store = std::make_shared<SettingsTuyaLightStore>(*services.settings, services.credentials);
  // The key store may block on D-Bus or an unlock prompt: its reads and the saves run on the
  // blocking pool. Light list changes are applied at once on the loop's thread.
  auto inner = std::make_shared<TuyaLightProvider>(
      services.lights, std::move(store), std::move(discovery), services.link_activity,
      services.runtime.GetExecutor(), services.clock,
      TuyaLightProvider::Options{.sightings = services.sightings,
                                 .blocking = services.runtime.BlockingExecutor()});
  auto add = [inner](TuyaLightRecord record, core::CancellationToken token) {
    return inner->AddLightAsync(std::move(record), std::move(token));
  };
  auto real =
      std::make_shared<TuyaPairingFlow>(std::move(add), std::move(pairing_discovery), nullptr,
                                        nullptr, services.sightings, services.clock);
  // The pairing page marks the saved lights among the candidates and entries of either flow.
  auto paired = [weak = std::weak_ptr<TuyaLightProvider>(inner)](std::string_view dev_id) {
    const auto provider = weak.lock();
    return provider && provider->IsPaired(dev_id);
  };
  auto make_mock = [&mode = services.mock_pairing, &clock = services.clock] {
    return std::shared_ptr<TuyaPairingFlow>(TuyaMockPairing::Create(mode, clock));
  };
  auto provider = std::make_shared<TuyaNetworkProvider>(std::move(inner));
  lights::MakerParts parts;
  parts.provider = provider;
  parts.removal = provider;
  parts.pairing.push_back(lights::kit::MarkedRegistration<TuyaPairingFlow>(
      kPairingFamily, kPairingFaultTag, std::move(real), std::move(make_mock), std::move(paired)));
  return parts;
}

}  // namespace lumora::tuya
