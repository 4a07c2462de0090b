/*
 * Keeps a free count and a queue of waiters under one mutex. Release passes its slot straight to
 * the first waiter and raises the count only when none waits, so a newcomer cannot overtake the
 * queue.
 */
#include "engine/base/runtime/async_slots.h"

#include <algorithm>

namespace lumora::core {

Task<void> AsyncSlots::AcquireAsync(CancellationToken token) {
  Completion<> turn;
  {
    std::lock_guard lock(mu_);
    if (free_ > 0) {
      --free_;
      co_return;
    }
    waiters_.push_back(turn);
  }
  try {
    co_await turn.Wait(token);
  } catch (const OperationCanceled&) {
    bool granted = false;
    {
      std::lock_guard lock(mu_);
      auto it = std::find_if(waiters_.begin(), waiters_.end(),
                             [&](const Completion<>& w) { return w.SameAs(turn); });
      if (it != waiters_.end()) {
        waiters_.erase(it);
      } else {
        granted = true;  // the slot was handed over as the wait ended: give it back
      }
    }
    // Called after the lock is dropped, because Release takes mu_ itself.
    if (granted) Release();
    throw;
  }
}

void AsyncSlots::Release() {
  Completion<> next;
  {
    std::lock_guard lock(mu_);
    if (waiters_.empty()) {
      ++free_;
      return;
    }
    next = waiters_.front();
    waiters_.pop_front();
  }
  next.TrySetResult();
}

}  // namespace lumora::core
