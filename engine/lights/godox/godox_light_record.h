// One paired Godox light: its identity (from its Bluetooth address), its mesh keys and
// addresses, and what it can do.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "engine/lights/godox/godox_model.h"
#include "engine/net/mesh/mesh_crypto.h"

namespace lumora::godox {

class GodoxLightRecord {
 public:
  // Throws core::ArgumentError naming "Id" unless `id` is GodoxLightId::From(mac_address).
  GodoxLightRecord(std::string id, std::string name, std::string device_id, std::string mac_address,
                   mesh::Bytes net_key, mesh::Bytes app_key, mesh::Bytes device_key,
                   double min_kelvin, double max_kelvin, std::uint16_t unicast,
                   bool supports_colour, std::int32_t gm_max, std::int32_t rgb_display,
                   std::uint16_t source_address, std::string model,
                   std::optional<std::uint16_t> radio_id);

  std::string Name;
  std::string DeviceId;
  mesh::Bytes NetKey;
  mesh::Bytes AppKey;
  mesh::Bytes DeviceKey;
  std::uint16_t Unicast = 0;
  double MinKelvin = 0;
  double MaxKelvin = 0;
  bool SupportsColour = false;
  std::int32_t GmMax = 0;
  std::int32_t RgbDisplay = 0;
  std::uint16_t SourceAddress = 1;
  std::string Model;
  std::optional<std::uint16_t> RadioId;

  // The catalogue row of the radio id, else of the model name, else one made from the record.
  GodoxModelPtr Capabilities() const;
  GodoxGm Gm() const { return Capabilities()->Gm(); }
  const std::string& Id() const { return id_; }
  const std::string& MacAddress() const { return mac_address_; }

  // Shows the keys only by their type.
  std::string ToString() const;
  friend bool operator==(const GodoxLightRecord& a, const GodoxLightRecord& b);

 private:
  std::string id_;
  std::string mac_address_;
};

}  // namespace lumora::godox
