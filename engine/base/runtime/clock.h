// The injectable clock and timer source. Every delay, timeout and time reading in the engine goes
// through an IClock so that tests can run on virtual time (testing/virtual_clock.h).
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

#include "engine/base/runtime/task.h"

namespace lumora::core {

// One scheduled call. Cancel() returns true when it prevented the call.
class TimerHandle {
 public:
  TimerHandle() = default;
  bool Cancel();
  bool IsPending() const;

  // Shared by a handle and its clock. The callback lives here, not in the clock's queue, so that
  // cancelling releases what it captured at once even though the queue entry stays until due.
  class State {
   public:
    explicit State(std::function<void()> fn) : fn_(std::move(fn)) {}
    // Claims the call for the clock: the callback, or empty when cancelled or already fired.
    std::function<void()> Claim();
    bool Cancel();
    bool IsPending() const { return phase_.load() == 0; }

   private:
    std::atomic<int> phase_{0};  // 0 pending, 1 fired, 2 cancelled
    std::mutex mu_;
    std::function<void()> fn_;
  };
  explicit TimerHandle(std::shared_ptr<State> s) : state_(std::move(s)) {}

 private:
  std::shared_ptr<State> state_;
};

class IClock {
 public:
  virtual ~IClock() = default;
  virtual TimePoint Now() const = 0;
  virtual WallTime WallNow() const = 0;
  // Calls fn once at or after `due`, on a clock thread (never inline in Schedule). fn must be
  // short: it typically posts a continuation to an executor.
  virtual TimerHandle Schedule(TimePoint due, std::function<void()> fn) = 0;

  TimerHandle ScheduleAfter(Duration after, std::function<void()> fn);
};

// Real time: steady_clock and system_clock, with one timer thread.
class SystemClock final : public IClock {
 public:
  SystemClock();
  ~SystemClock() override;
  SystemClock(const SystemClock&) = delete;
  SystemClock& operator=(const SystemClock&) = delete;

  TimePoint Now() const override;
  WallTime WallNow() const override;
  TimerHandle Schedule(TimePoint due, std::function<void()> fn) override;

  // The process-wide real clock, for code that was handed no clock.
  static SystemClock& Instance();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Adds a duration to a time point, saturating instead of overflowing (kInfinite stays far away).
TimePoint SaturatingAdd(TimePoint t, Duration d);

}  // namespace lumora::core
