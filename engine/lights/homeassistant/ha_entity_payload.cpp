#include "engine/lights/homeassistant/ha_entity_payload.h"

namespace lumora::homeassistant {

std::shared_ptr<const HaEntityPayload> EntityPayload(
    const std::optional<std::vector<std::string>>& modes, std::optional<int> min_kelvin,
    std::optional<int> max_kelvin, const std::optional<std::string>& sw_version,
    const std::optional<HaVersion>& server_version) {
  std::optional<core::HaVersion> version;
  if (server_version) version = core::HaVersion{server_version->Major, server_version->Minor};
  return HaEntityPayload::Create(modes, min_kelvin, max_kelvin, sw_version, version);
}

}  // namespace lumora::homeassistant
