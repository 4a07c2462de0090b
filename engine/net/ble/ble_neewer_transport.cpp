/*
 * Creates scanners and opens links through the one shared bridge; the connect passes no role, as
 * the bridge call itself implies it.
 */
#include "engine/net/ble/ble_neewer_transport.h"

#include "engine/net/ble/ble_bridge.h"
#include "engine/net/ble/ble_neewer_scanner.h"

namespace lumora::net {

std::shared_ptr<INeewerScanner> BleNeewerTransport::CreateScanner() {
  return std::make_shared<BleNeewerScanner>(bridge_);
}

core::Task<std::shared_ptr<INeewerBleLink>> BleNeewerTransport::ConnectAsync(
    std::string device_id) {
  return bridge_->ConnectNeewerAsync(std::move(device_id));
}

}  // namespace lumora::net
