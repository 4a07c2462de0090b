/*
 * Keeps a count of releases and the completion of the latest waiter, both under mu_. Completing
 * the waiter only tells it to look again; the count decides whether there is a release to take. A
 * new wait replaces waiter_, so one loop at a time should wait.
 */
#include "engine/base/runtime/wake_signal.h"

#include <limits>

namespace lumora::core {

void WakeSignal::Release() {
  std::optional<core::Completion<>> waiter;
  {
    std::lock_guard lock(mu_);
    if (count_ < std::numeric_limits<std::int32_t>::max()) ++count_;
    waiter = waiter_;
  }
  // Completed after mu_ is let go, because the resumed wait takes that lock itself.
  if (waiter) waiter->TrySetResult();
}

core::Task<bool> WakeSignal::WaitAsync(core::IClock& clock, core::Duration timeout,
                                       core::CancellationToken token) {
  token.ThrowIfCancellationRequested();
  core::Completion<> wake;
  {
    std::lock_guard lock(mu_);
    if (count_ > 0) {
      --count_;
      co_return true;
    }
    // A zero or negative timeout only polls: it takes a pending release but never suspends.
    if (timeout <= core::Duration::zero()) co_return false;
    waiter_ = wake;
  }
  core::TimerHandle timer;
  if (timeout != core::kInfinite) {
    timer = clock.ScheduleAfter(timeout, [wake] { wake.TrySetResult(); });
  }
  bool cancelled = false;
  try {
    co_await wake.Wait(token);
  } catch (const core::OperationCanceled&) {
    cancelled = true;
  }
  timer.Cancel();
  {
    std::lock_guard lock(mu_);
    if (waiter_ && waiter_->SameAs(wake)) waiter_.reset();
    // A release may arrive just as the timer fires, and it still counts as taken. A cancelled wait
    // leaves the count alone, so the release remains for the next wait.
    if (!cancelled && count_ > 0) {
      --count_;
      co_return true;
    }
  }
  if (cancelled) throw core::OperationCanceled();
  co_return false;
}

core::Task<void> WakeSignal::WaitAsync(core::CancellationToken token) {
  token.ThrowIfCancellationRequested();
  core::Completion<> wake;
  {
    std::lock_guard lock(mu_);
    if (count_ > 0) {
      --count_;
      co_return;
    }
    waiter_ = wake;
  }
  bool cancelled = false;
  try {
    co_await wake.Wait(token);
  } catch (const core::OperationCanceled&) {
    cancelled = true;
  }
  {
    std::lock_guard lock(mu_);
    if (waiter_ && waiter_->SameAs(wake)) waiter_.reset();
    if (!cancelled) {
      if (count_ > 0) --count_;
      co_return;
    }
  }
  throw core::OperationCanceled();
}

}  // namespace lumora::core
