// Running the test executor on the virtual clock until something holds.
#pragma once

#include <chrono>

#include "testing/test_executor.h"
#include "testing/virtual_clock.h"

namespace lumora::testing {

// Steps the clock 10 ms at a time until the predicate holds or the time is up; whether it held.
template <class Predicate>
bool RunOnVirtualTime(TestExecutor& executor, VirtualClock& clock, Predicate done,
                      core::Duration limit) {
  const core::TimePoint end = clock.Now() + limit;
  executor.RunUntilIdle();
  while (!done() && clock.Now() < end) {
    executor.AdvanceAndRun(clock, std::chrono::milliseconds(10));
  }
  return done();
}

}  // namespace lumora::testing
