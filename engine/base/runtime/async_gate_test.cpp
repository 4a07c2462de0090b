/*
 * Drives AsyncGate's permit hand-over step by step on executors and virtual clocks that the tests
 * advance themselves. Waiters are spawned while the permit is taken, the executor runs until they
 * are queued, and then a release, a cancellation or a clock step decides who goes next.
 */
#include "engine/base/runtime/async_gate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "engine/base/runtime/delay.h"
#include "engine/base/runtime/runtime.h"
#include "testing/test_executor.h"
#include "testing/virtual_clock.h"

namespace lumora::core {
namespace {

using namespace std::chrono_literals;
using testing::VirtualClock;

TEST(AsyncGateTest, WaitersGetThePermitInArrivalOrderOneAtATime) {
  testing::TestExecutor ex;
  AsyncGate gate;
  auto first = gate.TryAcquire();
  ASSERT_TRUE(first.has_value());
  EXPECT_FALSE(gate.TryAcquire().has_value());

  std::vector<int> order;
  int inside = 0;
  int max_inside = 0;
  VirtualClock clock;
  auto body = [&](int i) -> Task<void> {
    auto lease = co_await gate.AcquireAsync();
    max_inside = std::max(max_inside, ++inside);
    order.push_back(i);
    // Hold the permit across a suspension so a second holder would show.
    co_await Delay(clock, 1ms);
    --inside;
  };
  std::vector<std::future<void>> waits;
  for (int i = 0; i < 5; ++i) {
    waits.push_back(Spawn(ex.Get(), body(i), boost::asio::use_future));
    // Each waiter is queued before the next one starts.
    ex.RunUntilIdle();
  }
  // The lease in first still holds the permit, so no body has got past AcquireAsync.
  EXPECT_TRUE(order.empty());
  first->Release();
  // Five turns of 1ms follow one another and need 5ms of virtual time; 10ms leaves room.
  ex.AdvanceAndRun(clock, 10ms);
  for (auto& w : waits) {
    // get() would block on an unfinished future, so readiness is asserted first.
    ASSERT_EQ(w.wait_for(0ms), std::future_status::ready);
    w.get();
  }
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(max_inside, 1);
  EXPECT_FALSE(gate.IsHeld());
}

TEST(AsyncGateTest, CancelledWaiterIsSkippedAndThePermitGoesToTheNext) {
  testing::TestExecutor ex;
  AsyncGate gate;
  auto held = gate.TryAcquire();
  CancellationSource cancel;
  auto cancelled = Spawn(ex.Get(), gate.AcquireAsync(cancel.Token()), boost::asio::use_future);
  // Queues this waiter ahead of next, so the release would reach it first had it not been
  // cancelled.
  ex.RunUntilIdle();
  auto next = Spawn(ex.Get(), gate.AcquireAsync(), boost::asio::use_future);
  ex.RunUntilIdle();
  cancel.Cancel();
  ex.RunUntilIdle();
  ASSERT_EQ(cancelled.wait_for(0ms), std::future_status::ready);
  EXPECT_THROW(cancelled.get(), OperationCanceled);
  // A waiter's cancellation must not free the permit: held still owns it, and next goes on
  // waiting.
  EXPECT_TRUE(gate.IsHeld());
  EXPECT_EQ(next.wait_for(0ms), std::future_status::timeout);
  held->Release();
  ex.RunUntilIdle();
  ASSERT_EQ(next.wait_for(0ms), std::future_status::ready);
  auto lease = next.get();
  EXPECT_TRUE(lease.Held());
  // The hand-over leaves the held flag set throughout. It clears below, when the lease is released
  // with the queue empty.
  EXPECT_TRUE(gate.IsHeld());
  lease.Release();
  EXPECT_FALSE(gate.IsHeld());
}

// The gate, clock and log are held by reference and must outlive the coroutine; token and name are
// copies, because the caller's loop variable is gone before the later entries are written.
Task<void> TakeGate(AsyncGate& gate, IClock& clock, CancellationToken token, std::string name,
                    std::vector<std::string>& log) {
  try {
    auto lease = co_await gate.AcquireAsync(token);
    log.push_back(name + " in");
    co_await Delay(clock, 5ms);
    // The lease ends with the try block, after this entry, so the next holder's "in" cannot come
    // before it.
    log.push_back(name + " out");
  } catch (const OperationCanceled&) {
    log.push_back(name + " cancelled");
  }
}

// On one thread, as the agent bridge runs it: one holder at a time in arrival order, and a waiter
// cancelled while it waits leaves at once without ever holding the gate.
TEST(AsyncGateTest, OnOneThreadHoldersTakeTurnsAndACancelledWaiterLeaves) {
  boost::asio::io_context io;
  testing::VirtualClock clock;
  AsyncGate gate;
  std::vector<std::string> log;
  CancellationSource cancel_b;
  for (const std::string name : {"a", "b", "c"}) {
    Spawn(io.get_executor(),
          TakeGate(gate, clock, name == "b" ? cancel_b.Token() : CancellationToken(), name, log),
          boost::asio::detached);
  }
  io.poll();  // a holds the gate, b and c wait for it
  cancel_b.Cancel();
  io.poll();
  // Two timers are needed, a's delay and then c's, which starts once a has let go. The poll after
  // each firing runs what it posted, and the bound of four keeps the loop finite.
  for (int i = 0; i < 4 && clock.FireNext(); ++i) io.poll();
  EXPECT_EQ(log, (std::vector<std::string>{"a in", "b cancelled", "a out", "c in", "c out"}));
  EXPECT_FALSE(gate.IsHeld());
}

}  // namespace
}  // namespace lumora::core
