// A mock maker in one folder: its one lamp joins the light list when the maker starts. The test
// beside it adds it to the engine's makers with one line of its table.
#pragma once

#include "engine/lights/maker.h"

namespace lumora::desk_lamp {

inline constexpr char kMakerName[] = "Desk Lamp";
inline constexpr char kLampId[] = "desk-lamp-1";

// The factory of the provider table.
lights::Maker DeskLampMaker();

// This folder's place in the engine: started with discovery after Litra and before Razer.
inline constexpr lights::MakerDeclaration kMaker{
    .name = kMakerName,
    .factory = &DeskLampMaker,
    .start_function = "lm_start_desk_lamp",
    .places = {.discovery = 35},
};

}  // namespace lumora::desk_lamp
