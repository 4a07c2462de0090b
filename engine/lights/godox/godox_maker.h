// Godox lights as one maker of the provider table: the factory builds the stores of the paired
// lights and of the one mesh, the mesh sequence store and the provider over the engine's shared
// Bluetooth mesh transport, idle; the facade starts it once the app has activated Bluetooth. The
// maker is second in the removal order.
#pragma once

#include <memory>

#include "engine/lights/godox/godox_light_provider.h"
#include "engine/lights/godox/godox_mesh_store.h"
#include "engine/lights/godox/settings_godox_light_store.h"
#include "engine/lights/kit/mesh_provider_handle.h"
#include "engine/lights/maker.h"
#include "engine/net/mesh/sequence_store.h"

namespace lumora::godox {

inline constexpr char kMakerName[] = "Godox";
inline constexpr char kSequencePrefix[] = "godox.seq.";
inline constexpr int kSequenceBlock = 64;

struct GodoxStores {
  std::shared_ptr<SettingsGodoxLightStore> lights;
  std::shared_ptr<GodoxMeshStore> mesh;
};

// Both are required (the maker passes those of its services); the stores keep the settings
// alive.
GodoxStores MakeGodoxStores(std::shared_ptr<core::ISettingsService> settings,
                            std::shared_ptr<net::ICredentialStore> credentials);

lights::Maker GodoxMaker();

// This folder's place in the engine: the tables and the start orders are made from it.
inline constexpr lights::MakerDeclaration kMaker{
    .name = kMakerName,
    .factory = &GodoxMaker,
    .start_function = "lm_start_godox",
    .places = {.bluetooth = 30, .removal = 20},
    .brand = {core::LightBrand::Godox, "Godox"},
};

// The maker's parts over any transport (tests give one of their own).
lights::MakerParts BuildGodoxParts(const lights::MakerServices& services,
                                   std::shared_ptr<net::IMeshTransport> transport);

// The facade's handle on the provider.
using GodoxBleProvider =
    lights::kit::MeshProviderHandle<GodoxLightProvider, kMakerName, mesh::SettingsSequenceStore>;

}  // namespace lumora::godox
