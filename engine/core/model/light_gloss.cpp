/*
 * Lends out a fixed table of three gradient stops as a read-only view that stays valid.
 */
#include "engine/core/model/light_gloss.h"

#include <array>

namespace lumora::core {
namespace {

constexpr std::array<LightGlossStop, 3> kStops{{
    {0.0, 0xA3FFFFFF},
    {0.684569, 0x29FFFFFF},
    {1.0, 0x33000000},
}};

}  // namespace

std::span<const LightGlossStop> LightGloss::Stops() { return kStops; }

}  // namespace lumora::core
