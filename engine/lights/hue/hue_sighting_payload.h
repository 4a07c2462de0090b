// What a Hue bridge tells a sighting about one device: its model, product and abilities.
#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "engine/core/model/sighting_payloads.h"
#include "engine/lights/hue/hue_records.h"
#include "engine/lights/kit/record_fields.h"

namespace lumora::hue {

using core::MaybeText;

// Written as the bridge writes it, both members always.
using HueMirekSchemaPayload = HueMirekSchema;

// Create is the way to fill this record with its texts run through the device text rules; setting
// the members directly bypasses them.
struct HueDevicePayload final : core::PayloadRecord<HueDevicePayload> {
  static constexpr std::string_view kFormat = "hue.device";
  MaybeText model_id;
  MaybeText product_archetype;
  MaybeText product_name;
  MaybeText software_version;
  MaybeText gamut_type;
  std::optional<HueMirekSchemaPayload> mirek_schema;
  // The abilities start as false, so a default-made record claims none.
  bool has_dimming = false;
  bool has_color_temperature = false;
  bool has_color = false;
  bool has_gamut = false;
  // Names all ten members in declaration order. A new member needs a place here as well as in
  // Create's parameters and body.
  LUMORA_FIELDS(model_id, product_archetype, product_name, software_version, gamut_type,
                mirek_schema, has_dimming, has_color_temperature, has_color, has_gamut);

  // Five texts and four flags stand side by side with the same types, so the compiler accepts
  // swapped arguments; keep call sites in this exact order.
  static std::shared_ptr<const HueDevicePayload> Create(
      std::optional<std::string_view> model_id, std::optional<std::string_view> product_archetype,
      std::optional<std::string_view> product_name,
      std::optional<std::string_view> software_version, std::optional<std::string_view> gamut_type,
      std::optional<HueMirekSchemaPayload> mirek_schema, bool has_dimming,
      bool has_color_temperature, bool has_color, bool has_gamut);
};

}  // namespace lumora::hue
