/*
 * Runs scheduled callbacks on one thread that sleeps until the earliest due time in a priority
 * queue. The queue entry and the returned handle share a State: the thread's Claim and the
 * handle's Cancel compete to change its phase, and the first one decides whether the callback
 * runs.
 */
#include "engine/base/runtime/clock.h"

#include <condition_variable>
#include <limits>
#include <mutex>
#include <queue>
#include <thread>
#include <vector>

namespace lumora::core {

std::function<void()> TimerHandle::State::Claim() {
  int expected = 0;
  // The change from 0 to 1 succeeds once, so the callback is handed out at most once. From then on
  // Cancel answers false, even if the callback has yet to start.
  if (!phase_.compare_exchange_strong(expected, 1)) return {};
  std::lock_guard lock(mu_);
  return std::move(fn_);
}

bool TimerHandle::State::Cancel() {
  int expected = 0;
  if (!phase_.compare_exchange_strong(expected, 2)) return false;
  std::function<void()> drop;  // destroyed outside the lock
  {
    std::lock_guard lock(mu_);
    drop = std::move(fn_);
  }
  return true;
}

bool TimerHandle::Cancel() { return state_ && state_->Cancel(); }

bool TimerHandle::IsPending() const { return state_ && state_->IsPending(); }

TimerHandle IClock::ScheduleAfter(Duration after, std::function<void()> fn) {
  // Nothing is queued, yet the handle counts as pending until it is cancelled.
  if (after == kInfinite) return TimerHandle(std::make_shared<TimerHandle::State>(nullptr));
  return Schedule(SaturatingAdd(Now(), after), std::move(fn));
}

TimePoint SaturatingAdd(TimePoint t, Duration d) {
  using Rep = TimePoint::duration::rep;
  const auto base = t.time_since_epoch().count();
  const auto add = std::chrono::duration_cast<TimePoint::duration>(d).count();
  // Subtracting from the limit keeps the check itself from overflowing: if the maximum were 100,
  // base 95 and add 10 would give 95 > 90 and so max().
  if (add > 0 && base > std::numeric_limits<Rep>::max() - add) return TimePoint::max();
  if (add < 0 && base < std::numeric_limits<Rep>::min() - add) return TimePoint::min();
  return t + TimePoint::duration(add);
}

struct SystemClock::Impl {
  struct Entry {
    TimePoint due;
    std::uint64_t seq;
    std::shared_ptr<TimerHandle::State> state;
    // With std::greater the earliest due entry is on top; equal times fall back to seq, so they
    // run in the order they were scheduled.
    bool operator>(const Entry& o) const { return due != o.due ? due > o.due : seq > o.seq; }
  };
  std::mutex mu;
  std::condition_variable cv;
  std::priority_queue<Entry, std::vector<Entry>, std::greater<>> queue;
  std::uint64_t seq = 0;
  bool stop = false;
  std::thread thread;

  void Run() {
    std::unique_lock lock(mu);
    while (!stop) {
      if (queue.empty()) {
        cv.wait(lock);
        continue;
      }
      const auto due = queue.top().due;
      if (std::chrono::steady_clock::now() < due) {
        // Goes back to the top after waking, since the wake may be spurious, or announce an
        // earlier entry or the stop.
        cv.wait_until(lock, due);
        continue;
      }
      auto state = queue.top().state;
      queue.pop();
      // Unlocked so that the callback can schedule timers itself. A slow callback delays the
      // others, as they share this thread.
      lock.unlock();
      if (auto fn = state->Claim()) fn();
      lock.lock();
    }
  }
};

SystemClock::SystemClock() : impl_(std::make_unique<Impl>()) {
  impl_->thread = std::thread([this] { impl_->Run(); });
}

SystemClock::~SystemClock() {
  {
    std::lock_guard lock(impl_->mu);
    // Set under the lock so the thread cannot test stop, miss the notify and then sleep on.
    // Entries still queued are dropped without running.
    impl_->stop = true;
  }
  impl_->cv.notify_all();
  impl_->thread.join();
}

TimePoint SystemClock::Now() const { return std::chrono::steady_clock::now(); }
WallTime SystemClock::WallNow() const { return std::chrono::system_clock::now(); }

TimerHandle SystemClock::Schedule(TimePoint due, std::function<void()> fn) {
  auto state = std::make_shared<TimerHandle::State>(std::move(fn));
  if (due == TimePoint::max()) return TimerHandle(state);  // never
  bool earliest = false;
  {
    std::lock_guard lock(impl_->mu);
    impl_->queue.push({due, ++impl_->seq, state});
    earliest = impl_->queue.top().state == state;
  }
  // The thread sleeps until the earliest entry is due; a later one needs no wake. Time limits
  // that are armed for every call and cancelled after it are nearly always later.
  if (earliest) impl_->cv.notify_all();
  return TimerHandle(state);
}

SystemClock& SystemClock::Instance() {
  // Leaked on purpose: timers may be scheduled from static destructors of other objects.
  static auto* clock = new SystemClock();
  return *clock;
}

}  // namespace lumora::core
