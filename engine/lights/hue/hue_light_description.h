// How the bridge connection describes one light from its light, device and Zigbee connectivity
// resources: its spec (engine id, names, features), availability, whether the bridge's data is
// incomplete, and its sighting payload. Pure functions of their arguments.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/model/light_enums.h"
#include "engine/lights/hue/hue_sighting_payload.h"
#include "engine/lights/hue/hue_light_spec.h"
#include "engine/lights/hue/hue_records.h"

namespace lumora::hue {

struct HueLightDescription {
  static HueLightSpec SpecFor(std::string_view bridge_id, const HueLightResource& light,
                              const HueDeviceResource* device,
                              const HueZigbeeConnectivity* connectivity);
  static std::optional<std::string> HexMac(const std::optional<std::string>& text);
  static std::optional<std::string> ModelName(const std::optional<std::string>& text);
  static std::optional<lumora::hue::MirekRange> ReportedMirek(std::optional<int> minimum,
                                                              std::optional<int> maximum);
  static std::optional<lumora::hue::MirekRange> MirekRange(
      bool has_colour_temperature, std::optional<lumora::hue::MirekRange> reported);
  static core::LightAvailability AvailabilityOf(const HueZigbeeConnectivity* connectivity);
  static bool IsLimited(const HueLightResource& light, const HueDeviceResource* device);
  static std::shared_ptr<const hue::HueDevicePayload> PayloadOf(const HueLightResource& light,
                                                                 const HueDeviceResource* device);
};

}  // namespace lumora::hue
