// What the Litra driver says about a device in a sighting: its HID ids and output length, as the
// maker's payload record. The driver reports unsupported Logitech devices of the Litra blocks and
// failing ones to the sightings collector it is handed (core::ILightSightings).
#pragma once

#include "engine/lights/litra/litra_sighting_payload.h"
