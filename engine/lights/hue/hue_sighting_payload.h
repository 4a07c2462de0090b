// What a Hue bridge tells a sighting about one device: its model, product and abilities.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "engine/core/model/sighting_payloads.h"

namespace lumora::hue {

using core::MaybeText;

struct HueMirekSchemaPayload {
  std::int32_t mirek_minimum = 0;
  std::int32_t mirek_maximum = 0;
  friend bool operator==(const HueMirekSchemaPayload&, const HueMirekSchemaPayload&) = default;
};

struct HueDevicePayload final : core::SightingPayload {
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

  static std::shared_ptr<const HueDevicePayload> Create(
      std::optional<std::string_view> model_id, std::optional<std::string_view> product_archetype,
      std::optional<std::string_view> product_name,
      std::optional<std::string_view> software_version, std::optional<std::string_view> gamut_type,
      std::optional<HueMirekSchemaPayload> mirek_schema, bool has_dimming,
      bool has_color_temperature, bool has_color, bool has_gamut);
  void Write(json::JsonWriter& w) const override;
  // Every member is written, so equal bytes are equal values.
  friend bool operator==(const HueDevicePayload& a, const HueDevicePayload& b) {
    return a.ToJson() == b.ToJson();
  }
};

}  // namespace lumora::hue
