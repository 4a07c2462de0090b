/*
 * Runs the entry map and its sweep and refresh loops on a virtual clock, with steps that each test
 * can replace. Time moves only when a test advances it, so the number of sweeps and refreshes at a
 * given second is exact. The fixture starts no loops itself; a test that needs them calls Start,
 * and the fixture's destructor disposes the devices while the executor, clock and steps they use
 * are still there.
 */
#include "engine/lights/kit/swept_devices.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/base/runtime/event.h"
#include "testing/test_executor.h"
#include "testing/virtual_clock.h"

namespace lumora::lights::kit {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The path tells apart two entries offered under the same id.
struct Entry {
  std::string path;
};
using EntryPtr = std::shared_ptr<const Entry>;

std::shared_ptr<const Entry> At(std::string path) {
  return std::make_shared<const Entry>(Entry{std::move(path)});
}

// Runs the steps each test sets, and records the failures and disposals.
struct Steps {
  // The function must be set before the loops start, since calling an empty std::function throws.
  core::Task<void> SweepAsync(core::CancellationToken stop) { return sweep(stop); }
  // An exception_ptr can only be read by rethrowing it. Steps in these tests therefore throw types
  // derived from std::exception, whose text is recorded.
  void SweepFailed(std::exception_ptr failure) {
    try {
      std::rethrow_exception(failure);
    } catch (const std::exception& e) {
      failures.push_back(e.what());
    }
  }
  core::Task<void> RefreshOneAsync(EntryPtr entry, core::CancellationToken stop) {
    return refresh(std::move(entry), stop);
  }
  core::Task<void> DisposeEntryAsync(EntryPtr entry) {
    disposed.push_back(entry->path);
    co_return;
  }

  std::function<core::Task<void>(core::CancellationToken)> sweep;
  std::function<core::Task<void>(EntryPtr, core::CancellationToken)> refresh;
  std::vector<std::string> failures;
  std::vector<std::string> disposed;
};
using Devices = SweptDevices<Steps, Entry>;

class SweptDevicesTest : public ::testing::Test {
 protected:
  // Steps that do nothing, so a test sets only the ones it looks at.
  SweptDevicesTest() {
    steps_.sweep = [](core::CancellationToken) -> core::Task<void> { co_return; };
    steps_.refresh = [](EntryPtr, core::CancellationToken) -> core::Task<void> { co_return; };
  }
  // Ends loops still waiting on the clock through their stop token, without advancing time. Tests
  // that disposed already are fine, as a second disposal finds no entries.
  ~SweptDevicesTest() override { executor_.Run(devices_.DisposeAsync()); }

