// A Godox light's id from its Bluetooth address, and the address and radio id inside the
// manufacturer data of its advertisement.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace lumora::godox {

class GodoxLightId {
 public:
  static constexpr std::string_view kPrefix = "godox-";
  // Throws core::ArgumentError naming "macAddress" for a blank address.
  static std::string From(std::string_view mac_address);
  static std::optional<std::string> MacFromManufacturerData(std::span<const std::uint8_t> data);
  static std::optional<std::uint16_t> RadioIdFromManufacturerData(
      std::span<const std::uint8_t> data);
};

}  // namespace lumora::godox
