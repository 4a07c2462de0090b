#include "testing/test_executor.h"

#include <stdexcept>

namespace lumora::testing {

TestExecutor::TestExecutor() : io_(1) {}

std::size_t TestExecutor::RunUntilIdle(std::size_t limit) {
  std::size_t ran = 0;
  for (;;) {
    io_.restart();
    const std::size_t n = io_.poll();
    ran += n;
    if (n == 0) return ran;
    if (ran >= limit) throw std::runtime_error("the test executor never became idle");
  }
}

std::size_t TestExecutor::AdvanceAndRun(VirtualClock& clock, core::Duration d) {
  const core::TimePoint end = clock.Now() + d;
  std::size_t ran = RunUntilIdle();
  for (;;) {
    const auto next = clock.NextDue();
    if (!next || *next > end) break;
    clock.AdvanceTo(*next);
    ran += RunUntilIdle();
  }
  clock.AdvanceTo(end);
  return ran + RunUntilIdle();
}

}  // namespace lumora::testing
