// The Bluetooth Mesh drivers' transport over the bridge: provisioning connects use role 1, proxy
// connects role 0.
#pragma once

#include <memory>

#include "engine/net/ble/mesh_transport.h"

namespace lumora::net {

class BleBridge;

class BleMeshTransport final : public IMeshTransport {
 public:
  explicit BleMeshTransport(std::shared_ptr<BleBridge> bridge) : bridge_(std::move(bridge)) {}

  std::shared_ptr<IMeshScanner> CreateScanner() override;
  core::Task<std::shared_ptr<IGattProxyLink>> ConnectForProvisioningAsync(
      std::string device_id) override;
  core::Task<std::shared_ptr<IGattProxyLink>> ConnectProxyAsync(std::string device_id) override;

 private:
  std::shared_ptr<BleBridge> bridge_;
};

}  // namespace lumora::net
