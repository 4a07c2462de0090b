// What a Hue bridge tells a sighting about one device: its model, product and abilities.
#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "engine/core/model/sighting_payloads.h"
#include "engine/lights/hue/hue_records.h"

namespace lumora::hue {

using core::MaybeText;

// Written as the bridge writes it, both members always.
using HueMirekSchemaPayload = HueMirekSchema;

struct HueDevicePayload final : core::PayloadRecord<HueDevicePayload> {
  static constexpr std::string_view kFormat = "hue.device";
  MaybeText model_id;
  MaybeText product_archetype;
  MaybeText product_name;
  MaybeText software_version;
  MaybeText gamut_type;
  std::optional<HueMirekSchemaPayload> mirek_schema;
  bool has_dimming = false;
  bool has_color_temperature = false;
  bool has_color = false;
  bool has_gamut = false;
  static constexpr auto kFields = [](auto& p, auto&& visit) {
    visit("model_id", p.model_id);
    visit("product_archetype", p.product_archetype);
    visit("product_name", p.product_name);
    visit("software_version", p.software_version);
    visit("gamut_type", p.gamut_type);
    visit("mirek_schema", p.mirek_schema);
    visit("has_dimming", p.has_dimming);
    visit("has_color_temperature", p.has_color_temperature);
    visit("has_color", p.has_color);
    visit("has_gamut", p.has_gamut);
  };

  static std::shared_ptr<const HueDevicePayload> Create(
      std::optional<std::string_view> model_id, std::optional<std::string_view> product_archetype,
      std::optional<std::string_view> product_name,
      std::optional<std::string_view> software_version, std::optional<std::string_view> gamut_type,
      std::optional<HueMirekSchemaPayload> mirek_schema, bool has_dimming,
      bool has_color_temperature, bool has_color, bool has_gamut);
};

}  // namespace lumora::hue
