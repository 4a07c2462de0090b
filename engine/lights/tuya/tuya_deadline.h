// A cancellation that fires when its parent does or when a time limit on the injected clock
// runs out, and that tells the two apart. Its timer is cancelled when it goes out of scope, so a
// finished wait leaves nothing scheduled.
#pragma once

#include <atomic>
#include <memory>

#include "engine/base/runtime/cancellation.h"
#include "engine/base/runtime/clock.h"

namespace lumora::tuya {

class TuyaDeadline {
 public:
  TuyaDeadline(core::IClock& clock, core::Duration limit, const core::CancellationToken& parent)
      : source_(core::CancellationSource::Linked({parent})),
        expired_(std::make_shared<std::atomic<bool>>(false)) {
    if (limit == core::kInfinite) return;
    timer_ = clock.ScheduleAfter(limit, [source = source_, expired = expired_] {
      expired->store(true);
      source.Cancel();
    });
  }
  ~TuyaDeadline() { timer_.Cancel(); }
  TuyaDeadline(const TuyaDeadline&) = delete;
  TuyaDeadline& operator=(const TuyaDeadline&) = delete;

  core::CancellationToken Token() const { return source_.Token(); }
  // The limit ran out (whether or not the parent fired too).
  bool Expired() const { return expired_->load(); }

 private:
  core::CancellationSource source_;
  std::shared_ptr<std::atomic<bool>> expired_;
  core::TimerHandle timer_;
};

}  // namespace lumora::tuya
