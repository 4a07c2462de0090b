// The time of a light contract bed whose peer sits behind the fake Bluetooth host (a simulated
// mesh node for amaran and Godox, a simulated light for Neewer).
#pragma once

#include <atomic>
#include <functional>
#include <vector>

#include "engine/base/runtime/runtime.h"
#include "testing/ble/ble_test_bed.h"
#include "testing/light_contract.h"

namespace lumora::testing {

// The fake host's clock moved on step by step once the host and the bridge are quiet, with the
// peer advertising while the host scans.
class BluetoothTime final : public ContractTime {
 public:
  core::Executor Executor() override { return runtime_.GetExecutor(); }
  VirtualClock& Clock() override { return bed.clock; }
  bool Until(const std::function<bool()>& done) override {
    for (int step = 0; step < 6000; ++step) {
      Quiesce();
      if (done()) return true;
      Step();
    }
    return done();
  }
  void Pass(core::Duration span) override {
    for (core::Duration gone{}; gone < span; gone += kStep) {
      Quiesce();
      Step();
    }
  }

  // The peer advertises while the host scans, until it goes away.
  void Place(std::function<net::BleAdvertisement()> advertisement) {
    advertisement_ = std::move(advertisement);
  }
  // Away, the peer stops advertising and its links drop.
  void SetAway(bool away) {
    away_ = away;
    if (!away) return;
    for (const auto& connect : bed.host().Connects()) {
      if (auto link = bed.host().LinkOf(connect.device_id)) bed.host().ReportDisconnected(*link);
    }
  }

  BleTestBed bed;

 private:
  static constexpr core::Duration kStep = std::chrono::milliseconds(20);
  static core::Task<void> Nothing() { co_return; }
  void Quiesce() {
    for (int i = 0; i < 3; ++i) {
      bed.host().Drain();
      bed.SettleBridge();
      core::BlockOn(runtime_.GetExecutor(), Nothing());
    }
  }
  void Step() {
    if (bed.host().Scanning() && advertisement_ && !away_) bed.host().Advertise(advertisement_());
    bed.clock.Advance(kStep);
  }
  std::function<net::BleAdvertisement()> advertisement_;
  std::atomic<bool> away_{false};
  core::Runtime runtime_{1, 1};
};

}  // namespace lumora::testing
