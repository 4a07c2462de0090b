// The Bluetooth Mesh drivers' scanner: passes the advertisements of mesh kinds on as
// MeshAdvertisement; Neewer and Razer kinds never reach the mesh drivers.
#pragma once

#include <atomic>
#include <memory>

#include "engine/net/ble/ble_advertisement.h"
#include "engine/net/ble/mesh_transport.h"

namespace lumora::net {

class BleBridge;

class BleMeshScanner final : public IMeshScanner,
                             public IBleAdvertisementSink,
                             public std::enable_shared_from_this<BleMeshScanner> {
 public:
  explicit BleMeshScanner(std::shared_ptr<BleBridge> bridge);
  ~BleMeshScanner() override;

  core::Event<MeshAdvertisement>& Found() override { return found_; }
  void Start() override;
  void Dispose() override;
  void Deliver(const BleAdvertisement& advertisement) override;

 private:
  std::shared_ptr<BleBridge> bridge_;
  std::atomic<bool> scanning_{false};
  core::Event<MeshAdvertisement> found_;
};

}  // namespace lumora::net
