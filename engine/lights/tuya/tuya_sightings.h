// What the Tuya driver says about a device it could not serve in a sighting: the "tuya.dps"
// payload (protocol version, data-point ids with the kind of each value, never the values). The
// driver reports to the sightings collector it is handed (core::ILightSightings).
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "engine/lights/tuya/tuya_sighting_payload.h"
#include "engine/lights/tuya/tuya_dp_value.h"

namespace lumora::tuya {


struct TuyaSightings {
  static std::shared_ptr<const TuyaDpsPayload> Payload(std::optional<std::string> announced_version,
                                                       const TuyaDpMap* dps,
                                                       std::optional<std::string> product_key = {},
                                                       std::optional<std::string> category = {});
  // "bool", "int", "string" or "null".
  static std::string TypeOf(const TuyaDpValue& value);
};

}  // namespace lumora::tuya
