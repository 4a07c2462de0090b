// WLED devices as one maker of the provider table: the factory, which also builds the sweep of a
// subnet the user typed, and the provider the facade starts and disposes.
#pragma once

#include "engine/lights/kit/provider_handle.h"
#include "engine/lights/maker.h"
#include "engine/lights/wled/wled_light_provider.h"

namespace lumora::wled {

inline constexpr char kMakerName[] = "WLED";
// Tests only: whole milliseconds (50 to 5000) that cap the provider's pauses between discovery
// passes and polls.
inline constexpr char kTestIntervalVariable[] = "LUMORA_WLED_TEST_INTERVAL_MS";

// The factory of the provider table.
lights::Maker WledMaker();

// This folder's place in the engine: the tables and the start orders are made from it.
inline constexpr lights::MakerDeclaration kMaker{
    .name = kMakerName,
    .factory = &WledMaker,
    .start_function = "lm_start_wled",
    .places = {.discovery = 50},
    .brand = {core::LightBrand::Wled, "WLED"},
};

// The facade's handle on the provider.
using WledNetworkProvider = lights::kit::ProviderHandle<WledLightProvider, kMakerName>;

}  // namespace lumora::wled
