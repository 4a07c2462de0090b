// Keeps one writer's batches a spacing apart, counted from the start of the last write, for a
// light that drops writes which follow too closely. The batch after one marked exempt (a lone
// power-on the light takes at once) goes without waiting. Kept under the writer's lock.
#pragma once

#include "engine/base/runtime/clock.h"

namespace lumora::lights::kit {

class BatchSpacing {
 public:
  explicit BatchSpacing(core::Duration spacing) : spacing_(spacing) {}

  // How long a batch starting at `now` waits first; zero when it may go at once.
  core::Duration PauseAt(core::TimePoint now) const {
    if (!written_ || exempt_) return core::Duration::zero();
    const core::Duration since = now - last_write_;
    return since < spacing_ ? spacing_ - since : core::Duration::zero();
  }
  void WriteStartedAt(core::TimePoint now) {
    written_ = true;
    last_write_ = now;
  }
  // Whether the next batch skips the spacing.
  void ExemptNext(bool exempt) { exempt_ = exempt; }

 private:
  const core::Duration spacing_;
  bool written_ = false;
  core::TimePoint last_write_{};
  bool exempt_ = false;
};

}  // namespace lumora::lights::kit
