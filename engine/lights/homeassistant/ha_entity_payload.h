// What a Home Assistant sighting says about the entity, as the shared payload record: its colour
// modes, kelvin bounds, the device's software version and the server's version.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/model/sighting_payloads.h"
#include "engine/lights/homeassistant/ha_protocol.h"

namespace lumora::homeassistant {

using core::HaEntityPayload;

// None when every part ends up absent; the server's version travels as "major.minor".
std::shared_ptr<const HaEntityPayload> EntityPayload(
    const std::optional<std::vector<std::string>>& modes, std::optional<int> min_kelvin,
    std::optional<int> max_kelvin, const std::optional<std::string>& sw_version,
    const std::optional<HaVersion>& server_version);

}  // namespace lumora::homeassistant
