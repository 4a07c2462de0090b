// What the Bluetooth Mesh drivers see of Bluetooth LE: scanners of mesh advertisements and
// connections for provisioning and as a proxy.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/runtime/event.h"
#include "engine/base/runtime/task.h"
#include "engine/net/ble/ble_link.h"

namespace lumora::net {

enum class MeshNodeKind : std::int32_t {
  Unprovisioned = 0,       // Mesh Provisioning Service 0x1827
  Provisioned = 1,         // Mesh Proxy Service 0x1828
  UnknownMeshService = 2,  // service 0x7FDD
};

struct MeshAdvertisement {
  std::string device_id;
  std::optional<std::string> name;
  std::optional<std::vector<std::uint8_t>> manufacturer_data;
  // The 16-bit service UUID little-endian, then its data.
  std::optional<std::vector<std::uint8_t>> service_data;
  MeshNodeKind kind = MeshNodeKind::Unprovisioned;
  std::int16_t rssi_dbm = 0;
  bool is_restored_link = false;

  bool operator==(const MeshAdvertisement&) const = default;
};

const char* ToString(MeshNodeKind kind);
// For logs: every field by name, DeviceId, Name, RssiDbm, Kind, ManufacturerData, ServiceData,
// IsRestoredLink; bytes as hex.
std::string ToString(const MeshAdvertisement& advertisement);

// Attach to Found before Start; Dispose stops the scan.
class IMeshScanner {
 public:
  virtual ~IMeshScanner() = default;
  virtual core::Event<MeshAdvertisement>& Found() = 0;
  virtual void Start() = 0;
  virtual void Dispose() = 0;
};

class IMeshTransport {
 public:
  virtual ~IMeshTransport() = default;
  // A new scanner, not yet started.
  virtual std::shared_ptr<IMeshScanner> CreateScanner() = 0;
  // The link, or null when the connect failed or was refused.
  virtual core::Task<std::shared_ptr<IGattProxyLink>> ConnectForProvisioningAsync(
      std::string device_id) = 0;
  virtual core::Task<std::shared_ptr<IGattProxyLink>> ConnectProxyAsync(std::string device_id) = 0;
};

}  // namespace lumora::net
