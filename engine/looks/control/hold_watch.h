// The continuous hold's watch: waits until an adjustment is due, and the requests that end a
// watch early. The watch runs on the owner executor; the requests may come from any thread.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "engine/base/runtime/cancellation.h"
#include "engine/base/runtime/clock.h"
#include "engine/base/runtime/task.h"

namespace lumora::looks {

class HoldWatch {
 public:
  static constexpr core::Duration kLength = std::chrono::seconds(30);
  static constexpr core::Duration kPause = std::chrono::seconds(3);
  static constexpr int kDriftsToAdjust = 3;

  // One face sample of the watch: whether one was taken, and whether the face had drifted.
  struct Sample {
    bool Sampled = false;
    bool Drifted = false;
  };
  using Sampler = std::function<core::Task<Sample>(core::CancellationToken)>;

  explicit HoldWatch(std::shared_ptr<core::IClock> clock) : clock_(std::move(clock)) {}

  // Waits until an adjustment is due: at most 30 s, earlier after three drifted samples in a row
  // (a skipped sample leaves the count alone), at once when asked to return now. A sample every
  // 3 s at most.
  core::Task<void> WatchAsync(Sampler sample, core::CancellationToken token);

  // The next watch (or the running one, at its next step) returns at once.
  void ReturnNow() { return_now_ = true; }
  void ClearReturnNow() { return_now_ = false; }
  // The user's request to go back to the look: returns at once, waking a watch that pauses.
  void RequestReturnToLook();
  bool ReturnToLookRequested() const { return return_to_look_.load(); }
  void ClearReturnToLook() { return_to_look_ = false; }
  // Forgets both requests (a new hold, or the end of one).
  void Clear();

 private:
  const std::shared_ptr<core::IClock> clock_;
  std::atomic<bool> return_now_{false};
  std::atomic<bool> return_to_look_{false};
  // Cancelling it wakes the running watch's pause.
  std::mutex mu_;
  std::optional<core::CancellationSource> wake_{};
};

}  // namespace lumora::looks
