/*
 * Connects the Neewer provider to the engine's maker table. NeewerMaker supplies the name, the
 * settings migration and Build, which creates the Bluetooth transport and passes it to
 * BuildNeewerParts.
 */
#include "engine/lights/neewer/neewer_maker.h"

#include <string>
#include <utility>

#include "engine/net/ble/ble_neewer_transport.h"

namespace lumora::neewer {
namespace {

lights::MakerParts Build(const lights::MakerServices& services) {
  return BuildNeewerParts(services, std::make_shared<net::BleNeewerTransport>(services.bluetooth));
}

}  // namespace

// Build is stored as a pointer, so listing the maker creates no transport.
lights::Maker NeewerMaker() {
  return {.name = kMakerName,
          .migrate_settings =
              [](std::string_view text) { return NeewerLightProvider::MigrateLegacyIds(text); },
          .build = &Build};
}

lights::MakerParts BuildNeewerParts(const lights::MakerServices& services,
                                    std::shared_ptr<net::INeewerTransport> transport) {
  // No dispatch: light list changes and device reports are applied at once on the caller's
  // thread.
  auto provider = std::make_unique<NeewerLightProvider>(
      services.lights, std::move(transport), services.settings, services.runtime.GetExecutor(),
      services.clock,
      NeewerLightProvider::Options{.activity = services.link_activity,
                                   .sightings = services.sightings});
  // The handle takes over the provider, which shares ownership of the transport, so callers keep
  // just the handle.
  return {.provider = std::make_shared<NeewerBleProvider>(std::move(provider))};
}

}  // namespace lumora::neewer
