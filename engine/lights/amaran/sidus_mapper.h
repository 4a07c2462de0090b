// Turns the vendor cloud's pack into the account's amaran lights with their mesh keys. A fixture
// the engine cannot use (its mesh is not in the pack, or a key is not a Bluetooth Mesh key) is
// reported as an unsupported amaran device and left out.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/model/light_sightings.h"
#include "engine/lights/amaran/sidus_records.h"
#include "engine/net/mesh/mesh_crypto.h"

namespace lumora::amaran {

struct SidusMeshLight {
  std::string Id;
  std::string Name;
  std::uint64_t BluetoothAddress = 0;
  mesh::Bytes NetKey;
  mesh::Bytes AppKey;
  mesh::Bytes DeviceKey;
  std::uint16_t Unicast = 0;
  std::string ProductCode;

  friend bool operator==(const SidusMeshLight&, const SidusMeshLight&) = default;
};

struct SidusAccount {
  std::vector<SidusMeshLight> Lights;
};

struct SidusMapper {
  // Throws when an address or a key text is malformed; sightings reported before stay reported.
  static SidusAccount ToAccount(const std::optional<SidusPackData>& data,
                                core::ILightSightings* sightings);
  // The light id of a Bluetooth address: "amaran-" and at least 12 upper-case hex digits.
  static std::string IdOf(std::uint64_t address);
  // Hex digits in either case with every ":" removed, at most 16 of them.
  static std::uint64_t ParseAddress(const std::string& mac_address);
};

}  // namespace lumora::amaran
