// The sighting payloads of Elgato devices, network accessories and USB lights, made from what the
// driver read: the shared payload records, whose Create keeps only harmless shapes.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/lights/elgato/elgato_sighting_payloads.h"
#include "engine/lights/elgato/elgato_device.h"
#include "engine/lights/elgato/elgato_records.h"

namespace lumora::elgato {


struct ElgatoSightings {
  static constexpr int kUsbVendorId = 0x0FD9;
  static constexpr int kUsbProductId = 0x00BC;

  static std::shared_ptr<const ElgatoAccessoryPayload> Accessory(
      const ElgatoDevice& device, const std::optional<AccessoryInfo>& info);
  // `usages` hold the usage page in their upper 16 bits.
  static std::shared_ptr<const ElgatoUsbPayload> Usb(
      const std::optional<std::vector<std::uint32_t>>& usages,
      const std::optional<AccessoryInfo>& info);
  // The string elements of an array "features", in order; none without such an array.
  static std::optional<std::vector<std::string>> Features(const std::optional<AccessoryInfo>& info);
};

}  // namespace lumora::elgato
