/*
 * Wires the Home Assistant parts together for the provider table. One light provider sits at the
 * centre, built over the settings store and a discovery feed, and a network handle wraps it for
 * the facade. The pairing flow reaches that same provider through small callbacks, so a server
 * added on the pairing page lands in the provider whose lights the app shows.
 */
#include "engine/lights/homeassistant/ha_maker.h"

#include <stdexcept>
#include <utility>

#include "engine/lights/homeassistant/ha_pairing_flow.h"
#include "engine/lights/homeassistant/ha_server_store.h"
#include "engine/lights/homeassistant/native_ha_discovery.h"
#include "engine/lights/kit/pairing_page.h"

namespace lumora::homeassistant {
namespace {

lights::MakerParts Build(const lights::MakerServices& services) {
  // The services outlive every part, so the store may keep references to them.
  auto store = std::make_shared<SettingsHaServerStore>(*services.settings, *services.credentials);
  const HaSessionEnvironment sessions{.executor = services.runtime.GetExecutor(),
                                      .clock = &services.clock};
  // The app's browse feed, with the engine's own mDNS until the app engages it.
  if (!services.mdns) {
    // Must come before the feed is built, because the listener pointer is dereferenced there.
    throw std::invalid_argument("The Home Assistant maker needs the mDNS listener.");
  }
  auto feed = std::make_shared<NativeHaDiscovery>(
      std::make_shared<MdnsHaDiscovery>(*services.mdns, services.clock), services.clock);
  // A second reference to the same feed: the provider and the pairing flow search through it, and
  // the parts later take the original as the browse feed.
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
    // Sign-in needs only the session environment, copied into the callback, so checking a token
    // does not touch the provider.
    return HaPairingFlow::SignInAsync(sessions, std::move(address), std::move(token),
                                      std::move(cancel));
  };
  // The pairing page marks the saved servers among the candidates of either flow.
  const HaPairingFlow::PairedCheck paired =
      [weak = std::weak_ptr<HaLightProvider>(inner)](const HaDiscoveredServer& candidate) {
        // Held weakly, so this check does not keep the provider alive; once the provider is gone,
        // every candidate counts as unpaired.
        const auto provider = weak.lock();
        return provider && provider->IsPaired(candidate);
      };
  auto real = std::make_shared<HaPairingFlow>(std::move(add), discovery, std::move(sign_in),
                                              services.sightings);
  // Builds the mock flow only when called. It holds the mode and the clock by reference, so both
  // must outlive the callback.
  auto make_mock = [&mode = services.mock_pairing, &clock = services.clock,
                    sightings = services.sightings] {
    return std::shared_ptr<HaPairingFlow>(HaMockPairing::Create(mode, nullptr, clock, sightings));
  };

  lights::MakerParts parts;
  // One handle fills all three roles, so removal and the saved connections act on the provider
  // that is running.
  parts.provider = provider;
  parts.removal = provider;
  parts.connections = provider;
  parts.browse_feed = std::move(feed);
  parts.pairing.push_back(lights::kit::MarkedRegistration<HaPairingFlow>(
      kPairingFamily, kPairingFaultTag, std::move(real), std::move(make_mock), paired));
  return parts;
}

}  // namespace

lights::Maker HaMaker() { return {.name = kMakerName, .build = &Build}; }

}  // namespace lumora::homeassistant
