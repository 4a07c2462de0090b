// One amaran light the engine knows, paired here or imported from an account mesh: identity,
// mesh keys and addresses, temperature range and product code.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/net/mesh/mesh_crypto.h"

namespace lumora::amaran {

struct AmaranLightRecord {
  std::string Id;
  std::string Name;
  std::uint64_t BluetoothAddress = 0;  // 48 bits; 0: none
  mesh::Bytes NetKey;
  mesh::Bytes AppKey;
  mesh::Bytes DeviceKey;
  std::uint16_t Unicast = 0;
  double MinKelvin = 0;
  double MaxKelvin = 0;
  // The engine's own address in the lamp's mesh: 1 for a light paired here.
  std::uint16_t SourceAddress = 1;
  std::optional<std::string> DeviceId;
  std::optional<std::string> ProductCode;

  // `DeviceId`, or the Bluetooth address as at least 12 upper-case hex digits.
  std::string EffectiveDeviceId() const;
  // The address a colon-form `DeviceId` names when it agrees with `BluetoothAddress` (0 when
  // they disagree); otherwise `BluetoothAddress`.
  std::uint64_t VerifiedBluetoothAddress() const;

  // Six two-digit hex groups joined by ':' whose value is not 0.
  static bool TryParseColonAddress(std::string_view text, std::uint64_t& address);

  friend bool operator==(const AmaranLightRecord&, const AmaranLightRecord&) = default;
  // Names the keys only by their type, never their bytes.
  std::string ToString() const;
};

}  // namespace lumora::amaran
