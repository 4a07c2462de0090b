/*
 * Assembles the Godox parts from the engine's services: stores, sequence store, provider, the
 * handle on it and the pairing registration. A single provider is shared by the handle and by both
 * pairing flows, so all of them work on the same lights. Nothing here calls Start.
 */
#include "engine/lights/godox/godox_maker.h"

#include <utility>

#include "engine/core/links/real_light_discovery.h"
#include "engine/core/model/argument_error.h"
#include "engine/lights/godox/godox_errors.h"
#include "engine/lights/godox/godox_pairing.h"

namespace lumora::godox {
namespace {

// Adapts the two-argument builder to the table's signature by passing the mesh transport of the
// services.
lights::MakerParts Build(const lights::MakerServices& services) {
  return BuildGodoxParts(services, services.mesh);
}

}  // namespace

GodoxStores MakeGodoxStores(std::shared_ptr<core::ISettingsService> settings,
                            std::shared_ptr<net::ICredentialStore> credentials) {
  // Both checks come before any store is made, since the settings are dereferenced below.
  if (!settings) throw core::ArgumentNullError("settings");
  if (!credentials) throw core::ArgumentNullError("credentials");
  // The stores hold the settings by reference; their deleters keep them alive as long.
  GodoxStores stores;
  // A custom deleter rules out make_shared. Each store's deleter holds its own copy of the
  // settings pointer, so either store can be kept without the other.
  stores.lights = std::shared_ptr<SettingsGodoxLightStore>(
      new SettingsGodoxLightStore(*settings, credentials),
      [settings](SettingsGodoxLightStore* s) { delete s; });
  stores.mesh = std::shared_ptr<GodoxMeshStore>(new GodoxMeshStore(*settings, credentials),
                                                [settings](GodoxMeshStore* s) { delete s; });
  return stores;
}

lights::Maker GodoxMaker() { return {.name = kMakerName, .build = &Build}; }

lights::MakerParts BuildGodoxParts(const lights::MakerServices& services,
                                   std::shared_ptr<net::IMeshTransport> transport) {
  GodoxStores stores = MakeGodoxStores(services.settings, services.credentials);
  // The provider and its handle share this one sequence store.
  auto sequences = std::make_shared<mesh::SettingsSequenceStore>(
      *services.settings, kSequencePrefix, kSequenceBlock, services.runtime.GetExecutor(),
      services.runtime.BlockingExecutor());
  // No dispatcher: light list changes and availability are applied at once on the caller's
  // thread.
  auto provider = std::make_shared<GodoxLightProvider>(
      services.lights, stores.lights, stores.mesh, sequences, transport, services.settings, nullptr,
      services.sightings, services.clock, services.runtime.GetExecutor());
  // This one object is returned below as both the provider and the removal part.
  auto handle = std::make_shared<GodoxBleProvider>(
      provider, sequences, services.runtime.GetExecutor(),
      lights::kit::MeshStartNames{
          .task = "godox start", .failed = "[godox] start failed: ", .text = &MessageOf});
  // Automated UI runs scan for a second only.
  std::optional<core::Duration> scan_cap;
  // Without suppression the cap stays empty and the pairing flow gets no limit from here.
  if (core::RealLightDiscovery::Suppressed(services.environment)) {
    scan_cap = std::chrono::seconds(1);
  }
  // The real flow is built at once, the mock only when make_mock is called. The mock's lambda
  // keeps references to the mock pairing and the clock, so both must outlive the registration; the
  // provider and executor are held by value. The transport is moved only here because the provider
  // above needed its copy first.
  lights::PairingFlowRegistration pairing{
      .family = kPairingFamily,
      .fault_tag = kPairingFaultTag,
      .real =
          std::make_shared<GodoxPairing>(std::move(transport), provider, services.sightings,
                                         scan_cap, services.clock, services.runtime.GetExecutor()),
      .make_mock = [&mock = services.mock_pairing, provider, &clock = services.clock,
                    executor =
                        services.runtime.GetExecutor()]() -> std::shared_ptr<lights::IPairingFlow> {
        return std::make_shared<GodoxPairing>(mock, provider, clock, executor);
      }};
  return {.provider = handle, .removal = handle, .pairing = {std::move(pairing)}};
}

}  // namespace lumora::godox
