// The sighting payloads of Elgato devices: network accessories and USB lights.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/model/light_sightings.h"
#include "engine/lights/elgato/elgato_device.h"
#include "engine/lights/elgato/elgato_records.h"

namespace lumora::elgato {

class ElgatoAccessoryPayload final : public core::SightingPayload {
 public:
  static constexpr std::size_t kMaxFeatures = 16;

  std::optional<std::string> ProductName;
  std::optional<int> HardwareBoardType;
  std::optional<std::string> FirmwareVersion;
  std::optional<int> FirmwareBuildNumber;
  std::optional<std::vector<std::string>> Features;
  std::optional<std::string> Md;
  std::optional<std::string> Pv;
  std::optional<int> Dt;

  // None when every field is absent; at most 16 feature names are kept.
  static std::shared_ptr<const ElgatoAccessoryPayload> Create(
      std::optional<std::string> product_name, std::optional<int> hardware_board_type,
      std::optional<std::string> firmware_version, std::optional<int> firmware_build_number,
      std::optional<std::vector<std::string>> features, std::optional<std::string> md,
      std::optional<std::string> pv, std::optional<int> dt);
  void Write(json::JsonWriter& writer) const override;
};

class ElgatoUsbPayload final : public core::SightingPayload {
 public:
  int VendorId = 0;
  int ProductId = 0;
  std::optional<std::vector<int>> UsagePages;
  std::optional<std::string> ProductName;
  std::optional<int> HardwareBoardType;
  std::optional<std::string> FirmwareVersion;
  std::optional<int> FirmwareBuildNumber;
  std::optional<std::vector<std::string>> Features;

  void Write(json::JsonWriter& writer) const override;
};

struct ElgatoSightings {
  static constexpr int kUsbVendorId = 0x0FD9;
  static constexpr int kUsbProductId = 0x00BC;

  static std::shared_ptr<const ElgatoAccessoryPayload> Accessory(
      const ElgatoDevice& device, const std::optional<AccessoryInfo>& info);
  static std::shared_ptr<const ElgatoUsbPayload> Usb(
      const std::optional<std::vector<std::uint32_t>>& usages,
      const std::optional<AccessoryInfo>& info);
  // The string elements of an array "features", in order; none without such an array.
  static std::optional<std::vector<std::string>> Features(const std::optional<AccessoryInfo>& info);
};

// At least four upper-case hexadecimal digits: 4057 gives "0FD9".
std::string HexId(int value);

}  // namespace lumora::elgato
