/*
 * Builds mesh scanners and opens mesh links by passing each request to the one shared bridge; the
 * two connects differ just in the role they hand it.
 */
#include "engine/net/ble/ble_mesh_transport.h"

#include "engine/net/ble/ble_bridge.h"
#include "engine/net/ble/ble_mesh_scanner.h"

namespace lumora::net {

std::shared_ptr<IMeshScanner> BleMeshTransport::CreateScanner() {
  // make_shared provides the shared owner that the scanner's Start relies on.
  return std::make_shared<BleMeshScanner>(bridge_);
}

core::Task<std::shared_ptr<IGattProxyLink>> BleMeshTransport::ConnectForProvisioningAsync(
    std::string device_id) {
  return bridge_->ConnectAsync(kBleRoleMeshProvisioning, std::move(device_id));
}

core::Task<std::shared_ptr<IGattProxyLink>> BleMeshTransport::ConnectProxyAsync(
    std::string device_id) {
  return bridge_->ConnectAsync(kBleRoleMeshProxy, std::move(device_id));
}

}  // namespace lumora::net
