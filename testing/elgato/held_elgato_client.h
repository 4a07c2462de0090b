// A test client for Elgato writers: holds every SetAsync until the test releases it.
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

  core::Task<elgato::LightState> GetStateAsync(core::CancellationToken) override {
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

 private:
  std::mutex mu_;
  std::vector<Call> calls_;
  std::vector<core::Completion<bool>> releases_;
  std::size_t released_ = 0;
};

}  // namespace lumora::testing
