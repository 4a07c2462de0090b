/*
 * Turns the raw texts and feature flags of a Hue device into an immutable payload and writes it as
 * JSON. Create runs each text through one of two filters, and Write then emits the stored fields
 * unchanged. A text with nothing left after filtering becomes empty, so its key is missing from
 * the output.
 */
#include "engine/lights/hue/hue_device_payload.h"

#include <cctype>

#include "engine/base/json/json_writer.h"

namespace lumora::hue {

namespace {

// Device texts leave the engine printable, trimmed and short.
std::optional<std::string> DeviceText(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  std::string out;
  for (const char c : *text) {
    // Where char is signed, bytes from 0x80 up would be negative and fail the test below; the cast
    // keeps UTF-8 text.
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x20 && u != 0x7f) out.push_back(c);
    // The limit counts the kept bytes before trimming, so leading spaces use up part of the 64.
    if (out.size() == 64) break;
  }
  const auto first = out.find_first_not_of(' ');
  if (first == std::string::npos) return std::nullopt;
  // For "  LCT015 " first is 2 and the last non-space is 7, so 6 characters from index 2 remain.
  out = out.substr(first, out.find_last_not_of(' ') - first + 1);
  return out;
}

// Drops all but letters, digits, dot, dash and underscore, inner spaces included: "1.104 (b2)"
// becomes "1.104b2". At most 32 characters are kept.
std::optional<std::string> Version(const std::optional<std::string>& v) {
  if (!v) return std::nullopt;
  std::string out;
  for (const char c : *v) {
    if (std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '.' || c == '-' || c == '_')
      out.push_back(c);
    if (out.size() == 32) break;
  }
  if (out.empty()) return std::nullopt;
  return out;
}

}  // namespace

std::shared_ptr<const HueDevicePayload> HueDevicePayload::Create(
    const std::optional<std::string>& model_id, const std::optional<std::string>& archetype,
    const std::optional<std::string>& product_name,
    const std::optional<std::string>& software_version,
    const std::optional<std::string>& gamut_type, std::optional<HueMirekSchemaPayload> mirek_schema,
    bool has_dimming, bool has_colour_temperature, bool has_colour, bool has_gamut) {
  auto p = std::make_shared<HueDevicePayload>();
  p->ModelId = DeviceText(model_id);
  p->ProductArchetype = DeviceText(archetype);
  p->ProductName = DeviceText(product_name);
  p->SoftwareVersion = Version(software_version);
  p->GamutType = DeviceText(gamut_type);
  p->MirekSchema = mirek_schema;
  p->HasDimming = has_dimming;
  p->HasColourTemperature = has_colour_temperature;
  p->HasColour = has_colour;
  p->HasGamut = has_gamut;
  return p;
}

// Optional values leave their key out when empty, while the four feature flags are written even
// when false.
void HueDevicePayload::Write(json::JsonWriter& w) const {
  w.BeginObject();
  if (ModelId) w.Key("model_id").String(*ModelId);
  if (ProductArchetype) w.Key("product_archetype").String(*ProductArchetype);
  if (ProductName) w.Key("product_name").String(*ProductName);
  if (SoftwareVersion) w.Key("software_version").String(*SoftwareVersion);
  if (GamutType) w.Key("gamut_type").String(*GamutType);
  if (MirekSchema) {
    w.Key("mirek_schema").BeginObject();
    w.Key("mirek_minimum").Integer(MirekSchema->MirekMinimum);
    w.Key("mirek_maximum").Integer(MirekSchema->MirekMaximum);
    w.EndObject();
  }
  w.Key("has_dimming").Bool(HasDimming);
  w.Key("has_color_temperature").Bool(HasColourTemperature);
  w.Key("has_color").Bool(HasColour);
  w.Key("has_gamut").Bool(HasGamut);
  w.EndObject();
}

}  // namespace lumora::hue
