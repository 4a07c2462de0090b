// Tuya (Smart Life) lights as one maker of the provider table: the factory, and the provider the
// facade starts and disposes, which also forgets lights on the user's request.
#pragma once

#include <memory>

#include "engine/lights/kit/provider_handle.h"
#include "engine/lights/maker.h"
#include "engine/lights/tuya/tuya_discovered_device.h"
#include "engine/lights/tuya/tuya_light_provider.h"

namespace lumora::tuya {

inline constexpr char kMakerName[] = "Tuya";
// The family the pairing exports name the flow by, and the tag of its fault line.
inline constexpr char kPairingFamily[] = "Tuya";
inline constexpr char kPairingFaultTag[] = "[Tuya]";

// The factory of the provider table.
lights::Maker TuyaMaker();

// This folder's place in the engine: the tables and the start orders are made from it.
inline constexpr lights::MakerDeclaration kMaker{
    .name = kMakerName,
    .factory = &TuyaMaker,
    .start_function = "lm_start_tuya",
    .places = {.discovery = 80, .removal = 50},
    .brand = {core::LightBrand::Tuya, "Smart Life"},
};

// The maker's parts over the given discoveries (the provider's and the pairing flow's) instead of
// the UDP broadcasts of this computer's interfaces (tests).
lights::MakerParts BuildTuyaParts(const lights::MakerServices& services,
                                  std::shared_ptr<ITuyaDiscovery> discovery,
                                  std::shared_ptr<ITuyaDiscovery> pairing_discovery);

// The facade's handle on the provider, which also forgets lights.
using TuyaNetworkProvider = lights::kit::RemovableProviderHandle<TuyaLightProvider, kMakerName>;

}  // namespace lumora::tuya
