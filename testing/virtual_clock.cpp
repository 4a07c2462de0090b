/*
 * Keeps time that moves only when a test moves it, and runs timers on the thread that does so.
 * Schedule queues a timer, and AdvanceTo or FireNext takes the earliest, sets the time to its due
 * point and calls it. Callbacks run with the mutex released, so they can read the clock or
 * schedule more.
 */
#include "testing/virtual_clock.h"

#include <algorithm>

namespace lumora::testing {

VirtualClock::VirtualClock()
    : now_(core::TimePoint(std::chrono::hours(1))),
      start_(now_),
      // 2026-01-01T00:00:00Z: a fixed wall time keeps dated file names stable in tests.
      wall_start_(std::chrono::sys_days(std::chrono::year(2026) / 1 / 1)) {}

core::TimePoint VirtualClock::Now() const {
  std::lock_guard lock(mu_);
  return now_;
}

core::WallTime VirtualClock::WallNow() const {
  std::lock_guard lock(mu_);
  return wall_start_ + std::chrono::duration_cast<core::WallTime::duration>(now_ - start_);
}

core::TimerHandle VirtualClock::Schedule(core::TimePoint due, std::function<void()> fn) {
  auto state = std::make_shared<core::TimerHandle::State>(std::move(fn));
  // A timer due at the maximum is never queued: it gets a handle but does not fire or count as
  // pending.
  if (due == core::TimePoint::max()) return core::TimerHandle(state);
  {
    std::lock_guard lock(mu_);
    timers_.push_back({due, ++seq_, state});
  }
  cv_.notify_all();
  return core::TimerHandle(state);
}

// The caller must hold the mutex. Timers due at the same time come out in the order they were
// scheduled, and one due exactly at the limit is included.
std::optional<VirtualClock::Entry> VirtualClock::PopDueLocked(core::TimePoint limit) {
  std::erase_if(timers_, [](const Entry& e) { return !e.state->IsPending(); });
  auto it = std::min_element(timers_.begin(), timers_.end(), [](const Entry& a, const Entry& b) {
    return a.due != b.due ? a.due < b.due : a.seq < b.seq;
  });
  if (it == timers_.end() || it->due > limit) return std::nullopt;
  Entry e = std::move(*it);
  timers_.erase(it);
  return e;
}

// From 10 to 30 with timers at 15 and 40, the first runs while Now() gives 15, then the time
// becomes 30 and the second stays queued. If the first schedules another for 20, that runs in this
// call too. An earlier target never turns time back.
void VirtualClock::AdvanceTo(core::TimePoint t) {
  for (;;) {
    std::optional<Entry> e;
    {
      std::lock_guard lock(mu_);
      e = PopDueLocked(t);
      if (!e) {
        if (t > now_) now_ = t;
        return;
      }
      if (e->due > now_) now_ = e->due;
    }
    // The mutex is free by now, so the timer may have been cancelled since it was popped; hence
    // the test.
    if (auto fn = e->state->Claim()) fn();
  }
}

void VirtualClock::Advance(core::Duration d) { AdvanceTo(core::SaturatingAdd(Now(), d)); }

bool VirtualClock::FireNext() {
  std::optional<Entry> e;
  {
    std::lock_guard lock(mu_);
    e = PopDueLocked(core::TimePoint::max());
    if (!e) return false;
    if (e->due > now_) now_ = e->due;
  }
  if (auto fn = e->state->Claim()) fn();
  return true;
}

std::size_t VirtualClock::PendingLocked() const {
  return static_cast<std::size_t>(std::count_if(
      timers_.begin(), timers_.end(), [](const Entry& e) { return e.state->IsPending(); }));
}

std::size_t VirtualClock::PendingTimers() const {
  std::lock_guard lock(mu_);
  return PendingLocked();
}

std::optional<core::TimePoint> VirtualClock::NextDue() const {
  std::lock_guard lock(mu_);
  std::optional<core::TimePoint> best;
  for (const auto& e : timers_) {
    // Cancelled entries stay in the list until the next pop, so they are skipped here.
    if (e.state->IsPending() && (!best || e.due < *best)) best = e.due;
  }
  return best;
}

// Waits in real time, for timers scheduled by other threads. At the deadline it counts once more
// before giving up.
bool VirtualClock::WaitForTimers(std::size_t n, std::chrono::milliseconds real_timeout) const {
  std::unique_lock lock(mu_);
  const auto deadline = std::chrono::steady_clock::now() + real_timeout;
  while (PendingLocked() < n) {
    // Cancellation does not notify, so poll briefly as well.
    if (cv_.wait_until(lock, std::min(deadline, std::chrono::steady_clock::now() +
                                                    std::chrono::milliseconds(5))) ==
            std::cv_status::timeout &&
        std::chrono::steady_clock::now() >= deadline) {
      return PendingLocked() >= n;
    }
  }
  return true;
}

}  // namespace lumora::testing
