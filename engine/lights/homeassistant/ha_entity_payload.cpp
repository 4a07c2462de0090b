/*
 * Condenses what is known about an entity into a shared, read-only record. Create filters the
 * colour modes, passes the kelvin bounds through, turns the versions into text, and leaves it to
 * SharedUnlessEmpty to decide whether there is a record at all.
 */
#include "engine/lights/homeassistant/ha_entity_payload.h"

#include <fmt/format.h>

#include <algorithm>
#include <iterator>
#include <utility>

#include "engine/core/model/device_text.h"

namespace lumora::homeassistant {

using Rules = core::DeviceTextRules;

std::shared_ptr<const HaEntityPayload> HaEntityPayload::Create(
    const MaybeTexts& supported_color_modes, MaybeInt min_kelvin, MaybeInt max_kelvin,
    std::optional<std::string_view> sw_version, std::optional<HaVersion> ha_version) {
  static constexpr std::string_view kModes[] = {
      "onoff", "brightness", "color_temp", "hs", "xy", "rgb", "rgbw", "rgbww", "white", "unknown"};
  HaEntityPayload p;
  // Absent and empty stay distinct: no list leaves the field unset, while a list of unlisted names
  // gives a present but empty one. Order and duplicates are kept.
  if (supported_color_modes) {
    std::vector<std::string> modes;
    for (const std::string& mode : *supported_color_modes) {
      if (std::find(std::begin(kModes), std::end(kModes), mode) != std::end(kModes)) {
        modes.push_back(mode);
      }
    }
    p.supported_color_modes = std::move(modes);
  }
  p.min_color_temp_kelvin = min_kelvin;
  p.max_color_temp_kelvin = max_kelvin;
  p.sw_version = Rules::Version(sw_version);
  if (ha_version) p.ha_version = fmt::format("{}.{}", ha_version->Major, ha_version->Minor);
  return SharedUnlessEmpty(std::move(p));
}

}  // namespace lumora::homeassistant
