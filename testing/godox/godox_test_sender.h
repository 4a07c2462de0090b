// A Godox sender for tests: records the frames it was given and can fail; each send takes
// 10 ms of virtual time.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <vector>

#include "engine/base/runtime/delay.h"
#include "engine/lights/godox/godox_payload.h"
#include "engine/lights/godox/godox_proxy_client.h"
#include "testing/virtual_clock.h"

namespace lumora::godox {

class FakeSender final : public IGodoxSender {
 public:
  explicit FakeSender(testing::VirtualClock& clock) : clock_(clock) {}

  // A send counts as an attempt once its delay is over, so one started at 0 ms is stamped 10 ms.
  // Failed sends land in attempts but not in frames.
  core::Task<void> SendAccessAsync(std::uint16_t destination, std::uint32_t opcode,
                                   mesh::Bytes parameters, core::CancellationToken token) override {
    co_await core::Delay(clock_, std::chrono::milliseconds(10), token);
    // Runs before failing is read, so the hook can make this very send fail.
    if (before_send) before_send();
    attempts.push_back(clock_.Now());
    if (failing) throw std::runtime_error("link lost");
    // EXPECT doesn't stop the function: a wrong opcode or destination fails the test, yet the
    // frame is still recorded.
    EXPECT_EQ(opcode, kGodoxOpcode);
    EXPECT_EQ(destination, 0x0010);
    frames.push_back(std::move(parameters));
  }
  core::Task<void> SetPowerAsync(std::uint16_t destination, bool on,
                                 core::CancellationToken token) override {
    co_await SendPowerTwice(*this, destination, on, token);
  }

  bool failing = false;
  std::function<void()> before_send;
  std::vector<Frame> frames;
  std::vector<core::TimePoint> attempts;

 private:
  testing::VirtualClock& clock_;
};

}  // namespace lumora::godox
