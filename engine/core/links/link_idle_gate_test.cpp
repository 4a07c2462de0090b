/*
 * Checks the release arithmetic and both waits of the gate on virtual time, so that exact
 * boundaries can be tested without sleeping. The arithmetic tests set up an activity, move the
 * clock and read the answer directly. The wait tests start a task on the test executor, let it run
 * until it suspends, and only then advance time or raise an event. That order matters, because a
 * wait has no timer or subscription until it has run.
 */
#include "engine/core/links/link_idle_gate.h"

#include <gtest/gtest.h>

#include <exception>

#include "engine/core/model/argument_error.h"
#include "testing/test_executor.h"
#include "testing/virtual_clock.h"

namespace lumora::core {
namespace {

using namespace std::chrono_literals;
using testing::VirtualClock;

// The first limit applies while the lights are off, the second while one is on.
constexpr IdleReleasePolicy kPolicy{60s, 300s};
constexpr Duration kNever = IdleReleasePolicy::kNever;

// One link carrying "a" and "b" over a shared activity on virtual time.
struct Link {
  // The gate's functions point into this object, so a Link must stay where it was built. The clock
  // is declared before the activity that refers to it, so it is built first and destroyed last.
  explicit Link(IdleReleasePolicy policy = kPolicy)
      : activity(std::make_shared<LightLinkActivity>(clock)),
        gate(
            activity, policy, [this] { return ids; }, [this] { return on; },
            [this] { return pending; }) {
    // A new activity starts with keep-connected on, which would suppress the idle release that
    // most cases measure.
    activity->SetKeepConnected(false);
  }
  VirtualClock clock;
  std::shared_ptr<LightLinkActivity> activity;
  std::vector<std::string> ids{"a", "b"};
  bool on = false;
  bool pending = false;
  LinkIdleGate gate;
  LightLinkActivity::ClaimHandle claim;
};

// Each case gets its own Link, so claims, commands and clock time do not leak from one row to the
// next.
TEST(LinkIdleGateTest, TimeUntilRelease) {
  struct Case {
    const char* name;
    IdleReleasePolicy policy;
    std::function<void(Link&)> setup;
    std::optional<Duration> expected;
  };
  // Only "a" is commanded; "b" stays never used, which also shows that the smaller idle time
  // counts.
  auto commanded_30s_ago = [](Link& l) {
    l.activity->RecordCommand("a");
    l.clock.Advance(30s);
  };
  const Case cases[] = {
      {"no lights", kPolicy, [](Link& l) { l.ids.clear(); }, 0s},
      {"never used, no launch", kPolicy, [](Link&) {}, 0s},
      {"off, commanded 30 s ago", kPolicy, commanded_30s_ago, 30s},
      {"on, commanded 30 s ago", kPolicy,
       [&](Link& l) {
         // The limit while on is 300 s, so 300 - 30 leaves 270 s.
         commanded_30s_ago(l);
         l.on = true;
       },
       270s},
      {"idle counts from the later of command and launch", kPolicy,
       [&](Link& l) {
         commanded_30s_ago(l);
         // The command is 40 s old at the end but the launch only 10 s, so 60 - 10 leaves 50 s.
         l.activity->NoteInteractiveLaunch();
         l.clock.Advance(10s);
       },
       50s},
      {"a command for a light of another link counts nothing", kPolicy,
       [](Link& l) {
         // Neither "a" nor "b" has any activity, so the link still counts as never used.
         l.activity->RecordCommand("elsewhere");
         l.clock.Advance(5s);
       },
       0s},
      {"claim held", kPolicy,
       [](Link& l) {
         l.activity->RecordCommand("a");
         l.claim = l.activity->ClaimAllLights();
       },
       std::nullopt},
      {"keep connected in the foreground", kPolicy,
       [&](Link& l) {
         commanded_30s_ago(l);
         l.activity->SetKeepConnected(true);
       },
       std::nullopt},
      {"keep connected, 2 s in the background", kPolicy,
       [&](Link& l) {
         commanded_30s_ago(l);
         // Keep-connected removes the idle answer, yet the background limit still applies: 5 - 2
         // leaves 3 s.
         l.activity->SetKeepConnected(true);
         l.activity->SetBackgrounded(true);
         l.clock.Advance(2s);
       },
       3s},
      {"claim held, 3 s in the background", kPolicy,
       [](Link& l) {
         l.claim = l.activity->ClaimAllLights();
         l.activity->SetBackgrounded(true);
         l.clock.Advance(3s);
       },
       2s},
      {"background does not postpone an earlier idle release", IdleReleasePolicy{4s, 4s},
       [](Link& l) {
         // The idle limit leaves 4 - 2 = 2 s, less than the full 5 s the background would allow.
         l.activity->RecordCommand("a");
         l.clock.Advance(2s);
         l.activity->SetBackgrounded(true);
       },
       2s},
      {"pending writes, in the background too", kPolicy,
       [](Link& l) {
         // Ten seconds is past the background limit, so only the early return for pending writes
         // explains the missing answer.
         l.pending = true;
         l.activity->SetBackgrounded(true);
         l.clock.Advance(10s);
       },
       std::nullopt},
      {"held forever, in the background too", IdleReleasePolicy{kNever, kNever},
       [](Link& l) {
         l.activity->SetBackgrounded(true);
         l.clock.Advance(10s);
       },
       std::nullopt},
      {"never while on, light on", IdleReleasePolicy{60s, kNever},
       [&](Link& l) {
         commanded_30s_ago(l);
         l.on = true;
       },
       std::nullopt},
      {"never while on, lights off", IdleReleasePolicy{60s, kNever}, commanded_30s_ago, 30s},
      {"never while off, lights off", IdleReleasePolicy{kNever, 60s}, commanded_30s_ago,
       std::nullopt},
      {"one never, 1 s in the background", IdleReleasePolicy{kNever, 60s},
       [&](Link& l) {
         // One limit of never does not make the policy hold forever, so the background limit still
         // gives 5 - 1 = 4 s.
         commanded_30s_ago(l);
         l.activity->SetBackgrounded(true);
         l.clock.Advance(1s);
       },
       4s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Link link(c.policy);
    c.setup(link);
    EXPECT_EQ(link.gate.TimeUntilRelease(), c.expected);
  }
}

// Two overlapping claims show that the link is held until the last one goes, and that idle time
// then starts anew.
TEST(LinkIdleGateTest, ClaimReleaseCountsIdleFromTheReleaseOnce) {
  Link link;
  link.activity->RecordCommand("a");
  auto claim = link.activity->ClaimAllLights();
  link.clock.Advance(100s);
  EXPECT_EQ(link.gate.TimeUntilRelease(), std::nullopt);
  auto second = link.activity->ClaimAllLights();
  claim.Dispose();
  EXPECT_EQ(link.gate.TimeUntilRelease(), std::nullopt);
  claim.Dispose();  // a second release of the same claim must not drop the other one
  EXPECT_EQ(link.gate.TimeUntilRelease(), std::nullopt);
  second.Dispose();
  // The command is now 110 s old, which alone would give -50 s; counting from the last release
  // gives 60 - 10 = 50 s.
  link.clock.Advance(10s);
  EXPECT_EQ(link.gate.TimeUntilRelease(), 50s);
}

// The launch noted at creation is the only activity "x" has. Without it the answer would be zero
// instead of 60 - 10 = 50 s.
TEST(LinkIdleGateTest, PrivateActivityCountsFromItsCreation) {
  VirtualClock clock;
  auto shared = std::make_shared<LightLinkActivity>(clock);
  EXPECT_EQ(LightLinkActivity::SharedOrPrivate(shared, clock), shared);
  auto own = LightLinkActivity::SharedOrPrivate(nullptr, clock);
  own->SetKeepConnected(false);
  clock.Advance(10s);
  LinkIdleGate gate(
      own, kPolicy, [] { return std::vector<std::string>{"x"}; }, [] { return false; });
  EXPECT_EQ(gate.TimeUntilRelease(), 50s);
}

TEST(LinkIdleGateTest, MissingArgumentsAreNamed) {
  VirtualClock clock;
  auto activity = std::make_shared<LightLinkActivity>(clock);
  auto ids = [] { return std::vector<std::string>{}; };
  auto no = [] { return false; };
  // Returns the parameter name carried by the error, or "none" when nothing was thrown, so a
  // missing check fails the comparison.
  auto name_of = [](auto make) {
    try {
      make();
    } catch (const ArgumentError& e) {
      return e.ParamName();
    }
    return std::string("none");
  };
  EXPECT_EQ(name_of([&] { LinkIdleGate(nullptr, kPolicy, ids, no); }), "activity");
  EXPECT_EQ(name_of([&] { LinkIdleGate(activity, kPolicy, {}, no); }), "lightIds");
  EXPECT_EQ(name_of([&] { LinkIdleGate(activity, kPolicy, ids, {}); }), "isOn");
  EXPECT_EQ(name_of([&] { activity->RecordCommand(""); }), "lightId");

  testing::TestExecutor ex;
  LinkIdleGate gate(activity, kPolicy, ids, no);
  // The wait is a coroutine, so its argument error surfaces through the task; it has to be run
  // inside the helper to be caught. A default token can never fire.
  EXPECT_EQ(name_of([&] { ex.Run(gate.WaitUntilReleaseDueAsync({}, {})); }), "linkEnded");
}

// Stops one second short of the 60 s limit and then on it, which pins the release to the exact
// moment.
TEST(LinkIdleGateTest, ReleaseDueAfterTheIdleTime) {
  testing::TestExecutor ex;
  Link link;
  CancellationSource ended;
  link.activity->RecordCommand("a");
  auto due = ex.Start(link.gate.WaitUntilReleaseDueAsync(ended.Token(), {}));
  // Lets the wait reach its suspension and set its timer; advancing the clock earlier would change
  // the idle time it computes.
  ex.RunUntilIdle();
  ASSERT_EQ(link.clock.PendingTimers(), 1u);
  ex.AdvanceAndRun(link.clock, 59s);
  EXPECT_FALSE(due.Done());
  ex.AdvanceAndRun(link.clock, 1s);
  ASSERT_TRUE(due.Done());
  EXPECT_TRUE(due.Value());
}

TEST(LinkIdleGateTest, CommandPostponesTheRelease) {
  testing::TestExecutor ex;
  Link link;
  CancellationSource ended;
  link.activity->RecordCommand("a");
  auto due = ex.Start(link.gate.WaitUntilReleaseDueAsync(ended.Token(), {}));
  ex.RunUntilIdle();
  ASSERT_EQ(link.clock.PendingTimers(), 1u);
  ex.AdvanceAndRun(link.clock, 40s);
  link.activity->RecordCommand("b");  // wakes the wait, which plans 60 s from now
  ex.RunUntilIdle();
  // The first timer was due 20 s from here, so this also shows that it was cancelled. The release
  // moves from 60 s to 100 s after the start.
  ASSERT_EQ(link.clock.NextDue(), link.clock.Now() + 60s);
  ex.AdvanceAndRun(link.clock, 59s);
  EXPECT_FALSE(due.Done());
  ex.AdvanceAndRun(link.clock, 1s);
  ASSERT_TRUE(due.Done());
  EXPECT_TRUE(due.Value());
}

TEST(LinkIdleGateTest, ReleaseWaitEndsFalseWhenTheLinkEndsOrIsCancelled) {
  for (bool end_link : {true, false}) {
    SCOPED_TRACE(end_link ? "link ended" : "cancelled");
    testing::TestExecutor ex;
    // With both limits never the wait sets no timer, so only the two tokens can end it.
    Link link(IdleReleasePolicy{kNever, kNever});
    CancellationSource ended;
    CancellationSource cancel;
    auto due = ex.Start(link.gate.WaitUntilReleaseDueAsync(ended.Token(), cancel.Token()));
    ex.RunUntilIdle();
    EXPECT_FALSE(due.Done());
    (end_link ? ended : cancel).Cancel();
    ex.RunUntilIdle();
    ASSERT_TRUE(due.Done());
    EXPECT_FALSE(due.Value());
    // Finishing the coroutine destroys its subscription, so the activity keeps no handler pointing
    // at the gate.
    EXPECT_EQ(link.activity->Woken().SubscriberCount(), 0u);
  }
}

TEST(LinkIdleGateTest, ReleaseWaitWokenByBackgrounding) {
  testing::TestExecutor ex;
  Link link;
  link.activity->SetKeepConnected(true);
  link.activity->RecordCommand("a");
  CancellationSource ended;
  auto due = ex.Start(link.gate.WaitUntilReleaseDueAsync(ended.Token(), {}));
  ex.RunUntilIdle();
  // No release is planned while keep-connected is on, so the wait falls back to looking again
  // after the off limit.
  ASSERT_EQ(link.clock.NextDue(), link.clock.Now() + 60s);  // the keep-connected recheck
  link.activity->SetBackgrounded(true);
  ex.RunUntilIdle();
  ASSERT_EQ(link.clock.NextDue(), link.clock.Now() + 5s);
  ex.AdvanceAndRun(link.clock, 4999ms);
  EXPECT_FALSE(due.Done());
  ex.AdvanceAndRun(link.clock, 1ms);
  ASSERT_TRUE(due.Done());
  EXPECT_TRUE(due.Value());
}

TEST(LinkIdleGateTest, DemandWait) {
  testing::TestExecutor ex;
  Link link;
  link.activity->RecordCommand("a");
  // The command leaves 60 s before release, so the wait answers false without suspending.
  EXPECT_FALSE(ex.Run(link.gate.WaitForDemandAsync({}))) << "not due for release: wanted at once";

  struct Case {
    const char* name;
    std::function<void(LightLinkActivity&)> wake;
  };
  const Case cases[] = {
      {"command for a carried light", [](LightLinkActivity& a) { a.RecordCommand("b"); }},
      {"all-lights wake", [](LightLinkActivity& a) { a.NoteInteractiveLaunch(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Link idle;  // never used: due at once
    auto wanted = ex.Start(idle.gate.WaitForDemandAsync({}));
    ex.RunUntilIdle();
    ASSERT_FALSE(wanted.Done());
    // The event reaches the handler, but the link does not carry this id, so the wait is not even
    // woken.
    idle.activity->RecordCommand("other-link");  // filtered out
    ex.RunUntilIdle();
    EXPECT_FALSE(wanted.Done());
    // Either event makes the idle time zero and the time left 60 s, so the next pass finds the
    // link wanted and answers true.
    c.wake(*idle.activity);
    ex.RunUntilIdle();
    ASSERT_TRUE(wanted.Done());
    EXPECT_TRUE(wanted.Value());
  }

  // Unlike the release wait, which answers false, a cancelled demand wait ends with an exception
  // stored in the task.
  Link idle;
  CancellationSource cancel;
  auto wanted = ex.Start(idle.gate.WaitForDemandAsync(cancel.Token()));
  ex.RunUntilIdle();
  EXPECT_FALSE(wanted.Done());
  cancel.Cancel();
  ex.RunUntilIdle();
  ASSERT_TRUE(wanted.Done());
  EXPECT_THROW(std::rethrow_exception(wanted.Error()), OperationCanceled);
}

}  // namespace
}  // namespace lumora::core
