/*
 * Relays advertisements from the bridge to subscribers unfiltered, from Start until Dispose or
 * destruction.
 */
#include "engine/net/ble/ble_neewer_scanner.h"

#include "engine/net/ble/ble_bridge.h"

namespace lumora::net {

BleNeewerScanner::BleNeewerScanner(std::shared_ptr<BleBridge> bridge)
    : bridge_(std::move(bridge)) {}

BleNeewerScanner::~BleNeewerScanner() { Dispose(); }

void BleNeewerScanner::Start() {
  scanning_.store(true);
  // shared_from_this needs a shared_ptr owner, so a scanner built on the stack could not start.
  bridge_->StartScan(shared_from_this());
}

void BleNeewerScanner::Dispose() {
  // Without a prior Start the flag is false and the bridge is not called.
  if (scanning_.exchange(false)) bridge_->StopScan(this);
}

void BleNeewerScanner::Deliver(const BleAdvertisement& advertisement) {
  found_.Raise(NeewerAdvertisement{
      .device_id = advertisement.device_id,
      .name = advertisement.name,
      .rssi_dbm = advertisement.rssi_dbm,
      .manufacturer_data = advertisement.manufacturer_data,
  });
}

}  // namespace lumora::net
