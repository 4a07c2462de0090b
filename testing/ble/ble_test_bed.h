// A bridge on a virtual clock and a small runtime, installed as the one the C exports serve,
// with the fake host registered against it: what the Bluetooth tests of every driver start from.
#pragma once

#include <boost/asio/use_future.hpp>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/base/runtime/runtime.h"
#include "engine/base/runtime/spawn.h"
#include "engine/net/ble/ble_advertisement.h"
#include "engine/net/ble/ble_bridge.h"
#include "testing/ble/fake_ble_host.h"
#include "testing/virtual_clock.h"

namespace lumora::testing {

// Keeps every advertisement it receives, with the thread it arrived on.
class RecordingBleSink final : public net::IBleAdvertisementSink {
 public:
  void Deliver(const net::BleAdvertisement& advertisement) override;
  std::vector<net::BleAdvertisement> Received() const;
  std::vector<std::thread::id> Threads() const;
  bool WaitForCount(std::size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(5));

 private:
  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::vector<net::BleAdvertisement> received_;
  std::vector<std::thread::id> threads_;
};

class BleTestBed {
 public:
  explicit BleTestBed(net::BleBridgeOptions options = {});
  ~BleTestBed();
  BleTestBed(const BleTestBed&) = delete;
  BleTestBed& operator=(const BleTestBed&) = delete;

  template <class T>
  std::future<T> Start(core::Task<T> task) {
    return core::Spawn(runtime_.GetExecutor(), std::move(task), boost::asio::use_future);
  }
  // Advances virtual time in steps until `done` is ready, waiting for the code under test to
  // reach its next timer before each step; bounded by `max_steps`. Steps may overshoot the moment
  // `done` became ready by a step or more when other timers are pending.
  template <class T>
  bool AdvanceUntilReady(std::future<T>& done, core::Duration step, int max_steps) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (int steps = 0; steps < max_steps && std::chrono::steady_clock::now() < deadline;) {
      if (done.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready) return true;
      if (clock.WaitForTimers(1, std::chrono::milliseconds(20))) {
        clock.Advance(step);
        ++steps;
      }
    }
    return done.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  }

  // Waits (bounded) until every report the host made so far, and every scan change made so far,
  // has been handled on the bridge's strand.
  bool SettleBridge();

  FakeBleHost& host() { return *host_; }
  net::BleBridge& bridge() { return *bridge_; }
  const std::shared_ptr<net::BleBridge>& shared_bridge() const { return bridge_; }

  VirtualClock clock;

 private:
  core::Runtime runtime_{2, 1};
  std::shared_ptr<net::BleBridge> bridge_;
  std::shared_ptr<net::BleBridge> previous_;
  std::unique_ptr<FakeBleHost> host_;
};

}  // namespace lumora::testing
