// Virtual time for tests: nothing happens until the test advances the clock. Timers fire in due
// order on the advancing thread; their callbacks post continuations, which then run on the
// test's executor.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <vector>

#include "engine/base/runtime/clock.h"

namespace lumora::testing {

class VirtualClock final : public core::IClock {
 public:
  VirtualClock();

  core::TimePoint Now() const override;
  core::WallTime WallNow() const override;
  core::TimerHandle Schedule(core::TimePoint due, std::function<void()> fn) override;

  // Moves time forward, firing every timer that falls due on the way, each at its own time.
  void Advance(core::Duration d);
  void AdvanceTo(core::TimePoint t);
  // Fires the earliest pending timer (moving time to it); false when none is pending.
  bool FireNext();

  std::size_t PendingTimers() const;
  std::optional<core::TimePoint> NextDue() const;
  // Waits in real time (bounded) until at least n timers are pending: lets a test know that the
  // code under test has reached its delay before the test advances time.
  bool WaitForTimers(std::size_t n,
                     std::chrono::milliseconds real_timeout = std::chrono::seconds(5)) const;

 private:
  struct Entry {
    core::TimePoint due;
    std::uint64_t seq;
    std::shared_ptr<core::TimerHandle::State> state;
  };
  std::size_t PendingLocked() const;
  std::optional<Entry> PopDueLocked(core::TimePoint limit);

  mutable std::mutex mu_;
  mutable std::condition_variable cv_;
  core::TimePoint now_;
  core::TimePoint start_;
  core::WallTime wall_start_;
  std::uint64_t seq_ = 0;
  std::vector<Entry> timers_;
};

}  // namespace lumora::testing
