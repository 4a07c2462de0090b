// The one writer of a Hue light: keeps only the newest requested power, brightness, mirek and
// xy, sends what waits as one PUT from its own loop through the bridge's rate limiter, retries
// while the bridge is busy, and tells the connection when a write was refused or failed.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/runtime/clock.h"
#include "engine/base/runtime/completion.h"
#include "engine/base/runtime/event.h"
#include "engine/core/links/readback_gate.h"
#include "engine/lights/hue/hue_bridge_client.h"
#include "engine/lights/hue/hue_colour.h"
#include "engine/lights/kit/value_writer.h"

namespace lumora::hue {

// Spaces the PUTs of all lights of one bridge: slots are granted in the order asked, at least
// one spacing apart; a caller after a quiet period passes at once.
class HueRateLimiter {
 public:
  static constexpr core::Duration kDefaultSpacing = std::chrono::milliseconds(100);

  explicit HueRateLimiter(core::IClock& clock, core::Duration spacing = kDefaultSpacing);
  core::Task<void> WaitAsync(core::CancellationToken token);

 private:
  core::IClock& clock_;
  const core::Duration spacing_;
  std::mutex mu_;
  core::TimePoint next_free_{};
};

// The white is in mirek.
using HueValues = lights::kit::ToneValues<int, XyPoint>;

class HueLightWriter final : public lights::kit::ValueWriterFront<HueValues> {
 public:
  static constexpr int kMaxAttempts = 10;

  // Starts the send loop on the executor. The owner disposes the writer before the last
  // reference goes.
  static std::shared_ptr<HueLightWriter> Create(std::shared_ptr<IHueBridgeClient> client,
                                                std::string resource_id,
                                                std::shared_ptr<HueRateLimiter> limiter,
                                                core::IClock& clock, core::Executor executor);
  ~HueLightWriter() override;

  void Request(std::optional<bool> on, std::optional<double> brightness, std::optional<int> mirek,
               std::optional<XyPoint> xy);
  void RequestOnOff(bool on) { Request(on, std::nullopt, std::nullopt, std::nullopt); }
  void RequestBrightness(double percent) {
    Request(std::nullopt, percent, std::nullopt, std::nullopt);
  }
  // Mirek and xy replace each other.
  void RequestMirek(int mirek) { Request(std::nullopt, std::nullopt, mirek, std::nullopt); }
  void RequestXy(double x, double y) {
    Request(std::nullopt, std::nullopt, std::nullopt, XyPoint{x, y});
  }

  // True when the writer is idle, the last PUT that carried power was delivered and carried `on`.
  core::Task<bool> ConfirmPowerWriteAsync(bool on, core::CancellationToken token = {});

  // Sent: after every send with the fields it carried, whatever the outcome. WriteFailed: for a
  // send that ended Unauthorised or Failed.
  core::Event<HueWriteResult>& WriteFailed() { return write_failed_; }

 private:
  using Snapshot = HueValues;

  HueLightWriter(std::shared_ptr<IHueBridgeClient> client, std::string resource_id,
                 std::shared_ptr<HueRateLimiter> limiter, core::IClock& clock,
                 core::Executor executor);
  core::Task<bool> SendPass(core::CancellationToken stop);
  core::Task<HueWriteResult> SendAsync(HueLightUpdate update, core::CancellationToken stop);

  const std::shared_ptr<IHueBridgeClient> client_;
  const std::string resource_id_;
  const std::shared_ptr<HueRateLimiter> limiter_;
  core::IClock& clock_;
  core::Event<HueWriteResult> write_failed_;
  // Under the writer's lock.
  bool last_power_delivered_ = false;
  bool last_power_value_ = false;
};

}  // namespace lumora::hue
