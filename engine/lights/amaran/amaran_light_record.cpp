/*
 * Works out a light's device id and Bluetooth address from the fields of its record, and formats
 * the record for output with the key bytes left out.
 */
#include "engine/lights/amaran/amaran_light_record.h"

#include <fmt/format.h>

#include <charconv>

#include "engine/net/mesh/mesh_advertisements.h"

namespace lumora::amaran {

// Zeroes the output first, so a caller that ignores a false result reads 0, the value for no
// address.
bool AmaranLightRecord::TryParseColonAddress(std::string_view text, std::uint64_t& address) {
  address = 0;
  if (text.size() != 17) return false;
  std::string digits;
  for (std::size_t i = 0; i < text.size(); i += 3) {
    if (i > 0 && text[i - 1] != ':') return false;
    digits.append(text.substr(i, 2));
  }
  std::uint64_t value = 0;
  const char* end = digits.data() + digits.size();
  // A group holding anything but hex digits stops the parse before the end, which also catches a
  // misplaced colon. Twelve digits make 48 bits, so the value cannot overflow.
  const auto [stop, error] = std::from_chars(digits.data(), end, value, 16);
  if (stop != end || value == 0) return false;
  address = value;
  return true;
}

std::string AmaranLightRecord::EffectiveDeviceId() const {
  return DeviceId ? *DeviceId : mesh::MeshDeviceId::FromBluetoothAddress(BluetoothAddress);
}

std::uint64_t AmaranLightRecord::VerifiedBluetoothAddress() const {
  std::uint64_t parsed = 0;
  if (!DeviceId || !TryParseColonAddress(*DeviceId, parsed)) return BluetoothAddress;
  // An unset address counts as agreement, so the id alone can supply it; two different addresses
  // give 0 and neither is preferred.
  return BluetoothAddress == 0 || BluetoothAddress == parsed ? parsed : 0;
}

std::string AmaranLightRecord::ToString() const {
  return fmt::format(
      "AmaranLightRecord {{ Id = {}, Name = {}, BluetoothAddress = {}, NetKey = Byte[], AppKey = "
      "Byte[], DeviceKey = Byte[], Unicast = {}, MinKelvin = {}, MaxKelvin = {}, SourceAddress = "
      "{}, DeviceId = {}, ProductCode = {}, EffectiveDeviceId = {} }}",
      Id, Name, BluetoothAddress, Unicast, MinKelvin, MaxKelvin, SourceAddress,
      DeviceId.value_or(""), ProductCode.value_or(""), EffectiveDeviceId());
}

}  // namespace lumora::amaran
