// Finds the Razer Key Light in set-up mode with the strongest signal during a listening window.
// One instance serves every set-up scan; it only holds sightings of the current window.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/runtime/cancellation.h"
#include "engine/base/runtime/clock.h"
#include "engine/base/runtime/task.h"
#include "engine/net/ble/ble_advertisement.h"

namespace lumora::net {

class BleBridge;

struct RazerBleSighting {
  bool found = false;
  std::optional<std::string> device_id;
  std::optional<std::string> name;
};

class BleRazerScanner final : public IBleAdvertisementSink,
                              public std::enable_shared_from_this<BleRazerScanner> {
 public:
  BleRazerScanner(std::shared_ptr<BleBridge> bridge, core::IClock& clock);

  // Scans for the window (cancellable) and answers the strongest light seen; among equal signals
  // the one seen first.
  core::Task<RazerBleSighting> FindStrongestAsync(core::Duration window,
                                                  core::CancellationToken token = {});
  void Deliver(const BleAdvertisement& advertisement) override;

  // Kind -2, or a name that begins with "razer key light" in any ASCII case.
  static bool IsRazerKeyLight(const BleAdvertisement& advertisement);

 private:
  struct Best {
    std::string device_id;
    std::optional<std::string> name;
    std::int16_t rssi_dbm;
  };

  std::shared_ptr<BleBridge> bridge_;
  core::IClock& clock_;
  std::mutex mu_;
  std::vector<Best> seen_;  // in the order devices were first stored
};

}  // namespace lumora::net
