/*
 * Checks that handlers and coroutines see the values of the flow their executor was made in, not
 * those of the thread that runs them. The tests of values install a caller flow, make an executor
 * or spawn tasks, let that flow go out of scope, and only then run the io_context on this thread.
 * A runner flow holding 99, where there is one, shows both a leak into the handler and a failure
 * to restore. The last tests cover executor equality and storage.
 */
#include "engine/base/runtime/flow.h"

#include <gtest/gtest.h>

#include <boost/asio/dispatch.hpp>
#include <boost/asio/execution.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/runtime/spawn.h"

namespace lumora::core {
namespace {

namespace asio = boost::asio;
namespace execution = boost::asio::execution;

// The slot key is this object's address, so the tests must set and read through the same object;
// another FlowLocal<int> would find no value.
const FlowLocal<int> kValue;

// A flow of the test's own installed on this thread, so no value outlives the test.
struct Flow {
  // The members are initialised before this body runs, so the value lands in state and not in the
  // thread's own flow.
  explicit Flow(int value) { kValue.Set(value); }
  FlowState state;
  FlowInstall install{&state};
};

// One way of running `seen` through an executor made in a flow holding 7.
struct HandlerCase {
  std::string name;
  std::function<void(asio::any_io_executor flow, std::function<void()> seen)> run;
};

// The executor made by require or prefer outlives the one it came from.
template <bool kRequire, class Property>
HandlerCase Executed(std::string name, Property property) {
  return {std::move(name), [property](asio::any_io_executor flow, std::function<void()> seen) {
            asio::any_io_executor changed;
            // The choice is made at compile time because any_io_executor takes some of these
            // properties through prefer only, and a require of them would not compile.
            if constexpr (kRequire) {
              changed = asio::require(std::move(flow), property);
            } else {
              changed = asio::prefer(std::move(flow), property);
            }
            changed.execute(std::move(seen));
          }};
}

TEST(FlowExecutorTest, HandlersSeeTheFlowTheExecutorWasMadeIn) {
  const std::vector<HandlerCase> cases = {
      {"posted", [](auto flow, auto seen) { asio::post(flow, std::move(seen)); }},
      {"dispatched", [](auto flow, auto seen) { asio::dispatch(flow, std::move(seen)); }},
      Executed<true>("after require(blocking.never)", execution::blocking.never),
      Executed<false>("after prefer(outstanding_work.tracked)",
                      execution::outstanding_work.tracked),
      Executed<false>("after prefer(relationship.continuation)",
                      execution::relationship.continuation),
      Executed<false>("after prefer(blocking.possibly)", execution::blocking.possibly),
  };
  for (const HandlerCase& c : cases) {
    SCOPED_TRACE(c.name);
    asio::io_context io;
    std::optional<asio::any_io_executor> flow;
    {
      Flow caller(7);
      flow = InCurrentFlow(io.get_executor());
      kValue.Set(8);  // later changes of the caller are not the executor's
    }
    std::optional<int> inside;
    c.run(*flow, [&] { inside = kValue.Get(); });
    // From here on the queued handler's own copy of the executor is all that keeps the record and
    // its state alive until io.run.
    flow.reset();
    Flow runner(99);
    io.run();
    EXPECT_EQ(inside, 7);
    EXPECT_EQ(kValue.Get(), 99) << "the runner's flow was not put back";
  }
}

// The vector is held by reference across suspensions, so it must outlive the run. Three reads in
// the loop and one after the last suspension give four entries; a lost value would show as -1.
Task<void> ReadAroundSuspensions(std::vector<int>& seen) {
  for (int i = 0; i < 3; ++i) {
    seen.push_back(kValue.Get().value_or(-1));
    // Requeues the coroutine on its own executor, which lets the other task run between two reads.
    co_await asio::post(asio::use_awaitable);
  }
  seen.push_back(kValue.Get().value_or(-1));
}

TEST(FlowExecutorTest, TasksKeepTheirOwnFlowAcrossSuspensionsOnOneThread) {
  asio::io_context io;
  std::vector<int> first;
  std::vector<int> second;
  {
    Flow caller(1);
    Spawn(io.get_executor(), ReadAroundSuspensions(first), asio::detached);
    kValue.Set(2);
    Spawn(io.get_executor(), ReadAroundSuspensions(second), asio::detached);
  }
  io.run();  // the two tasks take turns on this thread
  EXPECT_EQ(first, (std::vector<int>{1, 1, 1, 1}));
  EXPECT_EQ(second, (std::vector<int>{2, 2, 2, 2}));
}

TEST(FlowExecutorTest, RequireAndPreferShareTheFlowAndNotTheCallers) {
  asio::io_context io;
  std::optional<asio::any_io_executor> flow;
  {
    Flow caller(7);
    flow = InCurrentFlow(io.get_executor());
  }
  std::optional<int> after;
  {
    const asio::any_io_executor never = asio::require(*flow, execution::blocking.never);
    const asio::any_io_executor tracked = asio::prefer(never, execution::outstanding_work.tracked);
    flow.reset();
    // Both executors lead back to one state, so the 5 written here replaces the copied 7 and is
    // what the second handler reads. A separate copy would give 7, and no installed flow 99.
    asio::post(never, [] { kValue.Set(5); });
    asio::post(tracked, [&] { after = kValue.Get(); });
  }
  Flow runner(99);
  io.run();
  EXPECT_EQ(after, 5);
  EXPECT_EQ(kValue.Get(), 99);
}

TEST(FlowExecutorTest, EqualWhenTheFlowAndTheInnerExecutorAre) {
  asio::io_context io;
  // Each call copies the current flow into a new state, so a and b differ although their values
  // and inner executors match.
  const asio::any_io_executor a = InCurrentFlow(io.get_executor());
  const asio::any_io_executor b = InCurrentFlow(io.get_executor());
  const asio::any_io_executor a_never = asio::require(a, execution::blocking.never);
  struct Case {
    const char* name;
    asio::any_io_executor left;
    asio::any_io_executor right;
    bool equal;
  };
  // Equality needs the same state and equal inner executors. Requiring blocking.never twice makes
  // two records that share both, so they are equal, while a and a_never share the state but differ
  // in the inner executor.
  const std::vector<Case> cases = {
      {"a copy", a, a, true},
      {"one flow, made twice over equal executors", a_never,
       asio::require(a, execution::blocking.never), true},
      {"a preference the inner executor has already", a,
       asio::prefer(a, execution::outstanding_work.untracked), true},
      {"one flow over different executors", a, a_never, false},
      {"two flows over one executor", a, b, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.left == c.right, c.equal);
    EXPECT_EQ(c.left != c.right, !c.equal);
  }
  EXPECT_EQ(Unwrapped(a_never),
            asio::any_io_executor(asio::require(io.get_executor(), execution::blocking.never)));
}

TEST(FlowExecutorTest, FitsInTheTypeErasedExecutorItself) {
  asio::io_context io;
  const asio::any_io_executor flow = InCurrentFlow(io.get_executor());
  // target gives the address of the stored FlowExecutor, which lies within the bytes of flow
  // itself only when no heap block holds it.
  const auto* target = reinterpret_cast<const char*>(flow.target<FlowExecutor>());
  const auto* begin = reinterpret_cast<const char*>(&flow);
  ASSERT_NE(target, nullptr);
  EXPECT_TRUE(target >= begin && target < begin + sizeof(flow))
      << "the executor went to the heap: every type erasure allocates";
}

}  // namespace
}  // namespace lumora::core
