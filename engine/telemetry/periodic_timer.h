// A timer on an injected clock that fires first after a delay and then at a fixed period, for
// the telemetry's hourly work. The tick must be short (it typically starts a task in its owner's
// scope); once Stop has returned no tick runs.
#pragma once

#include <functional>
#include <memory>
#include <mutex>

#include "engine/base/runtime/clock.h"

namespace lumora::telemetry {

class PeriodicTimer {
 public:
  PeriodicTimer() = default;
  // Stops.
  ~PeriodicTimer();
  PeriodicTimer(const PeriodicTimer&) = delete;
  PeriodicTimer& operator=(const PeriodicTimer&) = delete;

  // Does nothing when started before (also after a Stop). Ticks run on the clock's thread.
  void Start(core::IClock& clock, core::Duration first, core::Duration period,
             std::function<void()> tick);
  // Waits for a tick that is running; later ticks never run.
  void Stop();
  bool Started() const;

 private:
  struct State;
  static void Arm(const std::shared_ptr<State>& state);

  mutable std::mutex mu_;  // guards state_ only
  std::shared_ptr<State> state_;
};

}  // namespace lumora::telemetry
