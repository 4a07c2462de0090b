// A Neewer link for the driver's tests: records each frame with the time it was written, can
// fail writes, and can hold a write until the test lets it end.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/runtime/clock.h"
#include "engine/base/runtime/completion.h"
#include "engine/net/ble/ble_link.h"

namespace lumora::neewer {

class TestLink final : public net::INeewerBleLink {
 public:
  struct Write {
    std::vector<std::uint8_t> bytes;
    core::TimePoint at;
  };

  explicit TestLink(core::IClock& clock, std::string device_id = "A1B2C3D4E5F6")
      : clock_(clock), device_id_(std::move(device_id)) {}

  const std::string& DeviceId() const override { return device_id_; }
  core::Task<void> WriteAsync(std::vector<std::uint8_t> bytes,
                              core::CancellationToken token) override {
    core::Completion<> hold;
    bool wait = false;
    bool fail = false;
    {
      std::lock_guard lock(mu_);
      ++attempts_;
      if (hold_next_) {
        hold_next_ = false;
        hold = held_ = core::Completion<>();
        wait = true;
      } else if (fail_ != 0) {
        if (fail_ > 0) --fail_;
        fail = true;
      }
    }
    if (wait) co_await hold.Wait(token);  // a failure the test sets is thrown here
    if (fail) throw net::BleLinkIoError("The light refused the write.");
    std::lock_guard lock(mu_);
    writes_.push_back({std::move(bytes), clock_.Now()});
  }
  core::Event<std::vector<std::uint8_t>>& Notified() override { return notified_; }
  core::Event<>& Disconnected() override { return disconnected_; }
  void Dispose() override {
    std::lock_guard lock(mu_);
    disposed_ = true;
  }

  // The next `count` writes fail (-1: all).
  void FailWrites(int count) {
    std::lock_guard lock(mu_);
    fail_ = count;
  }
  // The next write waits until EndHeld.
  void HoldNext() {
    std::lock_guard lock(mu_);
    hold_next_ = true;
  }
  void EndHeld(bool fail) {
    core::Completion<> held;
    {
      std::lock_guard lock(mu_);
      held = held_;
    }
    if (fail) {
      held.TrySetException(std::make_exception_ptr(net::BleLinkIoError("dropped")));
    } else {
      held.TrySetResult();
    }
  }
  std::vector<Write> Writes() const {
    std::lock_guard lock(mu_);
    return writes_;
  }
  std::vector<std::vector<std::uint8_t>> Frames() const {
    std::vector<std::vector<std::uint8_t>> out;
    for (const auto& w : Writes()) out.push_back(w.bytes);
    return out;
  }
  int Attempts() const {
    std::lock_guard lock(mu_);
    return attempts_;
  }
  bool Disposed() const {
    std::lock_guard lock(mu_);
    return disposed_;
  }

 private:
  core::IClock& clock_;
  const std::string device_id_;
  core::Event<std::vector<std::uint8_t>> notified_;
  core::Event<> disconnected_;
  mutable std::mutex mu_;
  std::vector<Write> writes_;
  int fail_ = 0;
  int attempts_ = 0;
  bool hold_next_ = false;
  core::Completion<> held_;
  bool disposed_ = false;
};

}  // namespace lumora::neewer
