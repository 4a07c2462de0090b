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

namespace lumora::homeassistant {

using core::MaybeInt;
using core::MaybeText;
using core::MaybeTexts;

struct HaEntityPayload final : core::SightingPayload {
  static constexpr std::string_view kFormat = "ha.entity";
  MaybeTexts supported_color_modes;
  MaybeInt min_color_temp_kelvin;
  MaybeInt max_color_temp_kelvin;
  MaybeText sw_version;
  MaybeText ha_version;

  static std::shared_ptr<const HaEntityPayload> Create(const MaybeTexts& supported_color_modes,
                                                       MaybeInt min_kelvin, MaybeInt max_kelvin,
                                                       std::optional<std::string_view> sw_version,
                                                       std::optional<HaVersion> ha_version);
  void Write(json::JsonWriter& w) const override;
  // Every member is written, so equal bytes are equal values.
  friend bool operator==(const HaEntityPayload& a, const HaEntityPayload& b) {
    return a.ToJson() == b.ToJson();
  }
};

// None when every part ends up absent; the server's version travels as "major.minor".
std::shared_ptr<const HaEntityPayload> EntityPayload(
    const std::optional<std::vector<std::string>>& modes, std::optional<int> min_kelvin,
    std::optional<int> max_kelvin, const std::optional<std::string>& sw_version,
    const std::optional<HaVersion>& server_version);

}  // namespace lumora::homeassistant
