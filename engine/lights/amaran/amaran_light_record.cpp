#include "engine/lights/amaran/amaran_light_record.h"

#include <fmt/format.h>

#include "engine/net/mesh/hex_util.h"
#include "engine/net/mesh/mesh_advertisements.h"

namespace lumora::amaran {

bool AmaranLightRecord::TryParseColonAddress(std::string_view text, std::uint64_t& address) {
  address = 0;
  if (text.size() != 17) return false;
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < 17; ++i) {
    const char c = text[i];
    if (i % 3 == 2) {
      if (c != ':') return false;
      continue;
    }
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex) return false;
    value = (value << 4) | static_cast<std::uint64_t>(mesh::HexUtil::FromHexDigit(c));
  }
  if (value == 0) return false;
  address = value;
  return true;
}

std::string AmaranLightRecord::EffectiveDeviceId() const {
  return DeviceId ? *DeviceId : mesh::MeshDeviceId::FromBluetoothAddress(BluetoothAddress);
}

std::uint64_t AmaranLightRecord::VerifiedBluetoothAddress() const {
  std::uint64_t parsed = 0;
  if (!DeviceId || !TryParseColonAddress(*DeviceId, parsed)) return BluetoothAddress;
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
