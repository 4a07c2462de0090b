// Hue as one maker of the provider table: the factory, and the provider the facade starts and
// disposes, which also forgets lights and lists the saved bridges.
#pragma once

#include "engine/lights/hue/hue_light_provider.h"
#include "engine/lights/kit/provider_handle.h"
#include "engine/lights/maker.h"

namespace lumora::hue {

inline constexpr char kMakerName[] = "Hue";
// The family the pairing exports name the flow by, and the tag of its fault line.
inline constexpr char kPairingFamily[] = "Hue";
inline constexpr char kPairingFaultTag[] = "[Hue]";

// The factory of the provider table.
lights::Maker HueMaker();

// This folder's place in the engine: the tables and the start orders are made from it.
inline constexpr lights::MakerDeclaration kMaker{
    .name = kMakerName,
    .factory = &HueMaker,
    .start_function = "lm_start_hue",
    .places = {.discovery = 60, .removal = 30, .saved_connections = 10},
    .brand = {core::LightBrand::Hue, "Philips Hue"},
};

// The facade's handle on the provider, which also forgets lights and lists the saved bridges.
using HueNetworkProvider =
    lights::kit::SavedHubHandle<HueLightProvider, kMakerName, &HueLightProvider::ForgetBridgeAsync>;

}  // namespace lumora::hue
