/*
 * Alternates pauses and face samples until the time is up, the drift count is reached or a request
 * comes in. A request sets a flag, which the loop consumes at its next step, and cancels the
 * published wake source, which cuts a running pause short. One watch at a time is expected, as
 * there is a single wake slot.
 */
#include "engine/looks/control/hold_watch.h"

#include <algorithm>

#include "engine/base/runtime/delay.h"

namespace lumora::looks {

core::Task<void> HoldWatch::WatchAsync(Sampler sample, core::CancellationToken token) {
  const core::TimePoint deadline = core::SaturatingAdd(clock_->Now(), kLength);
  int drifts = 0;
  // Linked to the token, so the hold's cancellation ends a pause too; the token check after the
  // pause tells the two apart.
  const core::CancellationSource wake = core::CancellationSource::Linked({token});
  {
    std::lock_guard lock(mu_);
    wake_ = wake;
  }
  std::exception_ptr failure;
  try {
    while (!return_now_.exchange(false)) {
      const core::Duration wait = std::min<core::Duration>(deadline - clock_->Now(), kPause);
      if (wait > core::Duration::zero() && !co_await core::TryDelay(*clock_, wait, wake.Token())) {
        token.ThrowIfCancellationRequested();
        // Woken early: whoever woke the watch asked for a cycle now. With its source already
        // cancelled every later pause would end at once, so the watch returns.
        return_now_ = false;
        break;
      }
      // With pauses of 3 s the samples fall at 3 to 27 s, nine in all; at 30 s the watch ends
      // without a tenth.
      if (clock_->Now() >= deadline) break;
      const Sample s = co_await sample(token);
      if (s.Drifted) {
        ++drifts;
      } else if (s.Sampled) {
        drifts = 0;
      }
      if (drifts >= kDriftsToAdjust) break;
    }
  } catch (...) {
    // Kept until the wake source is withdrawn, so that a failed watch leaves none behind.
    failure = std::current_exception();
  }
  {
    std::lock_guard lock(mu_);
    wake_.reset();
  }
  if (failure) std::rethrow_exception(failure);
}

void HoldWatch::RequestReturnToLook() {
  std::optional<core::CancellationSource> wake;
  {
    std::lock_guard lock(mu_);
    return_to_look_ = true;
    return_now_ = true;
    wake = wake_;
  }
  // Cancelled outside the lock, so a watch resumed by it can take the mutex.
  if (wake) wake->Cancel();
}

void HoldWatch::Clear() {
  return_to_look_ = false;
  return_now_ = false;
}

}  // namespace lumora::looks
