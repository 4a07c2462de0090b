// amaran lights as one maker of the provider table: the factory builds the light store, the
// mesh sequence store and the provider, idle; the facade starts it once the app has activated
// Bluetooth. The maker is first in the removal order.
#pragma once

#include <memory>

#include "engine/lights/amaran/amaran_light_provider.h"
#include "engine/lights/kit/mesh_provider_handle.h"
#include "engine/lights/maker.h"
#include "engine/net/mesh/sequence_store.h"

namespace lumora::amaran {

inline constexpr char kMakerName[] = "amaran";
inline constexpr char kSequencePrefix[] = "amaran.seq.";
inline constexpr int kSequenceBlock = 64;

lights::Maker AmaranMaker();

// This folder's place in the engine: the tables and the start orders are made from it.
inline constexpr lights::MakerDeclaration kMaker{
    .name = kMakerName,
    .factory = &AmaranMaker,
    .start_function = "lm_start_amaran",
    .places = {.bluetooth = 10, .removal = 10},
    .brand = {core::LightBrand::Amaran, "amaran"},
};

// The maker's parts over any transport (tests give one of their own).
lights::MakerParts BuildAmaranParts(const lights::MakerServices& services,
                                    std::shared_ptr<net::IMeshTransport> transport);

// The facade's handle on the provider; its StopToken stops the pairing flows.
using AmaranBleProvider =
    lights::kit::MeshProviderHandle<AmaranLightProvider, kMakerName, mesh::SettingsSequenceStore>;

}  // namespace lumora::amaran
