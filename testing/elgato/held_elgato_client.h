// A test client for Elgato writers and providers: holds every SetAsync until the test releases
// it, and on request every state read until its token is cancelled.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "engine/base/runtime/completion.h"
#include "engine/lights/elgato/i_elgato_light_client.h"

namespace lumora::testing {

// Holds every SetAsync until the test releases it, then succeeds or fails as told.
class HeldElgatoClient final : public elgato::IElgatoLightClient {
 public:
  struct Call {
    std::optional<bool> on;
    std::optional<int> brightness;
    std::optional<int> kelvin;
    friend bool operator==(const Call&, const Call&) = default;
  };

  core::Task<elgato::LightState> GetStateAsync(core::CancellationToken token) override {
    bool hold = false;
    {
      std::lock_guard lock(mu_);
      hold = hold_reads_;
      if (hold) ++reads_held_;
    }
    if (hold) {
      // Counted however the wait ends, before the caller resumes.
      struct Ended {
        HeldElgatoClient& client;
        ~Ended() {
          std::lock_guard lock(client.mu_);
          ++client.reads_ended_;
        }
      } ended{*this};
      co_await core::Completion<>().Wait(token);
    }
    co_return elgato::LightState{};
  }
  core::Task<std::optional<elgato::AccessoryInfo>> GetAccessoryInfoAsync(
      core::CancellationToken) override {
    co_return std::nullopt;
  }
  core::Task<void> SetAsync(std::optional<bool> on, std::optional<int> brightness,
                            std::optional<int> kelvin, core::CancellationToken token) override {
    core::Completion<bool> release;
    {
      std::lock_guard lock(mu_);
      calls_.push_back({on, brightness, kelvin});
      releases_.push_back(release);
    }
    const bool ok = co_await release.Wait(token);
    if (!ok) throw std::runtime_error("refused");
  }

  // Releases the oldest held call, waiting (bounded) for it to arrive.
  void Release(bool ok) {
    for (int i = 0; i < 400; ++i) {
      {
        std::lock_guard lock(mu_);
        if (released_ < releases_.size()) {
          releases_[released_++].TrySetResult(ok);
          return;
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ADD_FAILURE() << "no call to release";
  }
  std::vector<Call> Calls() {
    std::lock_guard lock(mu_);
    return calls_;
  }

  // From now on a state read never answers; it ends only when its token is cancelled.
  void HoldReads() {
    std::lock_guard lock(mu_);
    hold_reads_ = true;
  }
  // Bounded waits until that many held reads began, or ended.
  bool WaitForHeldReads(int count) {
    return WaitFor([&] { return reads_held_ >= count; });
  }
  bool WaitForEndedReads(int count) {
    return WaitFor([&] { return reads_ended_ >= count; });
  }

 private:
  template <class Pred>
  bool WaitFor(Pred pred) {
    for (int i = 0; i < 1000; ++i) {
      {
        std::lock_guard lock(mu_);
        if (pred()) return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }

  std::mutex mu_;
  std::vector<Call> calls_;
  std::vector<core::Completion<bool>> releases_;
  std::size_t released_ = 0;
  bool hold_reads_ = false;
  int reads_held_ = 0;
  int reads_ended_ = 0;
};

}  // namespace lumora::testing
