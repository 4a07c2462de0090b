// What a Hue sighting says about the light: the device's product data, the gamut letter, the
// reported mirek schema and which features the light offers.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "engine/core/model/light_sightings.h"

namespace lumora::hue {

struct HueMirekSchemaPayload {
  int MirekMinimum = 0;
  int MirekMaximum = 0;
};

class HueDevicePayload final : public core::SightingPayload {
 public:
  static std::shared_ptr<const HueDevicePayload> Create(
      const std::optional<std::string>& model_id, const std::optional<std::string>& archetype,
      const std::optional<std::string>& product_name,
      const std::optional<std::string>& software_version,
      const std::optional<std::string>& gamut_type,
      std::optional<HueMirekSchemaPayload> mirek_schema, bool has_dimming,
      bool has_colour_temperature, bool has_colour, bool has_gamut);
  void Write(json::JsonWriter& writer) const override;

  std::optional<std::string> ModelId;
  std::optional<std::string> ProductArchetype;
  std::optional<std::string> ProductName;
  std::optional<std::string> SoftwareVersion;
  std::optional<std::string> GamutType;
  std::optional<HueMirekSchemaPayload> MirekSchema;
  bool HasDimming = false;
  bool HasColourTemperature = false;
  bool HasColour = false;
  bool HasGamut = false;
};

}  // namespace lumora::hue
