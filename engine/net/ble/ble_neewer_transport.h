// The Neewer driver's transport over the bridge: connects use role 2.
#pragma once

#include <memory>

#include "engine/net/ble/neewer_transport.h"

namespace lumora::net {

class BleBridge;

class BleNeewerTransport final : public INeewerTransport {
 public:
  explicit BleNeewerTransport(std::shared_ptr<BleBridge> bridge) : bridge_(std::move(bridge)) {}

  std::shared_ptr<INeewerScanner> CreateScanner() override;
  core::Task<std::shared_ptr<INeewerBleLink>> ConnectAsync(std::string device_id) override;

 private:
  std::shared_ptr<BleBridge> bridge_;
};

}  // namespace lumora::net
