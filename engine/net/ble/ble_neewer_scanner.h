// The Neewer driver's scanner: every advertisement as a NeewerAdvertisement; the driver decides by
// the name which are Neewer lights.
#pragma once

#include <atomic>
#include <memory>

#include "engine/net/ble/ble_advertisement.h"
#include "engine/net/ble/neewer_transport.h"

namespace lumora::net {

class BleBridge;

class BleNeewerScanner final : public INeewerScanner,
                               public IBleAdvertisementSink,
                               public std::enable_shared_from_this<BleNeewerScanner> {
 public:
  explicit BleNeewerScanner(std::shared_ptr<BleBridge> bridge);
  ~BleNeewerScanner() override;

  core::Event<NeewerAdvertisement>& Found() override { return found_; }
  void Start() override;
  void Dispose() override;
  void Deliver(const BleAdvertisement& advertisement) override;

 private:
  std::shared_ptr<BleBridge> bridge_;
  std::atomic<bool> scanning_{false};
  core::Event<NeewerAdvertisement> found_;
};

}  // namespace lumora::net
