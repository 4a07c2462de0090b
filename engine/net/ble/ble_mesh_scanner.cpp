/*
 * Registers itself with the bridge on Start, raises an event for each delivered advertisement of a
 * mesh kind, and unregisters on Dispose or destruction.
 */
#include "engine/net/ble/ble_mesh_scanner.h"

#include "engine/net/ble/ble_bridge.h"

namespace lumora::net {

BleMeshScanner::BleMeshScanner(std::shared_ptr<BleBridge> bridge) : bridge_(std::move(bridge)) {}

BleMeshScanner::~BleMeshScanner() { Dispose(); }

void BleMeshScanner::Start() {
  scanning_.store(true);
  bridge_->StartScan(shared_from_this());
}

void BleMeshScanner::Dispose() {
  // The exchange lets one Dispose per Start through to the bridge, so the destructor may follow an
  // explicit call.
  if (scanning_.exchange(false)) bridge_->StopScan(this);
}

void BleMeshScanner::Deliver(const BleAdvertisement& advertisement) {
  // Kinds 0 to 2 pass; 3, -1 and -2 are dropped.
  if (advertisement.kind < kBleKindUnprovisioned ||
      advertisement.kind > kBleKindUnknownMeshService) {
    return;
  }
  found_.Raise(MeshAdvertisement{
      .device_id = advertisement.device_id,
      .name = advertisement.name,
      .manufacturer_data = advertisement.manufacturer_data,
      .service_data = advertisement.service_data,
      .kind = static_cast<MeshNodeKind>(advertisement.kind),
      .rssi_dbm = advertisement.rssi_dbm,
      .is_restored_link = advertisement.restored,
  });
}

}  // namespace lumora::net
