// Neewer lights as one maker of the provider table: the factory, its settings migration (light
// ids of the older form), and the provider the facade starts once the app asks for Neewer lights.
#pragma once

#include <memory>

#include "engine/lights/kit/provider_handle.h"
#include "engine/lights/maker.h"
#include "engine/lights/neewer/neewer_light_provider.h"

namespace lumora::neewer {

inline constexpr char kMakerName[] = "Neewer";

lights::Maker NeewerMaker();

// This folder's place in the engine: the tables and the start orders are made from it.
inline constexpr lights::MakerDeclaration kMaker{
    .name = kMakerName,
    .factory = &NeewerMaker,
    .start_function = "lm_start_neewer",
    .places = {.bluetooth = 20},
    .brand = {core::LightBrand::Neewer, "Neewer"},
};

// The maker's parts over any transport (tests give one of their own).
lights::MakerParts BuildNeewerParts(const lights::MakerServices& services,
                                    std::shared_ptr<net::INeewerTransport> transport);

// The facade's handle on the provider; its start reports what the scanner finds at once.
using NeewerBleProvider = lights::kit::ProviderHandle<NeewerLightProvider, kMakerName,
                                                      lights::kit::InnerStart::kAfterCheck>;

}  // namespace lumora::neewer
