// Home Assistant as one maker of the provider table: the factory, and the provider the facade
// starts and disposes, which also forgets lights and lists the saved servers.
#pragma once

#include "engine/lights/homeassistant/ha_light_provider.h"
#include "engine/lights/kit/provider_handle.h"
#include "engine/lights/maker.h"

namespace lumora::homeassistant {

inline constexpr char kMakerName[] = "Home Assistant";
// The family the pairing exports name the flow by, and the tag of its fault line.
inline constexpr char kPairingFamily[] = "HomeAssistant";
inline constexpr char kPairingFaultTag[] = "[HomeAssistant]";

// The factory of the provider table.
lights::Maker HaMaker();

// This folder's place in the engine: the tables and the start orders are made from it.
inline constexpr lights::MakerDeclaration kMaker{
    .name = kMakerName,
    .factory = &HaMaker,
    .start_function = "lm_start_ha",
    .places = {.discovery = 70, .removal = 40, .saved_connections = 20},
    .brand = {core::LightBrand::HomeAssistant, "Home Assistant"},
};

// The facade's handle on the provider, which also forgets lights and lists the saved servers.
using HaNetworkProvider =
    lights::kit::SavedHubHandle<HaLightProvider, kMakerName, &HaLightProvider::ForgetServerAsync>;

}  // namespace lumora::homeassistant
