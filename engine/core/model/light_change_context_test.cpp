/*
 * Checks that the ambient source and control are scoped, follow a coroutine and stay private to
 * it. The coroutine tests run on a four-thread pool with a virtual clock, so a delay ends only
 * when the test advances the clock. The test therefore waits for the timers to be registered
 * before each advance.
 */
#include "engine/core/model/light_change_context.h"

#include <gtest/gtest.h>

#include <thread>

#include "engine/base/runtime/completion.h"
#include "engine/base/runtime/delay.h"
#include "engine/base/runtime/runtime.h"
#include "testing/virtual_clock.h"

namespace lumora::core {
namespace {

using namespace std::chrono_literals;

TEST(LightChangeContextTest, NestedScopesRestoreInReverseOrder) {
  EXPECT_EQ(LightChangeContext::Source(), LightChangeSource::Ui);
  {
    auto from = LightChangeContext::From(LightChangeSource::Tray);
    {
      auto through = LightChangeContext::Through(LightControl::Scene);
      EXPECT_EQ(LightChangeContext::Source(), LightChangeSource::Tray);
      EXPECT_EQ(LightChangeContext::ThroughControl(), LightControl::Scene);
    }
    // Closing the inner scope unsets the control again, while Tray stays current until the outer
    // block ends.
    EXPECT_EQ(LightChangeContext::ThroughControl(), std::nullopt);
  }
  EXPECT_EQ(LightChangeContext::Source(), LightChangeSource::Ui);
  EXPECT_EQ(LightChangeContext::SourceIfSet(), std::nullopt);
  EXPECT_EQ(LightChangeContext::SourceFromInt(3), LightChangeSource::Mcp);
  EXPECT_EQ(LightChangeContext::SourceFromInt(6), LightChangeSource::Ui);
  EXPECT_EQ(LightChangeContext::SourceFromInt(-1), LightChangeSource::Ui);
}

// The value set in a coroutine must follow it across suspensions onto other pool threads, reach
// the tasks it starts, and never leak back from a started task to its starter.
TEST(LightChangeContextTest, FollowsTheFlowAcrossThreadsAndNotBack) {
  Runtime rt(4);
  testing::VirtualClock clock;
  struct Seen {
    LightChangeSource child_before_wait{}, child_after_wait{}, parent_after_child{};
    LightChangeSource parent_after_scope_closed{};
    std::thread::id child_thread{}, parent_thread{};
  } seen;
  Completion<> child_started;

  // The captures live in the lambda object, not in the coroutine, so the lambda and the locals it
  // refers to must outlast the run; done.get() waits for that.
  auto child_body = [&]() -> Task<void> {
    seen.child_before_wait = LightChangeContext::Source();
    child_started.SetResult();
    co_await Delay(clock, 1s);  // resumes later from the clock, on any pool thread
    seen.child_after_wait = LightChangeContext::Source();
    seen.child_thread = std::this_thread::get_id();
    auto inner = LightChangeContext::From(LightChangeSource::StreamDeck);
    co_return;  // `inner` closes here; the parent must not see StreamDeck meanwhile
  };
  auto flow = [&]() -> Task<void> {
    auto ex = co_await boost::asio::this_coro::executor;
    auto scope = LightChangeContext::From(LightChangeSource::Mcp);
    auto child = Spawn(ex, child_body(), boost::asio::use_awaitable);
    // The starting flow closes its scope before the child has resumed.
    scope.Dispose();
    seen.parent_after_scope_closed = LightChangeContext::Source();
    co_await std::move(child);
    seen.parent_after_child = LightChangeContext::Source();
    seen.parent_thread = std::this_thread::get_id();
  };
  auto done = Spawn(rt.GetExecutor(), flow(), boost::asio::use_future);
  BlockOn(rt.GetExecutor(), child_started.Wait());
  // The child signals before it reaches its delay, so the signal alone does not prove that a timer
  // exists. Advancing too early would leave the timer due a second after the new time, with
  // nothing to fire it.
  ASSERT_TRUE(clock.WaitForTimers(1));
  clock.Advance(1s);
  done.get();
  EXPECT_EQ(seen.child_before_wait, LightChangeSource::Mcp);
  EXPECT_EQ(seen.child_after_wait, LightChangeSource::Mcp);
  EXPECT_EQ(seen.parent_after_scope_closed, LightChangeSource::Ui);
  EXPECT_EQ(seen.parent_after_child, LightChangeSource::Ui);
  // The caller thread never saw any of it.
  EXPECT_EQ(LightChangeContext::Source(), LightChangeSource::Ui);
}

// Checks its source after each of five delays, when it may have resumed on another thread; one
// wrong value makes the result false for good.
Task<bool> KeepsItsOwnSource(IClock& clock, LightChangeSource mine) {
  auto scope = LightChangeContext::From(mine);
  bool ok = true;
  for (int step = 0; step < 5; ++step) {
    co_await Delay(clock, 1s);
    ok = ok && LightChangeContext::Source() == mine;
  }
  co_return ok;
}

TEST(LightChangeContextTest, ConcurrentFlowsDoNotSeeEachOther) {
  Runtime rt(4);
  testing::VirtualClock clock;
  std::vector<std::future<bool>> flows;
  // Six flows take the numbers 0 to 5, so each carries a different source.
  for (int i = 0; i < 6; ++i) {
    const auto mine = static_cast<LightChangeSource>(i);
    flows.push_back(
        Spawn(rt.GetExecutor(), KeepsItsOwnSource(clock, mine), boost::asio::use_future));
  }
  // One round per delay in KeepsItsOwnSource. All six timers must be waiting before the clock
  // moves, or a late flow would miss its second and its future would never be ready.
  for (int step = 0; step < 5; ++step) {
    ASSERT_TRUE(clock.WaitForTimers(6));
    clock.Advance(1s);
  }
  for (auto& f : flows) EXPECT_TRUE(f.get());
}

}  // namespace
}  // namespace lumora::core
