#include "engine/base/runtime/gathering_executor.h"

#include <gtest/gtest.h>

#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/thread_pool.hpp>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/base/runtime/runtime.h"

namespace lumora::core {
namespace {

// The app's side: one thread of its own, as the engine's callback thread, recording what runs.
struct Target {
  boost::asio::thread_pool thread{1};
  Executor strand = boost::asio::make_strand(thread.get_executor());
  std::mutex mu;
  std::condition_variable cv;
  std::vector<int> seen;
  std::vector<std::thread::id> on;

  void Record(int v) {
    std::lock_guard lock(mu);
    seen.push_back(v);
    on.push_back(std::this_thread::get_id());
    cv.notify_all();
  }
  bool WaitFor(std::size_t n) {
    std::unique_lock lock(mu);
    return cv.wait_for(lock, std::chrono::seconds(5), [&] { return seen.size() >= n; });
  }
  ~Target() { thread.join(); }
};

enum class From { PoolHandler, ManyPoolHandlers, OutsideThread, Mixed };

class GatheringExecutorTest : public ::testing::TestWithParam<From> {};

// Every handler runs on the target's thread, in the order it was handed in, wherever from.
TEST_P(GatheringExecutorTest, HandlersRunOnTheTargetInTheOrderHandedIn) {
  Runtime rt(3);
  Target target;
  const Executor ex = GatheringExecutor(target.strand, rt.GetExecutor());
  constexpr int kCount = 300;
  auto hand_in = [&](int v) { boost::asio::post(ex, [&target, v] { target.Record(v); }); };
  // One strand on the pool hands them in, so "the order handed in" is defined.
  const Executor source = rt.MakeStrand();
  switch (GetParam()) {
    case From::PoolHandler:
      boost::asio::post(source, [&] {
        for (int i = 0; i < kCount; ++i) hand_in(i);
      });
      break;
    case From::ManyPoolHandlers:
      for (int i = 0; i < kCount; ++i) boost::asio::post(source, [&, i] { hand_in(i); });
      break;
    case From::OutsideThread:
      for (int i = 0; i < kCount; ++i) hand_in(i);
      break;
    case From::Mixed:
      for (int i = 0; i < kCount; ++i) {
        if (i % 3 == 0) {
          hand_in(i);
        } else {
          std::mutex m;
          std::condition_variable c;
          bool done = false;
          boost::asio::post(source, [&, i] {
            hand_in(i);
            std::lock_guard lock(m);
            done = true;
            c.notify_one();
          });
          std::unique_lock lock(m);
          c.wait(lock, [&] { return done; });
        }
      }
      break;
  }
  ASSERT_TRUE(target.WaitFor(kCount));
  std::vector<int> expected(kCount);
  for (int i = 0; i < kCount; ++i) expected[static_cast<std::size_t>(i)] = i;
  std::lock_guard lock(target.mu);
  EXPECT_EQ(target.seen, expected);
  for (const auto& id : target.on) EXPECT_EQ(id, target.on.front());
  EXPECT_NE(target.on.front(), std::this_thread::get_id());
}

INSTANTIATE_TEST_SUITE_P(Sources, GatheringExecutorTest,
                         ::testing::Values(From::PoolHandler, From::ManyPoolHandlers,
                                           From::OutsideThread, From::Mixed));

// Handed in during one handler of the pool, they reach the target together once that handler
// returned: what the handler hands the target directly meanwhile runs first.
TEST(GatheringExecutorBatchTest, OnePoolHandlersHandlersReachTheTargetAfterIt) {
  Runtime rt(2);
  Target target;
  const Executor ex = GatheringExecutor(target.strand, rt.GetExecutor());
  boost::asio::post(rt.GetExecutor(), [&] {
    for (int i = 0; i < 3; ++i) boost::asio::post(ex, [&target, i] { target.Record(i); });
    boost::asio::post(target.strand, [&target] { target.Record(-1); });
  });
  ASSERT_TRUE(target.WaitFor(4));
  std::lock_guard lock(target.mu);
  EXPECT_EQ(target.seen, (std::vector<int>{-1, 0, 1, 2}));
}

// A run of one kind folds into the handler handed in last while it waits, and only into that
// one: a handler handed in between keeps its place, so nothing is overtaken.
TEST(GatheringExecutorBatchTest, MergedHandlersKeepTheOrderHandedIn) {
  struct Run {
    Target* target = nullptr;
    std::vector<int> values;
    void operator()() const {
      for (const int v : values) target->Record(v);
    }
  };
  Runtime rt(2);
  Target target;
  const GatheringExecutor gathering(target.strand, rt.GetExecutor());
  const Executor ex = gathering;
  int runs = 0;
  auto hand_in_run = [&](int v) {
    gathering.ExecuteOrMerge<Run>(
        [&](Run& run) {
          run.values.push_back(v);
          return true;
        },
        [&] {
          ++runs;
          return Run{&target, {v}};
        });
  };
  boost::asio::post(rt.GetExecutor(), [&] {
    for (int i = 0; i < 3; ++i) hand_in_run(i);
    boost::asio::post(ex, [&target] { target.Record(-1); });
    for (int i = 3; i < 5; ++i) hand_in_run(i);
  });
  ASSERT_TRUE(target.WaitFor(6));
  std::lock_guard lock(target.mu);
  EXPECT_EQ(target.seen, (std::vector<int>{0, 1, 2, -1, 3, 4}));
  EXPECT_EQ(runs, 2);
}

}  // namespace
}  // namespace lumora::core
