// The operation gate on its own, on the test executor.
#include "engine/looks/control/operation_gate.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "testing/test_executor.h"

namespace lumora::looks {
namespace {

// Takes the lock in turn and keeps it until `release` is set.
core::Task<void> HoldUntil(OperationGate& gate, core::Completion<> release, bool* had,
                           core::CancellationToken token = {}) {
  // The lease lives in the coroutine's frame, so the lock is held across the wait below and freed
  // when the coroutine ends. A cancelled wait leaves through an exception here, before `had` is
  // set.
  const OperationGate::Lease lease = co_await gate.AcquireAsync(std::move(token));
  *had = true;
  co_await release.Wait();
}

class OperationGateTest : public ::testing::Test {
 protected:
  testing::TestExecutor executor_;
  OperationGate gate_;
};

TEST_F(OperationGateTest, RunsOneAtATime) {
  const core::CancellationSource caller;
  const std::optional<core::CancellationToken> first = gate_.Begin(caller.Token());
  ASSERT_TRUE(first);
  EXPECT_TRUE(gate_.Running());
  EXPECT_FALSE(gate_.Idle());
  // The refused Begin must leave the first run's source in place: the LoseLight below still has to
  // reach the first token.
  EXPECT_FALSE(gate_.Begin({})) << "a second run began while the first was under way";

  // Losing a light leaves both a cancelled source and a remembered name, the two things that the
  // second run is checked for below.
  gate_.LoseLight("Key");
  EXPECT_TRUE(first->IsCancellationRequested());
  gate_.End().SetResult();
  EXPECT_FALSE(gate_.Running());
  EXPECT_TRUE(gate_.Idle());

  const std::optional<core::CancellationToken> second = gate_.Begin({});
  ASSERT_TRUE(second);
  EXPECT_FALSE(second->IsCancellationRequested()) << "the last run's cancellation carried over";
  EXPECT_FALSE(gate_.LostLight()) << "the last run's lost light carried over";
  gate_.End().SetResult();
}

TEST_F(OperationGateTest, CallersCancellationCancelsTheRun) {
  const core::CancellationSource caller;
  const std::optional<core::CancellationToken> run = gate_.Begin(caller.Token());
  ASSERT_TRUE(run);
  caller.Cancel();
  EXPECT_TRUE(run->IsCancellationRequested());
  gate_.End().SetResult();
}

TEST_F(OperationGateTest, CancelWaitsForTheRunsCleanup) {
  const std::optional<core::CancellationToken> run = gate_.Begin({});
  ASSERT_TRUE(run);
  // The task has to cancel the run and then stay suspended on its completion, which is why the
  // token is cancelled while the task is not done.
  const testing::Outcome<void> cancel = executor_.Start(gate_.CancelAsync());
  executor_.RunUntilIdle();
  EXPECT_TRUE(run->IsCancellationRequested());
  EXPECT_FALSE(cancel.Done());

  // The run has ended but its cleanup is still under way.
  const core::Completion<> completion = gate_.End();
  // The flag drops in End, before the completion is set, so a run that is no longer running may
  // still have a canceller waiting for it.
  EXPECT_FALSE(gate_.Running());
  executor_.RunUntilIdle();
  EXPECT_FALSE(cancel.Done());

  // This copy and the one the waiting task took share their state; setting the result here is what
  // resumes it.
  completion.SetResult();
  executor_.RunUntilIdle();
  EXPECT_TRUE(cancel.Done());
  EXPECT_FALSE(cancel.Failed());
}

TEST_F(OperationGateTest, CancelWithoutRunEndsAtOnce) {
  const testing::Outcome<void> cancel = executor_.Start(gate_.CancelAsync());
  executor_.RunUntilIdle();
  EXPECT_TRUE(cancel.Done());

  // A cancel that comes after the run ended, while the cleanup's completion is still unset, does
  // not wait for it either.
  ASSERT_TRUE(gate_.Begin({}));
  // End has already removed the source and the completion from the gate, so the late cancel finds
  // nothing to cancel or wait for.
  const core::Completion<> completion = gate_.End();
  const testing::Outcome<void> late = executor_.Start(gate_.CancelAsync());
  executor_.RunUntilIdle();
  EXPECT_TRUE(late.Done());
  completion.SetResult();
}

TEST_F(OperationGateTest, TryAcquireNeverQueues) {
  std::optional<OperationGate::Lease> held = gate_.TryAcquire();
  ASSERT_TRUE(held);
  EXPECT_FALSE(gate_.TryAcquire());

  bool had = false;
  const core::Completion<> release;
  const testing::Outcome<void> waiter = executor_.Start(HoldUntil(gate_, release, &had));
  // Lets the waiter reach the queue, so that the next try meets a held lock with a task already in
  // line.
  executor_.RunUntilIdle();
  EXPECT_FALSE(had);
  EXPECT_FALSE(gate_.TryAcquire()) << "the free check took the lock from the queue";

  // The executor must run before the waiter has the lock: the release passes its turn on, and the
  // resumed coroutine then sets `had`.
  held->Release();
  executor_.RunUntilIdle();
  ASSERT_TRUE(had);
  EXPECT_FALSE(gate_.TryAcquire()) << "the lock was free while the waiter held it";

  // The failed tries left nothing in the queue that would keep the lock once it is free.
  release.SetResult();
  // Setting `release` lets the waiter's coroutine finish, which destroys its lease and frees the
  // lock for the last try.
  executor_.RunUntilIdle();
  ASSERT_TRUE(waiter.Done());
  EXPECT_TRUE(gate_.TryAcquire());
}

TEST_F(OperationGateTest, CancelledWaiterLeavesTheLockFree) {
  std::optional<OperationGate::Lease> held = gate_.TryAcquire();
  ASSERT_TRUE(held);
  const core::CancellationSource give_up;
  bool had = false;
  const testing::Outcome<void> waiter =
      executor_.Start(HoldUntil(gate_, core::Completion<>{}, &had, give_up.Token()));
  executor_.RunUntilIdle();
  // The waiter is still queued here, as `held` keeps the lock, so the cancellation ends a pending
  // wait and not a lease already given.
  give_up.Cancel();
  executor_.RunUntilIdle();
  EXPECT_TRUE(waiter.Failed());
  EXPECT_FALSE(had);
  held->Release();
  // A cancelled waiter still in the queue would be next in line for the released lock, and this
  // try would fail.
  EXPECT_TRUE(gate_.TryAcquire());
}

// Which cancellations each request reaches, with a run, a hold and a cycle under way.
TEST_F(OperationGateTest, RequestsReachTheirCancellations) {
  // One request and the sources it is expected to cancel. The loop also compares the sources
  // marked false, so a request that reaches too far fails as well.
  struct Case {
    const char* Name;
    std::function<void(OperationGate&)> Request;
    bool Run;
    bool Hold;
    bool Cycle;
  };
  const Case cases[] = {
      {"run", [](OperationGate& g) { g.CancelRun(); }, true, false, false},
      {"lost light", [](OperationGate& g) { g.LoseLight("Fill"); }, true, false, false},
      {"hold", [](OperationGate& g) { g.CancelHold(); }, false, true, false},
      {"changed elsewhere", [](OperationGate& g) { g.CancelRunAndCycle(); }, true, false, true},
      {"disposal", [](OperationGate& g) { g.CancelRunAndHold(); }, true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // Gate and sources are new for each case, because a cancelled source stays cancelled and would
    // spoil the next case's expectations.
    OperationGate gate;
    const std::optional<core::CancellationToken> run = gate.Begin({});
    ASSERT_TRUE(run);
    const core::CancellationSource hold;
    const core::CancellationSource cycle;
    // The gate keeps a copy, yet cancelling it shows on the local source. The checks below rely on
    // that shared state.
    gate.SetHold(hold);
    gate.SetCycle(cycle);
    EXPECT_TRUE(gate.HoldActive());

    c.Request(gate);
    EXPECT_EQ(run->IsCancellationRequested(), c.Run);
    EXPECT_EQ(hold.IsCancellationRequested(), c.Hold);
    EXPECT_EQ(cycle.IsCancellationRequested(), c.Cycle);
    // The hold is still registered in each case; HoldActive turns false only through its
    // cancellation. Cancelling the cycle alone leaves the hold active.
    EXPECT_EQ(gate.HoldActive(), !c.Hold);
    gate.End().SetResult();
  }
}

TEST_F(OperationGateTest, EndedHoldAndCycleAreNotCancelled) {
  const core::CancellationSource hold;
  const core::CancellationSource cycle;
  gate_.SetHold(hold);
  gate_.SetCycle(cycle);
  // No run was begun, so the registered cycle alone keeps the gate from being idle.
  EXPECT_FALSE(gate_.Idle()) << "a cycle reads the camera";
  gate_.ClearHold();
  gate_.ClearCycle();
  EXPECT_TRUE(gate_.Idle());
  EXPECT_FALSE(gate_.HoldActive());
  // With no run, hold or cycle stored, both requests meet empty sources and do nothing. The local
  // sources stay untouched because clearing only drops the gate's copies.
  gate_.CancelRunAndHold();
  gate_.CancelRunAndCycle();
  EXPECT_FALSE(hold.IsCancellationRequested());
  EXPECT_FALSE(cycle.IsCancellationRequested());
}

// The run's failure handler reads the lost light from within the cancellation it causes.
TEST_F(OperationGateTest, LostLightIsKnownWhenTheRunIsCancelled) {
  const std::optional<core::CancellationToken> run = gate_.Begin({});
  ASSERT_TRUE(run);
  std::optional<std::string> seen;
  // The callback runs inside LoseLight's cancel, on the same thread, and LostLight locks the
  // gate's mutex. If LoseLight cancelled while holding that mutex, this would lock it twice. The
  // registration is kept in a variable so that the callback stays registered until then.
  const core::CancellationRegistration registration =
      run->Register([&] { seen = gate_.LostLight(); });
  gate_.LoseLight("Key light");
  EXPECT_EQ(seen, "Key light");
  gate_.End().SetResult();
}

}  // namespace
}  // namespace lumora::looks
