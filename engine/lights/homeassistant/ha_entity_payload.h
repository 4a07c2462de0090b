// What a Home Assistant sighting says about the entity, as the shared payload record: its colour
// modes, kelvin bounds, the device's software version and the server's version.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/model/sighting_payloads.h"
#include "engine/lights/homeassistant/ha_protocol.h"
#include "engine/lights/kit/record_fields.h"

namespace lumora::homeassistant {

using core::MaybeInt;
using core::MaybeText;
using core::MaybeTexts;

struct HaEntityPayload final : core::PayloadRecord<HaEntityPayload> {
  static constexpr std::string_view kFormat = "ha.entity";
  MaybeTexts supported_color_modes;
  MaybeInt min_color_temp_kelvin;
  MaybeInt max_color_temp_kelvin;
  MaybeText sw_version;
  MaybeText ha_version;
  LUMORA_FIELDS(supported_color_modes, min_color_temp_kelvin, max_color_temp_kelvin, sw_version,
                ha_version);

  // None when every part ends up absent; the server's version travels as "major.minor".
  static std::shared_ptr<const HaEntityPayload> Create(const MaybeTexts& supported_color_modes,
                                                       MaybeInt min_kelvin, MaybeInt max_kelvin,
                                                       std::optional<std::string_view> sw_version,
                                                       std::optional<HaVersion> ha_version);
};

}  // namespace lumora::homeassistant
