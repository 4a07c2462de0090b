/*
 * Checks the order of failures and results, and the choice of the first finisher, on a virtual
 * clock. Each test first runs its members up to their delays, then moves time forward, so the
 * order in which they end is fixed by the delays alone.
 */
#include "engine/base/runtime/when.h"

#include <gtest/gtest.h>

#include "engine/base/runtime/delay.h"
#include "testing/test_executor.h"
#include "testing/virtual_clock.h"

namespace lumora::core {
namespace {

using namespace std::chrono_literals;
using testing::VirtualClock;

Task<int> After(IClock& clock, Duration d, int value, bool fail) {
  co_await Delay(clock, d);
  if (fail) throw std::runtime_error("member " + std::to_string(value));
  co_return value;
}

TEST(WhenAllTest, WaitsForEveryMemberAndRethrowsTheFirstFailureInMemberOrder) {
  VirtualClock clock;
  testing::TestExecutor ex;
  std::vector<Task<int>> tasks;
  tasks.push_back(After(clock, 3s, 0, true));  // fails last in time, first in order
  tasks.push_back(After(clock, 1s, 1, true));  // fails first in time
  tasks.push_back(After(clock, 2s, 2, false));
  auto all = ex.Start(WhenAll(std::move(tasks)));
  // Brings all three members to their delays, so that their timers are counted from the same
  // starting time.
  ex.RunUntilIdle();
  ASSERT_EQ(clock.PendingTimers(), 3u);
  // At 2s members 1 and 2 have ended, the former with a failure, but member 0 still waits for 3s.
  ex.AdvanceAndRun(clock, 2s);
  EXPECT_FALSE(all.Done()) << "returned before member 0 ended";
  ex.AdvanceAndRun(clock, 1s);
  ASSERT_TRUE(all.Done());
  try {
    all.Value();
    FAIL() << "expected a failure";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "member 0");
  }
}

TEST(WhenAllTest, ResultsComeBackInMemberOrder) {
  VirtualClock clock;
  testing::TestExecutor ex;
  std::vector<Task<int>> tasks;
  // The delays are 4, 3, 2 and 1 seconds for members 0 to 3, so their timers fall due in the
  // reverse of the expected result order.
  for (int i = 0; i < 4; ++i) tasks.push_back(After(clock, std::chrono::seconds(4 - i), i, false));
  auto all = ex.Start(WhenAll(std::move(tasks)));
  ex.RunUntilIdle();
  ASSERT_EQ(clock.PendingTimers(), 4u);
  ex.AdvanceAndRun(clock, 4s);
  ASSERT_TRUE(all.Done());
  EXPECT_EQ(all.Value(), (std::vector<int>{0, 1, 2, 3}));
  EXPECT_TRUE(ex.Run(WhenAll(std::vector<Task<int>>{})).empty());
}

TEST(WhenAnyTest, AnswersTheFirstToFinish) {
  VirtualClock clock;
  testing::TestExecutor ex;
  // The coroutines reach the clock through this closure, so it must stay alive while they run.
  auto wait = [&](Duration d) -> Task<void> { co_await Delay(clock, d); };
  std::vector<Task<void>> tasks;
  tasks.push_back(wait(5s));
  tasks.push_back(wait(1s));
  tasks.push_back(wait(3s));
  auto any = ex.Start(WhenAny(std::move(tasks)));
  ex.RunUntilIdle();
  ASSERT_EQ(clock.PendingTimers(), 3u);
  ex.AdvanceAndRun(clock, 1s);
  ASSERT_TRUE(any.Done());
  const auto& r = any.Value();
  EXPECT_EQ(r.index, 1u);
  EXPECT_FALSE(r.error);
  // Three timers stood and the one at 1s has fired; the members due at 3s and 5s are still
  // waiting.
  EXPECT_EQ(clock.PendingTimers(), 2u) << "the others run on";
  ex.AdvanceAndRun(clock, 10s);  // let the others end before the clock goes away
}

}  // namespace
}  // namespace lumora::core