  testing::TestExecutor executor_;
  testing::VirtualClock clock_;
  Steps steps_;
  // Declared last and so destroyed first, because it refers to the steps and runs on the executor
  // above.
  Devices devices_{steps_, executor_.Get()};
};

TEST_F(SweptDevicesTest, KeepsOneEntryPerIdAndTakesOutOnlyTheGoneOnes) {
  EXPECT_TRUE(devices_.TryAdd("b", At("/dev/b")));
  EXPECT_TRUE(devices_.TryAdd("a", At("/dev/a")));
  EXPECT_TRUE(devices_.TryAdd("c", At("/dev/c")));
  EXPECT_FALSE(devices_.TryAdd("a", At("/dev/other"))) << "the first one stays";
  EXPECT_EQ(devices_.Find("a")->path, "/dev/a");
  EXPECT_EQ(devices_.Find("z"), nullptr);
  EXPECT_THAT(devices_.Ids(), ElementsAre("a", "b", "c"));

  // One entry is picked by its id and one by its content, which shows that the predicate gets
  // both. The result comes in id order, a before c, although a was added after b.
  const auto removed = devices_.TakeGone([](const std::string& id, const Entry& entry) {
    return id == "c" || entry.path == "/dev/a";
  });
  ASSERT_EQ(removed.size(), 2u);
  EXPECT_EQ(removed[0]->path, "/dev/a");
  EXPECT_EQ(removed[1]->path, "/dev/c");
  EXPECT_THAT(devices_.Ids(), ElementsAre("b"));
  EXPECT_THAT(steps_.disposed, IsEmpty()) << "taking out is not disposing";
}

// Entries are compared by pointer, not by path. Once `second` is in place, `first` no longer
// matches, so a caller holding an outdated entry cannot overwrite the newer one.
TEST_F(SweptDevicesTest, ReplacesAnEntryOnlyWhileItIsTheOneKept) {
  const auto first = At("/dev/a");
  ASSERT_TRUE(devices_.TryAdd("a", first));
  const auto second = At("/dev/a2");
  EXPECT_TRUE(devices_.Replace("a", first, second));
  EXPECT_FALSE(devices_.Replace("a", first, At("/dev/stale"))) << "replaced already";
  EXPECT_FALSE(devices_.Replace("b", first, At("/dev/b"))) << "never kept";
  EXPECT_EQ(devices_.Find("a"), second);
}

TEST_F(SweptDevicesTest, StartsOnceAndNeverAfterDisposal) {
  int sweeps = 0;
  steps_.sweep = [&](core::CancellationToken) -> core::Task<void> {
    ++sweeps;
    co_return;
  };
  devices_.Start(clock_, 3s, 1h, 1, "test");
  devices_.Start(clock_, 3s, 1h, 1, "test");
  executor_.RunUntilIdle();
  EXPECT_EQ(sweeps, 1);
  EXPECT_EQ(devices_.Scope().Running(), 2u) << "one sweep loop and one refresh loop";

  // The copied steps hold the same lambda and count into the same `sweeps`, so a sweep started by
  // `late` would show up there.
  Steps steps = steps_;
  Devices late(steps, executor_.Get());
  executor_.Run(late.DisposeAsync());
  late.Start(clock_, 3s, 1h, 1, "test");
  executor_.RunUntilIdle();
  EXPECT_EQ(sweeps, 1);
  EXPECT_EQ(late.Scope().Running(), 0u);
}

// Only the first sweep throws. With an interval of 3 s the sweeps fall at 0, 3, 6 and 9 s, and the
// clock stands at 2, 3 and 9 s when they are counted: 1, 2 and 4.
TEST_F(SweptDevicesTest, TheSweepRunsAtOnceAndAgainEachIntervalAfterAFailure) {
  int sweeps = 0;
  steps_.sweep = [&](core::CancellationToken) -> core::Task<void> {
    if (++sweeps == 1) throw std::runtime_error("enumeration failed");
    co_return;
  };
  devices_.Start(clock_, 3s, 1h, 1, "test");
  executor_.RunUntilIdle();
  EXPECT_EQ(sweeps, 1) << "the first sweep runs at once";
  EXPECT_THAT(steps_.failures, ElementsAre("enumeration failed"));

  executor_.AdvanceAndRun(clock_, 2s);
  EXPECT_EQ(sweeps, 1);
  executor_.AdvanceAndRun(clock_, 1s);
  EXPECT_EQ(sweeps, 2) << "a failed sweep does not end the loop";
  executor_.AdvanceAndRun(clock_, 6s);
  EXPECT_EQ(sweeps, 4);
  EXPECT_THAT(steps_.failures, ElementsAre("enumeration failed"));
}

// Sweeps run at 0, 1 (woken), 4 and 7 s. The one at 7 s lasts until 8 s and is woken meanwhile, so
// the fifth follows at 8 s and the next would be due at 11 s, after the test ends at 10 s.
TEST_F(SweptDevicesTest, AWakeEndsTheWaitOrTheNextWaitWhenASweepRuns) {
  int sweeps = 0;
  bool hold = false;  // the sweep takes a second
  steps_.sweep = [&](core::CancellationToken stop) -> core::Task<void> {
    ++sweeps;
    if (hold) co_await core::TryDelay(clock_, 1s, stop);
  };
  core::Event<> changed;
  devices_.Start(clock_, 3s, 1h, 1, "test", &changed);
  executor_.AdvanceAndRun(clock_, 1s);
  ASSERT_EQ(sweeps, 1);

  // The loop does not resume until the executor runs, so the second raise finds the same wait
  // still open and cancels it again. It leaves no pending wake behind, which would have caused a
  // third sweep.
  changed.Raise();
  changed.Raise();
  executor_.RunUntilIdle();
  EXPECT_EQ(sweeps, 2) << "two wakes in one wait end it once";
  executor_.AdvanceAndRun(clock_, 2s);
  EXPECT_EQ(sweeps, 2) << "the next wait is a whole interval again";
  executor_.AdvanceAndRun(clock_, 1s);
  EXPECT_EQ(sweeps, 3);

  hold = true;
  executor_.AdvanceAndRun(clock_, 3s);
  ASSERT_EQ(sweeps, 4);
  changed.Raise();  // during the sweep
  // Affects later sweeps only; the one now running is already inside its delay.
  hold = false;
  executor_.AdvanceAndRun(clock_, 1s);
  EXPECT_EQ(sweeps, 5) << "the wait after that sweep ends at once";
  executor_.AdvanceAndRun(clock_, 2s);
  EXPECT_EQ(sweeps, 5);
}

// Works without the fixture because the devices must be destroyed while the event lives on.
TEST(SweptDevicesWakeTest, AChangeRaisedAfterDisposalReachesNothing) {
  testing::TestExecutor executor;
  testing::VirtualClock clock;
  core::Event<> changed;
  Steps steps;
  int sweeps = 0;
  steps.sweep = [&](core::CancellationToken) -> core::Task<void> {
    ++sweeps;
    co_return;
  };
  {
    Devices devices(steps, executor.Get());
    devices.Start(clock, 3s, 1h, 1, "test", &changed);
    executor.RunUntilIdle();
    executor.Run(devices.DisposeAsync());
    // Disposal drops the subscription before it waits for the loops.
    EXPECT_EQ(changed.SubscriberCount(), 0u);
  }
  changed.Raise();
  executor.RunUntilIdle();
  EXPECT_EQ(sweeps, 1);
}

// The cancelled delay throws out of the sweep, but the loop looks at the stop token before it
// reports a failure, and so ends silently.
TEST_F(SweptDevicesTest, AFailureWhileStoppingIsNotReported) {
  steps_.sweep = [this](core::CancellationToken stop) {
    return core::Delay(clock_, 1h, stop);  // throws once disposal cancels it
  };
  devices_.Start(clock_, 3s, 1h, 1, "test");
  executor_.RunUntilIdle();
  executor_.Run(devices_.DisposeAsync());
  EXPECT_THAT(steps_.failures, IsEmpty());
}

// Five entries share two slots at 1 s each. The round begins at 5 s and handles a and b, then c
// and d, then e, ending at 8 s. The next interval counts from that end, so the second round begins
// at 13 s and its only entry, c, is done at 14 s, just when the test looks.
TEST_F(SweptDevicesTest, TheRefreshReadsEveryEntryEachRoundWithAtMostItsSlotsAtOnce) {
  for (const char* id : {"a", "b", "c", "d", "e"}) devices_.TryAdd(id, At(std::string("/") + id));
  std::vector<std::string> refreshed;
  int running = 0;
  int most = 0;
  steps_.refresh = [&](EntryPtr entry, core::CancellationToken stop) -> core::Task<void> {
    // Counts itself in before comparing, so `most` holds the highest number of refreshes that
    // overlapped.
    most = std::max(most, ++running);
    co_await core::TryDelay(clock_, 1s, stop);
    --running;
    refreshed.push_back(entry->path);
  };
  devices_.Start(clock_, 1h, 5s, 2, "test");
  executor_.AdvanceAndRun(clock_, 4s);
  EXPECT_THAT(refreshed, IsEmpty()) << "the first round waits an interval";

  executor_.AdvanceAndRun(clock_, 5s);
  EXPECT_THAT(refreshed, ElementsAre("/a", "/b", "/c", "/d", "/e"));
  EXPECT_EQ(most, 2);

  devices_.TakeGone([](const std::string& id, const Entry&) { return id != "c"; });
  executor_.AdvanceAndRun(clock_, 5s);
  EXPECT_THAT(refreshed, ElementsAre("/a", "/b", "/c", "/d", "/e", "/c"))
      << "a round reads what is kept when it begins";
}

TEST_F(SweptDevicesTest, DisposalWaitsForTheLoopsAndThenDisposesEveryEntryOnce) {
  devices_.TryAdd("a", At("/a"));
  devices_.TryAdd("b", At("/b"));
  bool refresh_ended = false;
  std::vector<std::string> disposed_when_refresh_ended;
  steps_.refresh = [&](EntryPtr, core::CancellationToken) -> core::Task<void> {
    // Ignores the stop: disposal must still wait for it.
    co_await core::TryDelay(clock_, 1s);
    refresh_ended = true;
    // A snapshot taken as the refresh ends; had disposal released entries while the loop still
    // ran, it would not be empty.
    disposed_when_refresh_ended = steps_.disposed;
  };
  devices_.Start(clock_, 1h, 5s, 1, "test");
  executor_.AdvanceAndRun(clock_, 5s);
  // Started without waiting for its end, since it cannot finish until the clock moves and lets the
  // refresh return.
  auto disposal = executor_.Start(devices_.DisposeAsync());
  executor_.RunUntilIdle();
  EXPECT_FALSE(disposal.Done());
  EXPECT_THAT(steps_.disposed, IsEmpty());

  // The refresh of a ends here. Its slot then sees the stop and leaves b unread, the loops end,
  // and only now are both entries disposed, in id order.
  executor_.AdvanceAndRun(clock_, 1s);
  ASSERT_TRUE(disposal.Done());
  EXPECT_TRUE(refresh_ended);
  EXPECT_THAT(disposed_when_refresh_ended, IsEmpty());
  EXPECT_THAT(steps_.disposed, ElementsAre("/a", "/b"));
  EXPECT_THAT(devices_.Ids(), IsEmpty());

  // The first disposal swapped the map out, so this one walks an empty map.
  executor_.Run(devices_.DisposeAsync());
  EXPECT_THAT(steps_.disposed, ElementsAre("/a", "/b")) << "a second disposal has nothing left";
}

}  // namespace
}  // namespace lumora::lights::kit
