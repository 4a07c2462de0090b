// Recognisers of mesh advertisements: an unprovisioned amaran light and its product code, a Godox
// light in pairing state, Bluetooth address text, and the device id of a light known only by its
// address. Pure functions; a malformed advert answers none or false, never an error.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/net/ble/mesh_transport.h"
#include "engine/net/mesh/mesh_crypto.h"

namespace lumora::mesh {

enum class MeshPairingBrand : std::int32_t { None = 0, Amaran = 1, Godox = 2 };

class MeshPairingIdentity {
 public:
  static std::optional<std::string> ReadAmaranProductCode(ByteView service_data);
  static bool IsGodox(const std::optional<std::string>& device_id,
                      const std::optional<std::string>& name, ByteView manufacturer_data);
  static std::optional<std::uint64_t> TryParseBluetoothAddress(
      const std::optional<std::string>& text);
  static bool MatchesReversedAddress(ByteView bytes, std::uint64_t address);
  static MeshPairingBrand BrandOf(const net::MeshAdvertisement& advertisement);
};

class MeshDeviceId {
 public:
  static std::string FromBluetoothAddress(std::uint64_t address);
};

}  // namespace lumora::mesh
