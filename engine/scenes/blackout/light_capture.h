// A light's state as an intent, read straight from the light and its capability interfaces: what
// all lights off remembers of each light.
#pragma once

#include "engine/core/model/i_light.h"
#include "engine/core/model/light_intent.h"

namespace lumora::scenes {

core::LightIntent CaptureLight(const core::ILight& light);

}  // namespace lumora::scenes
