/*
 * Builds the shared, read-only payload for one Hue device from loose optional values. Create fills
 * a local record, sending the texts through the common device text rules, and then moves it into
 * shared ownership, so nothing changes it afterwards.
 */
#include "engine/lights/hue/hue_sighting_payload.h"

#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "engine/core/model/device_text.h"

namespace lumora::hue {

using Rules = core::DeviceTextRules;

std::shared_ptr<const HueDevicePayload> HueDevicePayload::Create(
    std::optional<std::string_view> model_id, std::optional<std::string_view> product_archetype,
    std::optional<std::string_view> product_name, std::optional<std::string_view> software_version,
    std::optional<std::string_view> gamut_type, std::optional<HueMirekSchemaPayload> mirek_schema,
    bool has_dimming, bool has_color_temperature, bool has_color, bool has_gamut) {
  HueDevicePayload p;
  p.model_id = Rules::DeviceText(model_id);
  p.product_archetype = Rules::DeviceText(product_archetype);
  p.product_name = Rules::DeviceText(product_name);
  // The version has its own rule; the other four texts share DeviceText.
  p.software_version = Rules::Version(software_version);
  p.gamut_type = Rules::DeviceText(gamut_type);
  // The schema and the flags are taken as given, without a check against each other.
  p.mirek_schema = mirek_schema;
  p.has_dimming = has_dimming;
  p.has_color_temperature = has_color_temperature;
  p.has_color = has_color;
  p.has_gamut = has_gamut;
  return Shared(std::move(p));
}

}  // namespace lumora::hue
