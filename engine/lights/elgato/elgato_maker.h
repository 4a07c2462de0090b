// Elgato network lights as one maker of the provider table: the factory, the provider the facade
// starts and disposes, and the provider's options.
#pragma once

#include <chrono>

#include "engine/core/model/environment.h"
#include "engine/lights/elgato/elgato_light_provider.h"
#include "engine/lights/kit/provider_handle.h"
#include "engine/lights/maker.h"

namespace lumora::elgato {

inline constexpr char kMakerName[] = "Elgato";
// Tests only: whole milliseconds (50 to 5000) that cap the provider's rediscovery and refresh
// pauses, so a test against a fake light need not wait seconds per pass.
inline constexpr char kTestIntervalVariable[] = "LUMORA_ELGATO_TEST_INTERVAL_MS";

// The factory of the provider table.
lights::Maker ElgatoMaker();

// This folder's place in the engine: the tables and the start orders are made from it.
inline constexpr lights::MakerDeclaration kMaker{
    .name = kMakerName,
    .factory = &ElgatoMaker,
    .start_function = "lm_start_elgato",
    .places = {.discovery = 10},
    .brand = {core::LightBrand::Elgato, "Elgato"},
};

inline constexpr core::Duration kSetupHttpTimeout = std::chrono::seconds(5);

// The defaults, with the pauses capped by kTestIntervalVariable when it holds an accepted value;
// read once, when the maker builds its parts.
ElgatoLightProvider::Options ProviderOptions(const core::EnvironmentReader& environment);

// The facade's handle on the provider.
using ElgatoNetworkProvider = lights::kit::ProviderHandle<ElgatoLightProvider, kMakerName>;

}  // namespace lumora::elgato
