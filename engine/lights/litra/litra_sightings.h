// What the Litra driver says about a device in a sighting: its HID ids and output length, as the
// shared payload record. The driver reports unsupported Logitech devices of the Litra blocks and
// failing ones to the sightings collector it is handed (core::ILightSightings).
#pragma once

#include "engine/core/model/sighting_payloads.h"

namespace lumora::litra {

using core::LitraHidPayload;

}  // namespace lumora::litra
