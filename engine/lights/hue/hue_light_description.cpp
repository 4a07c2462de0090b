/*
 * Turns the bridge's light, device and Zigbee records into the engine's view of one light. SpecFor
 * builds the id from the cleaned Zigbee address when there is one and from the bridge and resource
 * ids otherwise, then fills in names and features. A reported mirek range is first checked and
 * then, if it fails, replaced by a default; IsLimited repeats that check to flag the replacement.
 * PayloadOf passes the reported numbers on unchecked instead. No state is kept between calls.
 */
#include "engine/lights/hue/hue_light_description.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>

#include "engine/base/text/ascii_blank.h"
#include "engine/base/text/ascii_case.h"

namespace lumora::hue {

namespace {

using text::AsciiLower;
using text::IsAsciiBlank;
using text::StartsWithIgnoreAsciiCase;
using text::TrimAsciiSpace;

// Empty both when no schema was sent and when its numbers fail ReportedMirek; callers can't tell
// the two apart.
std::optional<lumora::hue::MirekRange> SchemaOf(const HueLightResource& light) {
  if (!light.ColourTemperature || !light.ColourTemperature->MirekSchema) return std::nullopt;
  const HueMirekSchema& s = *light.ColourTemperature->MirekSchema;
  return HueLightDescription::ReportedMirek(s.MirekMinimum, s.MirekMaximum);
}

}  // namespace

std::optional<std::string> HueLightDescription::HexMac(const std::optional<std::string>& text) {
  if (IsAsciiBlank(text)) return std::nullopt;
  std::string digits;
  for (const char c : *text) {
    if (std::isxdigit(static_cast<unsigned char>(c)) != 0) {
      digits.push_back(AsciiLower(c));
    }
  }
  // Separators are dropped rather than checked, so the digit count alone decides: six bytes give
  // 12 and eight give 16. Seven bytes give 14 and yield no address.
  if (digits.size() != 12 && digits.size() != 16) return std::nullopt;
  return digits;
}

std::optional<std::string> HueLightDescription::ModelName(const std::optional<std::string>& text) {
  if (IsAsciiBlank(text)) return std::nullopt;
  std::string_view trimmed = TrimAsciiSpace(*text);
  // The blank is part of the prefix, so "Huey lamp" and a bare "Hue" stay whole, while "HUE play"
  // becomes "play".
  if (StartsWithIgnoreAsciiCase(trimmed, "HUE ")) trimmed.remove_prefix(4);
  return std::string(trimmed);
}

std::optional<lumora::hue::MirekRange> HueLightDescription::ReportedMirek(
    std::optional<int> minimum, std::optional<int> maximum) {
  if (!minimum || !maximum || *minimum <= 0 || *minimum >= *maximum) return std::nullopt;
  // The full name is needed because inside this struct a plain MirekRange finds the static method.
  return lumora::hue::MirekRange{*minimum, *maximum};
}

std::optional<lumora::hue::MirekRange> HueLightDescription::MirekRange(
    bool has_colour_temperature, std::optional<lumora::hue::MirekRange> reported) {
  if (!has_colour_temperature) return std::nullopt;
  return reported.value_or(lumora::hue::MirekRange{153, 500});
}

core::LightAvailability HueLightDescription::AvailabilityOf(
    const HueZigbeeConnectivity* connectivity) {
  // Only a status that is present and differs from "connected" makes a light unavailable. The null
  // tests come first, as the later operands dereference.
  if (connectivity == nullptr || !connectivity->Status || *connectivity->Status == "connected") {
    return core::LightAvailability::Ready;
  }
  return core::LightAvailability::Unavailable;
}

bool HueLightDescription::IsLimited(const HueLightResource& light,
                                    const HueDeviceResource* device) {
  if (device == nullptr) return true;
  if (light.ColourTemperature && !SchemaOf(light)) return true;
  if (light.Colour && !HueGamut::IsReported(*light.Colour)) {
    const auto& type = light.Colour->GamutType;
    // Without a reported gamut, a type of exactly A, B or C is enough; an unset type differs from
    // all three and so counts as limited.
    if (type != "A" && type != "B" && type != "C") return true;
  }
  return false;
}

std::shared_ptr<const hue::HueDevicePayload> HueLightDescription::PayloadOf(
    const HueLightResource& light, const HueDeviceResource* device) {
  const HueProductData* product =
      device != nullptr && device->ProductData ? &*device->ProductData : nullptr;
  const auto text = [&](std::optional<std::string> HueProductData::*member) {
    return product != nullptr ? product->*member : std::nullopt;
  };
  std::optional<hue::HueMirekSchemaPayload> schema;
  if (light.ColourTemperature && light.ColourTemperature->MirekSchema) {
    schema = hue::HueMirekSchemaPayload{light.ColourTemperature->MirekSchema->MirekMinimum,
                                        light.ColourTemperature->MirekSchema->MirekMaximum};
  }
  return hue::HueDevicePayload::Create(
      text(&HueProductData::ModelId), text(&HueProductData::ProductArchetype),
      text(&HueProductData::ProductName), text(&HueProductData::SoftwareVersion),
      light.Colour ? light.Colour->GamutType : std::nullopt, schema, light.Dimming.has_value(),
      light.ColourTemperature.has_value(), light.Colour.has_value(),
      light.Colour && HueGamut::IsReported(*light.Colour));
}

HueLightSpec HueLightDescription::SpecFor(std::string_view bridge_id, const HueLightResource& light,
                                          const HueDeviceResource* device,
                                          const HueZigbeeConnectivity* connectivity) {
  const std::string resource_id = light.Id.value_or("");
  const std::optional<std::string> mac =
      HexMac(connectivity != nullptr ? connectivity->MacAddress : std::nullopt);
  std::vector<std::string> device_lights;
  if (device != nullptr && device->Services) {
    for (const HueResourceRef& s : *device->Services) {
      if (s.Rtype == "light" && s.Rid) device_lights.push_back(*s.Rid);
    }
  }
  HueLightSpec spec;
  if (!mac) {
    spec.Id = fmt::format("hue-{}-{}", bridge_id, resource_id);
  } else if (device_lights.size() < 2) {
    spec.Id = "hue-" + *mac;
  } else {
    const auto it = std::find(device_lights.begin(), device_lights.end(), resource_id);
    // Positions count from 1 in the order of the device's service list, so reordering that list
    // changes ids. A resource missing from it gets 0: with l1 and l2 listed, l9 ends in -0.
    const std::size_t position =
        it == device_lights.end() ? 0 : static_cast<std::size_t>(it - device_lights.begin()) + 1;
    spec.Id = fmt::format("hue-{}-{}", *mac, position);
  }
  spec.ResourceId = resource_id;
  // The conditional yields a temporary optional, which this const reference keeps alive to the end
  // of the function.
  const auto& name = light.Metadata ? light.Metadata->Name : std::nullopt;
  spec.Name = name && !name->empty() ? *name : "Hue light";
  if (device != nullptr && device->ProductData)
    spec.Model = ModelName(device->ProductData->ProductName);
  // Serial is the address as sent, upper-cased with its separators, even when HexMac rejected it.
  if (connectivity != nullptr && connectivity->MacAddress)
    spec.Serial = text::ToAsciiUpper(*connectivity->MacAddress);
  spec.Dimmable = light.Dimming.has_value();
  spec.MirekRange = MirekRange(light.ColourTemperature.has_value(), SchemaOf(light));
  if (light.Colour) spec.Gamut = HueGamut::From(light.Colour);
  return spec;
}

}  // namespace lumora::hue
