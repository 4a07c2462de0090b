/*
 * Adapts what the driver read to the arguments of the payload Create methods. Accessory joins the
 * fetched info with the values advertised by the device, Usb joins it with fixed ids and usage
 * pages, and both take their feature names from Features. Missing info turns into absent fields,
 * not an error.
 */
#include "engine/lights/elgato/elgato_sightings.h"

namespace lumora::elgato {

std::optional<std::vector<std::string>> ElgatoSightings::Features(
    const std::optional<AccessoryInfo>& info) {
  if (!info || !info->Features || !info->Features->is_array()) return std::nullopt;
  std::vector<std::string> names;
  for (const auto& element : info->Features->as_array()) {
    // Other element types are skipped without rejecting the list: ["lights",3,"wifi"] gives lights
    // and wifi.
    if (element.is_string()) names.emplace_back(element.as_string());
  }
  return names;
}

std::shared_ptr<const ElgatoAccessoryPayload> ElgatoSightings::Accessory(
    const ElgatoDevice& device, const std::optional<AccessoryInfo>& info) {
  return ElgatoAccessoryPayload::Create(
      info ? info->ProductName : std::nullopt, info ? info->HardwareBoardType : std::nullopt,
      info ? info->FirmwareVersion : std::nullopt, info ? info->FirmwareBuildNumber : std::nullopt,
      Features(info), device.AdvertisedModel, device.ProtocolVersion, device.BoardType);
}

std::shared_ptr<const ElgatoUsbPayload> ElgatoSightings::Usb(
    const std::optional<std::vector<std::uint32_t>>& usages,
    const std::optional<AccessoryInfo>& info) {
  std::optional<std::vector<std::int32_t>> pages;
  if (usages) {
    // Makes the list present before the loop, so an empty usage list stays distinct from an
    // unknown one.
    pages.emplace();
    for (const std::uint32_t usage : *usages) {
      // The shift is on an unsigned value, so the result is 0 to 0xFFFF and the cast can't turn
      // negative: 0xFF000001 gives 0xFF00.
      pages->push_back(static_cast<std::int32_t>(usage >> 16));
    }
  }
  return ElgatoUsbPayload::Create(
      kUsbVendorId, kUsbProductId, pages, info ? info->ProductName : std::nullopt,
      info ? info->HardwareBoardType : std::nullopt, info ? info->FirmwareVersion : std::nullopt,
      info ? info->FirmwareBuildNumber : std::nullopt, Features(info));
}

}  // namespace lumora::elgato
