// The pace of Looks' writes: a burst of writes starts at least 2 s after the last one, and a face
// reading after a write uses only frames from 0.4 s after it, when the light has taken it.
#pragma once

#include <chrono>
#include <memory>
#include <optional>

#include "engine/base/runtime/cancellation.h"
#include "engine/base/runtime/clock.h"
#include "engine/base/runtime/task.h"

namespace lumora::looks {

class WritePacing {
 public:
  static constexpr core::Duration kSpacing = std::chrono::seconds(2);
  static constexpr core::Duration kSettle = std::chrono::milliseconds(400);

  explicit WritePacing(std::shared_ptr<core::IClock> clock) : clock_(std::move(clock)) {}

  // Waits out the rest of the spacing after the last write; at once when it has passed.
  core::Task<void> WaitAsync(core::CancellationToken cancellation) const;
  // A light took a write now.
  void Wrote();
  // The lights were moved now by other means (an operation putting them back): the next burst
  // keeps its spacing, and face readings stay as they were.
  void Moved() { last_ = clock_->Now(); }
  // The first instant a face reading may use; none before the first write.
  std::optional<core::TimePoint> NotBefore() const { return not_before_; }

 private:
  const std::shared_ptr<core::IClock> clock_;
  core::TimePoint last_ = core::TimePoint::min();
  std::optional<core::TimePoint> not_before_{};
};

}  // namespace lumora::looks
