#include "engine/base/runtime/delay.h"

#include <gtest/gtest.h>

#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "engine/base/runtime/completion.h"
#include "engine/base/runtime/runtime.h"
#include "testing/test_executor.h"
#include "testing/virtual_clock.h"

namespace lumora::core {
namespace {

using namespace std::chrono_literals;
using testing::VirtualClock;

TEST(DelayTest, CompletesOnlyWhenVirtualTimeReachesIt) {
  testing::TestExecutor ex;
  VirtualClock clock;
  auto done = Spawn(ex.Get(), Delay(clock, 3s), boost::asio::use_future);
  ex.RunUntilIdle();
  EXPECT_EQ(clock.PendingTimers(), 1u);
  ex.AdvanceAndRun(clock, 2999ms);
  EXPECT_EQ(done.wait_for(0ms), std::future_status::timeout);
  ex.AdvanceAndRun(clock, 1ms);
  ASSERT_EQ(done.wait_for(0ms), std::future_status::ready);
  done.get();
}

TEST(DelayTest, CancellationStopsTheWaitAndRemovesTheTimer) {
  testing::TestExecutor ex;
  VirtualClock clock;
  struct Case {
    const char* name;
    Duration d;
  };
  for (const Case& c : {Case{"finite", 600s}, Case{"infinite", kInfinite}}) {
    SCOPED_TRACE(c.name);
    CancellationSource cancel;
    auto done = Spawn(ex.Get(), Delay(clock, c.d, cancel.Token()), boost::asio::use_future);
    ex.RunUntilIdle();
    EXPECT_EQ(clock.PendingTimers(), c.d == kInfinite ? 0u : 1u);
    EXPECT_EQ(done.wait_for(0ms), std::future_status::timeout);
    cancel.Cancel();
    ex.RunUntilIdle();
    ASSERT_EQ(done.wait_for(0ms), std::future_status::ready);
    EXPECT_THROW(done.get(), OperationCanceled);
    EXPECT_EQ(clock.PendingTimers(), 0u);
  }
}

TEST(DelayTest, TryDelayAnswersFalseOnCancel) {
  testing::TestExecutor ex;
  VirtualClock clock;
  CancellationSource cancel;
  cancel.Cancel();
  auto cancelled = Spawn(ex.Get(), TryDelay(clock, 1s, cancel.Token()), boost::asio::use_future);
  ex.RunUntilIdle();
  ASSERT_EQ(cancelled.wait_for(0ms), std::future_status::ready);
  EXPECT_FALSE(cancelled.get());
  auto ok = Spawn(ex.Get(), TryDelay(clock, 1s), boost::asio::use_future);
  ex.AdvanceAndRun(clock, 1s);
  ASSERT_EQ(ok.wait_for(0ms), std::future_status::ready);
  EXPECT_TRUE(ok.get());
}

TEST(DelayTest, RealClockDelayElapses) {
  Runtime rt(1);
  const auto start = std::chrono::steady_clock::now();
  BlockOn(rt.GetExecutor(), Delay(SystemClock::Instance(), 20ms));
  EXPECT_GE(std::chrono::steady_clock::now() - start, 20ms);
}

// The timer thread sleeps until its earliest timer: one due sooner, scheduled while it sleeps,
// must still fire on time, and all fire in the order they are due.
TEST(SystemClockTest, TimersFireInDueOrderWhateverOrderTheyCameIn) {
  SystemClock clock;
  std::mutex mu;
  std::condition_variable fired_cv;
  std::vector<int> fired;
  const auto record = [&](int name) {
    return [&, name] {
      std::lock_guard lock(mu);
      fired.push_back(name);
      fired_cv.notify_all();
    };
  };
  // Once one timer has fired, the thread is surely asleep in its loop.
  TimerHandle ready = clock.ScheduleAfter(1ms, record(1));
  {
    std::unique_lock lock(mu);
    ASSERT_TRUE(fired_cv.wait_for(lock, 10s, [&] { return !fired.empty(); }));
    fired.clear();
  }
  // Each one is due sooner than all before it.
  TimerHandle far = clock.ScheduleAfter(60s, record(60000));
  TimerHandle third = clock.ScheduleAfter(80ms, record(80));
  TimerHandle second = clock.ScheduleAfter(40ms, record(40));
  TimerHandle first = clock.ScheduleAfter(20ms, record(20));
  {
    std::unique_lock lock(mu);
    fired_cv.wait_for(lock, 10s, [&] { return fired.size() >= 3; });
    EXPECT_EQ(fired, (std::vector<int>{20, 40, 80}));
  }
  far.Cancel();
}

TEST(CancellationTest, LinkedSourcesAndTimeouts) {
  VirtualClock clock;
  CancellationSource parent;
  auto linked = CancellationSource::Linked({parent.Token(), CancellationToken::None()});
  EXPECT_FALSE(linked.IsCancellationRequested());
  parent.Cancel();
  EXPECT_TRUE(linked.IsCancellationRequested());

  CancellationSource timed = CancellationSource::Linked({CancellationToken::None()});
  timed.CancelAfter(clock, 5s);
  clock.Advance(4s);
  EXPECT_FALSE(timed.IsCancellationRequested());
  clock.Advance(1s);
  EXPECT_TRUE(timed.IsCancellationRequested());

  // A later CancelAfter replaces the earlier one.
  CancellationSource moved;
  moved.CancelAfter(clock, 1s);
  moved.CancelAfter(clock, 10s);
  clock.Advance(2s);
  EXPECT_FALSE(moved.IsCancellationRequested());
}

// On one thread, as the agent bridge runs it: a wait ends at the linked source's time limit, and a
// source linked later still follows its parent.
TEST(CancellationTest, LinkedSourceEndsAWaitAtItsTimeLimitAndFollowsItsParents) {
  boost::asio::io_context io;
  VirtualClock clock;
  CancellationSource parent;
  const auto linked = CancellationSource::Linked({parent.Token()});
  linked.CancelAfter(clock, 20ms);
  bool ended = false;
  Spawn(
      io.get_executor(),
      [](Completion<> never, CancellationToken token, bool& ended) -> Task<void> {
        try {
          co_await never.Wait(token);
        } catch (const OperationCanceled&) {
          ended = true;
        }
      }(Completion<>(), linked.Token(), ended),
      boost::asio::detached);
  io.poll();
  clock.Advance(19ms);
  io.poll();
  EXPECT_FALSE(ended);
  clock.Advance(1ms);
  io.poll();
  EXPECT_TRUE(ended);

  const auto second = CancellationSource::Linked({parent.Token()});
  parent.Cancel();
  EXPECT_TRUE(second.IsCancellationRequested());
}

// A time limit whose source is gone would cancel nothing; it must not linger as a pending timer
// (tests count pending timers to know where the code under test waits).
TEST(CancellationTest, ATimeLimitLeavesTheClockWithItsSource) {
  VirtualClock clock;
  {
    const CancellationSource source;
    source.CancelAfter(clock, 5s);
    EXPECT_EQ(clock.PendingTimers(), 1u);
  }
  EXPECT_EQ(clock.PendingTimers(), 0u);
}

TEST(CancellationTest, RegistrationRunsOnceAndUnregisters) {
  CancellationSource s;
  int calls = 0;
  {
    auto reg = s.Token().Register([&] { ++calls; });
  }
  auto kept = s.Token().Register([&] { calls += 10; });
  s.Cancel();
  s.Cancel();
  EXPECT_EQ(calls, 10);
  // Registering on a cancelled token runs at once.
  auto late = s.Token().Register([&] { ++calls; });
  EXPECT_EQ(calls, 11);
}

}  // namespace
}  // namespace lumora::core
