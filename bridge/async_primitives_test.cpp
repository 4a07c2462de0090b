// The waiting primitives under the bridge: the send and write gates, answer completions and
// cancellation with time limits.
#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <string>
#include <vector>

#include "bridge/async_gate.h"
#include "bridge/completion.h"
#include "bridge/sleep.h"

namespace lumora::bridge {
namespace {

using namespace std::chrono_literals;
namespace asio = boost::asio;

// Runs the context until `done` or two seconds have passed.
void RunUntil(asio::io_context& io, const bool& done) {
  const auto deadline = std::chrono::steady_clock::now() + 2s;
  while (!done && std::chrono::steady_clock::now() < deadline) io.run_one_for(10ms);
}

// Holds the lease across a 5 ms sleep so that other tasks get to run while the slot is taken. The
// lease ends with the try block, after "out" is logged, so the next holder's "in" can only follow
// it.
asio::awaitable<void> TakeGate(AsyncGate& gate, CancelToken token, std::string name,
                               std::vector<std::string>& log) {
  try {
    auto lease = co_await gate.Acquire(token);
    log.push_back(name + " in");
    co_await Sleep(co_await asio::this_coro::executor, 5ms, {});
    log.push_back(name + " out");
  } catch (const Canceled&) {
    log.push_back(name + " cancelled");
  }
}

TEST(AsyncGate, OneHolderAtATimeInArrivalOrderAndCancelledWaitersLeave) {
  asio::io_context io;
  AsyncGate gate(io.get_executor());
  std::vector<std::string> log;
  CancelSource cancel_b;
  for (const char* name : {"a", "b", "c"}) {
    asio::co_spawn(
        io, TakeGate(gate, std::string(name) == "b" ? cancel_b.Token() : CancelToken(), name, log),
        asio::detached);
  }
  io.poll();  // a holds the gate, b and c wait for it
  // b is queued without a grant, so it resumes by throwing Canceled, well before a's sleep ends.
  // Its entry has left the queue by the time a releases, and the slot goes straight to c.
  cancel_b.Cancel();
  io.run_for(500ms);
  EXPECT_EQ(log, (std::vector<std::string>{"a in", "b cancelled", "a out", "c in", "c out"}));
}

TEST(Completion, FirstValueWinsAndEveryWaiterGetsIt) {
  asio::io_context io;
  Completion<int> completion(io.get_executor());
  std::vector<int> got;
  int finished = 0;
  for (int i = 0; i < 2; ++i) {
    asio::co_spawn(
        io,
        [&]() -> asio::awaitable<void> {
          got.push_back(co_await completion.Wait({}));
          ++finished;
        },
        asio::detached);
  }
  // Lets both tasks reach Wait and suspend first; had the value been set before they started, they
  // would return it at once and the wake-up path would go untested.
  io.run_for(5ms);
  EXPECT_TRUE(completion.TrySet(1));
  EXPECT_FALSE(completion.TrySet(2));
  EXPECT_TRUE(got.empty()) << "waiters resume by posting, not inside TrySet";
  io.run_for(50ms);
  EXPECT_EQ(finished, 2);
  EXPECT_EQ(got, (std::vector<int>{1, 1}));
}

TEST(CancelSource, LinkedSourceFollowsItsTimeLimitAndItsParents) {
  asio::io_context io;
  bool done = false;
  std::string outcome;
  CancelSource parent;
  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        auto linked = CancelSource::Linked({parent.Token()});
        linked.CancelAfter(io.get_executor(), 20ms);
        // Nothing sets this completion, so the wait can end only through the token, and with the
        // parent still untouched only the 20 ms timer can cancel that.
        Completion<> never(io.get_executor());
        const auto start = std::chrono::steady_clock::now();
        try {
          co_await never.Wait(linked.Token());
        } catch (const Canceled&) {
          outcome = std::chrono::steady_clock::now() - start < 1s ? "limit" : "late";
        }
        auto second = CancelSource::Linked({parent.Token()});
        // The link callback runs inside this call, so second already reads as cancelled on the
        // next line without another turn of the context. linked is still registered too, but its
        // state was cancelled by the timer and ignores the repeat.
        parent.Cancel();
        outcome += second.IsCancelled() ? " parent" : " missed";
        done = true;
      },
      asio::detached);
  RunUntil(io, done);
  EXPECT_EQ(outcome, "limit parent");
}

}  // namespace
}  // namespace lumora::bridge
