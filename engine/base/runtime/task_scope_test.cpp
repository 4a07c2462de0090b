/*
 * Checks that a scope counts its tasks, cancels and awaits them on disposal, refuses late ones and
 * reports failures. The waiting tasks use an endless delay, so cancellation through the scope's
 * token is what ends them.
 */
#include "engine/base/runtime/task_scope.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stdexcept>

#include "engine/base/runtime/delay.h"
#include "engine/base/runtime/runtime.h"
#include "testing/virtual_clock.h"

namespace lumora::core {
namespace {

using namespace std::chrono_literals;
using testing::VirtualClock;

// Counts the cancellation and rethrows it, so the scope sees a cancelled end, which is not
// reported as a failure.
Task<void> WaitForever(IClock& clock, CancellationToken token, std::atomic<int>& ended) {
  try {
    co_await Delay(clock, kInfinite, token);
  } catch (const OperationCanceled&) {
    ++ended;
    throw;
  }
}

Task<void> Fail() {
  // The co_return below is never reached, but it makes this function a coroutine: the throw then
  // happens when the task runs, not when Fail is called.
  throw std::runtime_error("boom");
  co_return;
}

TEST(TaskScopeTest, DisposeCancelsEveryTaskAndWaitsForItsEnd) {
  Runtime rt(2);
  VirtualClock clock;
  std::atomic<int> ended{0};
  TaskScope scope(rt.GetExecutor());
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(scope.Start(WaitForever(clock, scope.Token(), ended), "wait"));
  }
  // Start counts a task before spawning it, so this holds even if no pool thread has picked one up
  // yet.
  EXPECT_EQ(scope.Running(), 3u);
  // Each task raises ended before the scope counts it out, so all three increments are done once
  // disposal resumes.
  BlockOn(rt.GetExecutor(), scope.DisposeAsync());
  EXPECT_EQ(ended.load(), 3);
  EXPECT_EQ(scope.Running(), 0u);
  // A second disposal waits for the same, finished end.
  BlockOn(rt.GetExecutor(), scope.DisposeAsync());
}

TEST(TaskScopeTest, NothingStartsOnceDisposalBegan) {
  Runtime rt(1);
  VirtualClock clock;
  std::atomic<int> ended{0};
  TaskScope scope(rt.GetExecutor());
  BlockOn(rt.GetExecutor(), scope.DisposeAsync());
  EXPECT_TRUE(scope.IsDisposing());
  EXPECT_FALSE(scope.Start(WaitForever(clock, scope.Token(), ended), "late"));
  EXPECT_EQ(scope.Running(), 0u);
  EXPECT_EQ(ended.load(), 0);
}

TEST(TaskScopeTest, AFailedTaskIsReportedAndStillCountsAsEnded) {
  Runtime rt(1);
  std::promise<std::string> reported;
  SetUnhandledTaskSink(
      [&](const std::string& what, std::exception_ptr) { reported.set_value(what); });
  TaskScope scope(rt.GetExecutor());
  ASSERT_TRUE(scope.Start(Fail(), "the failing task"));
  // The promise keeps its value, so the future may be taken after the report has already come.
  auto what = reported.get_future();
  ASSERT_EQ(what.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(what.get(), "the failing task");
  // A task is counted out only after its failure was reported, so the sink is no longer in use
  // when it is replaced below.
  BlockOn(rt.GetExecutor(), scope.DisposeAsync());
  SetUnhandledTaskSink(nullptr);
}

TEST(TaskScopeDeathTest, DestroyingAScopeWithTasksRunningFailsLoudly) {
  if (!TaskScope::kFailsLoudly) GTEST_SKIP() << "release builds only report the fault";
  // This style runs the child as a fresh process instead of continuing from a bare fork, which
  // matters because the statement starts threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        Runtime rt(1);
        VirtualClock clock;
        std::atomic<int> ended{0};
        auto scope = std::make_unique<TaskScope>(rt.GetExecutor());
        (void)scope->Start(WaitForever(clock, scope->Token(), ended), "forgotten loop");
        scope.reset();
      },
      "still running.*forgotten loop");
}

}  // namespace
}  // namespace lumora::core
