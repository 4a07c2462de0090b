/*
 * Drives the requeue rule on a virtual clock, so the pause is tested to the millisecond without
 * real waiting. Counters in the callbacks show which steps ran.
 */
#include "engine/core/links/failed_write.h"

#include <gtest/gtest.h>

#include <exception>
#include <stdexcept>

#include "testing/test_executor.h"
#include "testing/virtual_clock.h"

namespace lumora::core {
namespace {

using namespace std::chrono_literals;
using testing::VirtualClock;

TEST(FailedWriteTest, CancellationIsNotPutBack) {
  testing::TestExecutor ex;
  VirtualClock clock;
  int put_back = 0;
  int signalled = 0;
  // Run can finish without the clock being advanced because a cancellation returns before the
  // delay.
  EXPECT_FALSE(ex.Run(FailedWrite::RequeueAsync(
      std::make_exception_ptr(OperationCanceled()), [&] { ++put_back; }, [&] { ++signalled; },
      clock, {})));
  EXPECT_EQ(put_back, 0);
  EXPECT_EQ(signalled, 0);
}

TEST(FailedWriteTest, OtherFailuresArePutBackAndSignalledAfter250ms) {
  testing::TestExecutor ex;
  VirtualClock clock;
  int put_back = 0;
  int signalled = 0;
  auto done = ex.Start(FailedWrite::RequeueAsync(
      std::make_exception_ptr(std::runtime_error("lost")), [&] { ++put_back; },
      [&] { ++signalled; }, clock, {}));
  ex.RunUntilIdle();
  // One pending timer shows that the task has reached its pause; the write is already back by
  // then.
  ASSERT_EQ(clock.PendingTimers(), 1u);
  EXPECT_EQ(put_back, 1);
  // 249 ms is one short of the pause, so the next single millisecond must complete it.
  ex.AdvanceAndRun(clock, 249ms);
  EXPECT_FALSE(done.Done());
  EXPECT_EQ(signalled, 0);
  ex.AdvanceAndRun(clock, 1ms);
  ASSERT_TRUE(done.Done());
  EXPECT_TRUE(done.Value());
  EXPECT_EQ(signalled, 1);
}

TEST(FailedWriteTest, CancelledPauseEndsCancelledWithoutSignal) {
  testing::TestExecutor ex;
  VirtualClock clock;
  CancellationSource cancel;
  int signalled = 0;
  auto done = ex.Start(FailedWrite::RequeueAsync(
      std::make_exception_ptr(std::runtime_error("lost")), [] {}, [&] { ++signalled; }, clock,
      cancel.Token()));
  ex.RunUntilIdle();
  ASSERT_EQ(clock.PendingTimers(), 1u);
  cancel.Cancel();
  ex.RunUntilIdle();
  ASSERT_TRUE(done.Done());
  // The cancellation surfaces as the task's error, not as a false result.
  EXPECT_THROW(std::rethrow_exception(done.Error()), OperationCanceled);
  EXPECT_EQ(signalled, 0);
}

}  // namespace
}  // namespace lumora::core
