#include "engine/base/runtime/async_gate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <mutex>
#include <string>
#include <vector>

#include "engine/base/runtime/delay.h"
#include "engine/base/runtime/runtime.h"
#include "testing/virtual_clock.h"

namespace lumora::core {
namespace {

using namespace std::chrono_literals;

TEST(AsyncGateTest, WaitersGetThePermitInArrivalOrderOneAtATime) {
  Runtime rt(4);
  AsyncGate gate;
  auto first = gate.TryAcquire();
  ASSERT_TRUE(first.has_value());
  EXPECT_FALSE(gate.TryAcquire().has_value());

  std::mutex mu;
  std::vector<int> order;
  std::atomic<int> inside{0};
  std::atomic<int> max_inside{0};
  auto body = [&](int i) -> Task<void> {
    auto lease = co_await gate.AcquireAsync();
    const int now = ++inside;
    max_inside = std::max(max_inside.load(), now);
    {
      std::lock_guard l(mu);
      order.push_back(i);
    }
    --inside;
  };
  std::vector<std::future<void>> waits;
  for (int i = 0; i < 5; ++i) {
    waits.push_back(Spawn(rt.GetExecutor(), body(i), boost::asio::use_future));
    // Queue them in a known order.
    std::this_thread::sleep_for(5ms);
  }
  first->Release();
  for (auto& w : waits) w.get();
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(max_inside.load(), 1);
  EXPECT_FALSE(gate.IsHeld());
}

TEST(AsyncGateTest, CancelledWaiterIsSkippedAndThePermitGoesToTheNext) {
  Runtime rt(2);
  AsyncGate gate;
  auto held = gate.TryAcquire();
  CancellationSource cancel;
  auto cancelled =
      Spawn(rt.GetExecutor(), gate.AcquireAsync(cancel.Token()), boost::asio::use_future);
  std::this_thread::sleep_for(10ms);
  auto next = Spawn(rt.GetExecutor(), gate.AcquireAsync(), boost::asio::use_future);
  std::this_thread::sleep_for(10ms);
  cancel.Cancel();
  EXPECT_THROW(cancelled.get(), OperationCanceled);
  EXPECT_TRUE(gate.IsHeld());
  held->Release();
  auto lease = next.get();
  EXPECT_TRUE(lease.Held());
  EXPECT_TRUE(gate.IsHeld());
  lease.Release();
  EXPECT_FALSE(gate.IsHeld());
}

Task<void> TakeGate(AsyncGate& gate, IClock& clock, CancellationToken token, std::string name,
                    std::vector<std::string>& log) {
  try {
    auto lease = co_await gate.AcquireAsync(token);
    log.push_back(name + " in");
    co_await Delay(clock, 5ms);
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
  for (int i = 0; i < 4 && clock.FireNext(); ++i) io.poll();
  EXPECT_EQ(log, (std::vector<std::string>{"a in", "b cancelled", "a out", "c in", "c out"}));
  EXPECT_FALSE(gate.IsHeld());
}

}  // namespace
}  // namespace lumora::core
