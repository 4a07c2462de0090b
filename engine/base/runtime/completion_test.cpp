#include "engine/base/runtime/completion.h"

#include <gtest/gtest.h>

#include <atomic>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <string>
#include <thread>
#include <vector>

#include "engine/base/runtime/runtime.h"

namespace lumora::core {
namespace {

TEST(CompletionTest, WaiterResumesOnItsExecutorNotOnTheCompletingThread) {
  Runtime rt(2);
  Completion<int> c;
  std::atomic<std::thread::id> resumed_on{};
  auto waiting = Spawn(
      rt.GetExecutor(),
      [](Completion<int> done, std::atomic<std::thread::id>* on) -> Task<int> {
        int v = co_await done.Wait();
        *on = std::this_thread::get_id();
        co_return v;
      }(c, &resumed_on),
      boost::asio::use_future);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // let the waiter suspend
  c.SetResult(7);
  EXPECT_EQ(waiting.get(), 7);
  EXPECT_NE(resumed_on.load(), std::this_thread::get_id());
}

// On a one-thread pool, a completion set by one coroutine must not run the waiter inside that
// coroutine's step: the completer finishes its step first.
TEST(CompletionTest, CompleterFinishesItsStepBeforeTheWaiterRuns) {
  Runtime rt(1);
  Completion<> c;
  std::atomic<bool> completer_done{false};
  std::atomic<bool> seen_done_at_resume{false};
  auto wait_body = [&]() -> Task<void> {
    co_await c.Wait();
    seen_done_at_resume = completer_done.load();
  };
  auto complete_body = [&]() -> Task<void> {
    c.SetResult();
    completer_done = true;
    co_return;
  };
  auto waiter = Spawn(rt.GetExecutor(), wait_body(), boost::asio::use_future);
  auto completer = Spawn(rt.GetExecutor(), complete_body(), boost::asio::use_future);
  completer.get();
  waiter.get();
  EXPECT_TRUE(seen_done_at_resume.load());
}

TEST(CompletionTest, ExceptionsAndCancellation) {
  Runtime rt(2);
  Completion<int> failing;
  failing.SetException(std::make_exception_ptr(std::runtime_error("boom")));
  EXPECT_THROW(BlockOn(rt.GetExecutor(), failing.Wait()), std::runtime_error);
  EXPECT_FALSE(failing.TrySetResult(1));
  EXPECT_THROW(failing.SetResult(1), std::logic_error);

  Completion<int> never;
  CancellationSource cancel;
  auto waiting = Spawn(rt.GetExecutor(), never.Wait(cancel.Token()), boost::asio::use_future);
  cancel.Cancel();
  EXPECT_THROW(waiting.get(), OperationCanceled);
  EXPECT_FALSE(never.IsCompleted());

  // A token cancelled before the wait starts still answers by posting, not by hanging.
  EXPECT_THROW(BlockOn(rt.GetExecutor(), never.Wait(cancel.Token())), OperationCanceled);
}

// On one thread, as the agent bridge runs it: the first value wins, and every waiter gets it only
// after the call that set it has returned.
TEST(CompletionTest, OnOneThreadTheFirstValueWinsAndWaitersResumeAfterTheSetter) {
  boost::asio::io_context io;
  Completion<int> completion;
  std::vector<int> got;
  for (int i = 0; i < 2; ++i) {
    Spawn(
        io.get_executor(),
        [](Completion<int> c, std::vector<int>& got) -> Task<void> {
          got.push_back(co_await c.Wait());
        }(completion, got),
        boost::asio::detached);
  }
  io.poll();
  EXPECT_TRUE(completion.TrySetResult(1));
  EXPECT_FALSE(completion.TrySetResult(2));
  EXPECT_TRUE(got.empty()) << "waiters resume by posting, not inside TrySetResult";
  io.poll();
  EXPECT_EQ(got, (std::vector<int>{1, 1}));
}

// Several waiters, and the first of them cancelled: it leaves alone, the others keep waiting.
TEST(CompletionTest, ACancelledWaiterAmongSeveralLeavesAlone) {
  boost::asio::io_context io;
  Completion<int> completion;
  std::vector<CancellationSource> cancels(3);
  std::vector<std::string> got;
  for (int i = 0; i < 3; ++i) {
    Spawn(
        io.get_executor(),
        [](Completion<int> c, CancellationToken token, int i,
           std::vector<std::string>& got) -> Task<void> {
          try {
            got.push_back(std::to_string(i) + ":" + std::to_string(co_await c.Wait(token)));
          } catch (const OperationCanceled&) {
            got.push_back(std::to_string(i) + ":cancelled");
          }
        }(completion, cancels[i].Token(), i, got),
        boost::asio::detached);
  }
  io.poll();
  cancels[0].Cancel();
  io.poll();
  completion.SetResult(5);
  io.poll();
  EXPECT_EQ(got, (std::vector<std::string>{"0:cancelled", "1:5", "2:5"}));
}

TEST(CompletionTest, ManyWaitersAllResumeWithTheValue) {
  Runtime rt(4);
  Completion<std::string> c;
  std::vector<std::future<std::string>> waits;
  for (int i = 0; i < 50; ++i) {
    waits.push_back(Spawn(rt.GetExecutor(), c.Wait(), boost::asio::use_future));
  }
  c.SetResult("on");
  for (auto& w : waits) EXPECT_EQ(w.get(), "on");
  // A late waiter gets the stored value.
  EXPECT_EQ(BlockOn(rt.GetExecutor(), c.Wait()), "on");
}

}  // namespace
}  // namespace lumora::core
