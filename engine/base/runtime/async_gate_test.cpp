#include "engine/base/runtime/async_gate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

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

}  // namespace
}  // namespace lumora::core
