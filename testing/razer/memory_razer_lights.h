// Razer lights without sockets, for tests on the test executor: a connect function whose
// connections hand every written byte to the fake light at the device's address and port and
// read its answers back, each after the light's acknowledgement delay on the virtual clock. No
// light there is a refused connection, as TCP reports it.
#pragma once

#include <algorithm>
#include <boost/asio/error.hpp>
#include <boost/system/system_error.hpp>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "engine/base/runtime/delay.h"
#include "engine/base/runtime/wake_signal.h"
#include "engine/lights/razer/razer_connection.h"
#include "testing/razer/fake_razer_device.h"

namespace lumora::testing {

class MemoryRazerConnection final : public razer::IRazerLightConnection {
 public:
  MemoryRazerConnection(std::shared_ptr<FakeRazerDevice> light, core::IClock& clock)
      : light_(std::move(light)), clock_(clock) {}

  core::Task<std::size_t> ReadSomeAsync(std::span<std::uint8_t> buffer,
                                        core::CancellationToken token) override {
    for (;;) {
      core::Duration wait{};
      {
        std::lock_guard lock(mu_);
        if (!inbox_.empty()) {
          Answer& front = inbox_.front();
          const core::TimePoint now = clock_.Now();
          if (front.due <= now) {
            const std::size_t n = std::min(buffer.size(), front.bytes.size());
            std::memcpy(buffer.data(), front.bytes.data(), n);
            front.bytes.erase(front.bytes.begin(), front.bytes.begin() + static_cast<long>(n));
            if (front.bytes.empty()) inbox_.pop_front();
            co_return n;
          }
          wait = front.due - now;
        } else if (closed_) {
          co_return 0;
        }
      }
      if (wait.count() > 0) {
        co_await core::Delay(clock_, wait, token);
      } else {
        co_await wake_.WaitAsync(token);
      }
    }
  }

  core::Task<void> WriteAsync(std::span<const std::uint8_t> bytes,
                              core::CancellationToken) override {
    {
      std::lock_guard lock(mu_);
      if (closed_) throw boost::system::system_error(boost::asio::error::broken_pipe);
      read_.insert(read_.end(), bytes.begin(), bytes.end());
      for (;;) {
        bool taken = false;
        bool close = false;
        std::vector<FakeRazerDevice::Bytes> answers = light_->TakeFrame(read_, taken, close);
        if (!taken) break;
        if (close) {
          closed_ = true;
          inbox_.clear();
          break;
        }
        if (answers.empty()) continue;
        // One frame's answers leave together, after the ones before them.
        last_due_ = std::max(last_due_, clock_.Now()) + light_->AckDelay();
        FakeRazerDevice::Bytes out;
        for (const auto& a : answers) out.insert(out.end(), a.begin(), a.end());
        inbox_.push_back({last_due_, std::move(out)});
      }
    }
    wake_.Release();
    co_return;
  }

  core::Task<void> DisposeAsync() override {
    {
      std::lock_guard lock(mu_);
      closed_ = true;
      inbox_.clear();
    }
    wake_.Release();
    co_return;
  }

 private:
  struct Answer {
    core::TimePoint due;
    FakeRazerDevice::Bytes bytes;
  };

  const std::shared_ptr<FakeRazerDevice> light_;
  core::IClock& clock_;
  core::WakeSignal wake_;
  std::mutex mu_;
  FakeRazerDevice::Bytes read_;
  std::deque<Answer> inbox_;
  core::TimePoint last_due_{};
  bool closed_ = false;
};

class MemoryRazerLights {
 public:
  explicit MemoryRazerLights(core::IClock& clock) : clock_(clock) {}

  // A light at its address and port; it lives as long as this.
  FakeRazerDevice& Add(FakeRazerDevice::Options options) {
    auto light = std::make_shared<FakeRazerDevice>(options);
    std::lock_guard lock(mu_);
    lights_[options.address + ":" + std::to_string(options.port)] = light;
    return *light;
  }

  // Connects to the light at the device's address and port; this must outlive its callers.
  razer::RazerConnectFunction Connect() {
    return [this](razer::RazerDevice device, core::CancellationToken)
               -> core::Task<std::shared_ptr<razer::IRazerLightConnection>> {
      std::shared_ptr<FakeRazerDevice> light;
      {
        std::lock_guard lock(mu_);
        auto it = lights_.find(device.Address.to_string() + ":" + std::to_string(device.Port));
        if (it != lights_.end()) light = it->second;
      }
      if (!light) throw boost::system::system_error(boost::asio::error::connection_refused);
      light->Connected();
      co_return std::make_shared<MemoryRazerConnection>(light, clock_);
    };
  }

 private:
  core::IClock& clock_;
  std::mutex mu_;
  std::map<std::string, std::shared_ptr<FakeRazerDevice>> lights_;
};

}  // namespace lumora::testing
