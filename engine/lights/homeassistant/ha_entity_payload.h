// What a Home Assistant sighting says about the entity: its colour modes, kelvin bounds, the
// device's software version and the server's version.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/model/light_sightings.h"
#include "engine/lights/homeassistant/ha_protocol.h"

namespace lumora::homeassistant {

class HaEntityPayload final : public core::SightingPayload {
 public:
  // None when every field ends up empty.
  static std::shared_ptr<const HaEntityPayload> Create(
      const std::optional<std::vector<std::string>>& modes, std::optional<int> min_kelvin,
      std::optional<int> max_kelvin, const std::optional<std::string>& sw_version,
      const std::optional<HaVersion>& server_version);
  void Write(json::JsonWriter& writer) const override;

  std::vector<std::string> Modes;
  std::optional<int> MinKelvin;
  std::optional<int> MaxKelvin;
  std::optional<std::string> SwVersion;
  std::optional<std::string> HaVersionText;
};

}  // namespace lumora::homeassistant
