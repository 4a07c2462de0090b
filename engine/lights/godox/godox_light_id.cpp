/*
 * Normalises an address by dropping colons and raising ASCII letters, so both spellings of one
 * address give one id; the manufacturer data is read at fixed offsets.
 */
#include "engine/lights/godox/godox_light_id.h"

#include <fmt/format.h>

#include "engine/base/text/ascii_blank.h"
#include "engine/core/model/argument_error.h"

namespace lumora::godox {

std::string GodoxLightId::From(std::string_view mac_address) {
  if (text::IsAsciiBlank(mac_address)) {
    throw core::ArgumentError("macAddress", "A Godox light id needs a MAC address.");
  }
  std::string id(kPrefix);
  for (char c : mac_address) {
    if (c == ':') continue;
    id.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
  }
  return id;
}

std::optional<std::string> GodoxLightId::MacFromManufacturerData(
    std::span<const std::uint8_t> data) {
  if (data.size() < 6) return std::nullopt;
  // The address arrives last byte first, hence the reversed order.
  return fmt::format("{:02X}:{:02X}:{:02X}:{:02X}:{:02X}:{:02X}", data[5], data[4], data[3],
                     data[2], data[1], data[0]);
}

std::optional<std::uint16_t> GodoxLightId::RadioIdFromManufacturerData(
    std::span<const std::uint8_t> data) {
  // Ten bytes are demanded although only 6 and 7 are read. They are low byte first: 0x34, 0x12
  // gives 0x1234.
  if (data.size() < 10) return std::nullopt;
  return static_cast<std::uint16_t>(data[6] | (data[7] << 8));
}

}  // namespace lumora::godox
