/*
 * Stores received advertisements under a lock so that tests can wait for a count, and ties a
 * bridge and a fake host to one virtual clock.
 */
#include "testing/ble/ble_test_bed.h"

namespace lumora::testing {

void RecordingBleSink::Deliver(const net::BleAdvertisement& advertisement) {
  {
    std::lock_guard lock(mu_);
    received_.push_back(advertisement);
    threads_.push_back(std::this_thread::get_id());
  }
  cv_.notify_all();
}

std::vector<net::BleAdvertisement> RecordingBleSink::Received() const {
  std::lock_guard lock(mu_);
  return received_;
}

std::vector<std::thread::id> RecordingBleSink::Threads() const {
  std::lock_guard lock(mu_);
  return threads_;
}

bool RecordingBleSink::WaitForCount(std::size_t n, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mu_);
  return cv_.wait_for(lock, timeout, [&] { return received_.size() >= n; });
}

// The bridge is installed before the host exists, because the host's constructor registers
// callbacks with the engine.
BleTestBed::BleTestBed(net::BleBridgeOptions options)
    : bridge_(net::BleBridge::Create(runtime_.GetExecutor(), clock, options)),
      previous_(net::BleBridge::Install(bridge_)),
      host_(std::make_unique<FakeBleHost>(clock)) {}

bool BleTestBed::SettleBridge() {
  // The host's reports reach the strand from its thread, so that thread goes first.
  if (!host_->Drain()) return false;
  auto settled = Start(bridge_->SettleAsync());
  return settled.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
}

BleTestBed::~BleTestBed() {
  // The host goes first, unregistering and joining its thread while its bridge is still installed;
  // the runtime stops last.
  host_.reset();
  net::BleBridge::Install(previous_);
  runtime_.Shutdown();
}

}  // namespace lumora::testing
