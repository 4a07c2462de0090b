// One advertisement as the host reported it, and the receivers the bridge routes them to.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lumora::net {

// Advertisement kinds the host classifies peripherals into.
inline constexpr std::int32_t kBleKindUnprovisioned = 0;
inline constexpr std::int32_t kBleKindProvisioned = 1;
inline constexpr std::int32_t kBleKindUnknownMeshService = 2;
inline constexpr std::int32_t kBleKindNeewer = -1;
inline constexpr std::int32_t kBleKindRazer = -2;

struct BleAdvertisement {
  std::string device_id;
  std::optional<std::string> name;
  std::int16_t rssi_dbm = 0;
  std::int32_t kind = 0;
  std::optional<std::vector<std::uint8_t>> manufacturer_data;
  // For mesh kinds: the 16-bit service UUID little-endian, then the advertised data.
  std::optional<std::vector<std::uint8_t>> service_data;
  // The host reported a peripheral it already holds, without a fresh advertisement.
  bool restored = false;
};

// A receiver of advertisements; each filters for itself. Deliver runs on the bridge's executor.
class IBleAdvertisementSink {
 public:
  virtual ~IBleAdvertisementSink() = default;
  virtual void Deliver(const BleAdvertisement& advertisement) = 0;
};

}  // namespace lumora::net
