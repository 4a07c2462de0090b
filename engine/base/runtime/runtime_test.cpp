/*
 * Runs the runtime on real threads to check where work runs, how results and exceptions come back,
 * and which detached failures are reported. The coroutines write to the tests' locals by
 * reference, so each test waits for their end before it reads those locals.
 */
#include "engine/base/runtime/runtime.h"

#include <gtest/gtest.h>

#include <thread>

#include "engine/base/runtime/delay.h"

namespace lumora::core {
namespace {

TEST(RuntimeTest, BlockingWorkRunsOffTheIoPoolAndResumesOnIt) {
  Runtime rt(1, 1);
  std::thread::id io_before, blocking, io_after;
  // The closure is a temporary that lives until this statement ends. BlockOn returns only after
  // the coroutine has finished, so the captures stay valid throughout.
  BlockOn(rt.GetExecutor(), [&]() -> Task<void> {
    io_before = std::this_thread::get_id();
    co_await rt.RunBlocking([&] { blocking = std::this_thread::get_id(); });
    io_after = std::this_thread::get_id();
  }());
  EXPECT_NE(blocking, io_before);
  EXPECT_EQ(io_after, io_before);  // one I/O thread: back on it
  EXPECT_EQ(BlockOn(rt.GetExecutor(), rt.RunBlocking([] { return 42; })), 42);
  EXPECT_THROW(
      BlockOn(rt.GetExecutor(), rt.RunBlocking([]() -> int { throw std::runtime_error("disk"); })),
      std::runtime_error);
}

TEST(RuntimeTest, StrandNeverRunsTwoHandlersAtOnce) {
  Runtime rt(4);
  auto strand = rt.MakeStrand();
  std::atomic<int> inside{0};
  std::atomic<bool> overlap{false};
  auto body = [&]() -> Task<void> {
    // The count includes this handler, so a value above 1 means another one is between its
    // increment and its decrement. The yield below widens that window.
    if (++inside > 1) overlap = true;
    std::this_thread::yield();
    --inside;
    co_return;
  };
  std::vector<std::future<void>> all;
  for (int i = 0; i < 200; ++i) all.push_back(Spawn(strand, body(), boost::asio::use_future));
  for (auto& f : all) f.get();
  EXPECT_FALSE(overlap.load());
}

TEST(RuntimeTest, DetachedFailuresReachTheSinkButCancellationDoesNot) {
  Runtime rt(1);
  std::mutex mu;
  std::vector<std::string> reported;
  std::promise<void> got;
  SetUnhandledTaskSink([&](const std::string& what, std::exception_ptr) {
    std::lock_guard l(mu);
    reported.push_back(what);
    got.set_value();
  });
  auto cancelled = []() -> Task<void> {
    co_await Delay(SystemClock::Instance(), Duration::zero());
    throw OperationCanceled();
  };
  auto failing = []() -> Task<void> {
    co_await Delay(SystemClock::Instance(), Duration::zero());
    throw std::runtime_error("x");
  };
  SpawnDetached(rt.GetExecutor(), cancelled(), "cancel");
  SpawnDetached(rt.GetExecutor(), failing(), "loop");
  got.get_future().wait_for(std::chrono::seconds(5));
  // Joining the I/O thread first means that no task can still be calling the sink when it is
  // replaced, or adding to the list when it is read without the mutex.
  rt.Shutdown();
  SetUnhandledTaskSink(nullptr);
  EXPECT_EQ(reported, (std::vector<std::string>{"loop"}));
}

}  // namespace
}  // namespace lumora::core
