#include "engine/lights/kit/swept_devices.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "testing/test_executor.h"
#include "testing/virtual_clock.h"

namespace lumora::lights::kit {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

struct Entry {
  std::string path;
};
using EntryPtr = std::shared_ptr<const Entry>;

std::shared_ptr<const Entry> At(std::string path) {
  return std::make_shared<const Entry>(Entry{std::move(path)});
}

// Runs the steps each test sets, and records the failures and disposals.
struct Steps {
  core::Task<void> SweepAsync(core::CancellationToken stop) { return sweep(stop); }
  void SweepFailed(std::exception_ptr failure) {
    try {
      std::rethrow_exception(failure);
    } catch (const std::exception& e) {
      failures.push_back(e.what());
    }
  }
  core::Task<bool> WaitForSweepAsync(core::CancellationToken stop) { return wait(stop); }
  core::Task<void> RefreshOneAsync(EntryPtr entry, core::CancellationToken stop) {
    return refresh(std::move(entry), stop);
  }
  core::Task<void> DisposeEntryAsync(EntryPtr entry) {
    disposed.push_back(entry->path);
    co_return;
  }

  std::function<core::Task<void>(core::CancellationToken)> sweep;
  std::function<core::Task<bool>(core::CancellationToken)> wait;
  std::function<core::Task<void>(EntryPtr, core::CancellationToken)> refresh;
  std::vector<std::string> failures;
  std::vector<std::string> disposed;
};
using Devices = SweptDevices<Steps, Entry>;

class SweptDevicesTest : public ::testing::Test {
 protected:
  SweptDevicesTest() {
    steps_.sweep = [](core::CancellationToken) -> core::Task<void> { co_return; };
    steps_.wait = [this](core::CancellationToken stop) { return core::TryDelay(clock_, 3s, stop); };
    steps_.refresh = [](EntryPtr, core::CancellationToken) -> core::Task<void> { co_return; };
  }
  ~SweptDevicesTest() override { executor_.Run(devices_.DisposeAsync()); }

  testing::TestExecutor executor_;
  testing::VirtualClock clock_;
  Steps steps_;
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

  const auto removed = devices_.TakeGone([](const std::string& id, const Entry& entry) {
    return id == "c" || entry.path == "/dev/a";
  });
  ASSERT_EQ(removed.size(), 2u);
  EXPECT_EQ(removed[0]->path, "/dev/a");
  EXPECT_EQ(removed[1]->path, "/dev/c");
  EXPECT_THAT(devices_.Ids(), ElementsAre("b"));
  EXPECT_THAT(steps_.disposed, IsEmpty()) << "taking out is not disposing";
}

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
  EXPECT_TRUE(devices_.TryStart());
  EXPECT_FALSE(devices_.TryStart());

  Steps steps;
  Devices late(steps, executor_.Get());
  executor_.Run(late.DisposeAsync());
  EXPECT_FALSE(late.TryStart());
}

TEST_F(SweptDevicesTest, TheSweepRunsAtOnceAndAgainAfterAFailureUntilTheWaitSaysStop) {
  int sweeps = 0;
  int waits = 0;
  steps_.sweep = [&](core::CancellationToken) -> core::Task<void> {
    if (++sweeps == 1) throw std::runtime_error("enumeration failed");
    co_return;
  };
  steps_.wait = [&](core::CancellationToken stop) -> core::Task<bool> {
    ++waits;
    co_return co_await core::TryDelay(clock_, 3s, stop) && waits < 3;
  };
  devices_.StartLoops(clock_, 1h, 1, "test");
  executor_.RunUntilIdle();
  EXPECT_EQ(sweeps, 1) << "the first sweep runs at once";
  EXPECT_THAT(steps_.failures, ElementsAre("enumeration failed"));

  executor_.AdvanceAndRun(clock_, 10s);
  EXPECT_EQ(sweeps, 3) << "a failed sweep does not end the loop";
  EXPECT_EQ(waits, 3) << "a wait answering false ends it";
  EXPECT_EQ(devices_.Scope().Running(), 1u) << "only the refresh loop is left";
  EXPECT_THAT(steps_.failures, ElementsAre("enumeration failed"));
}

TEST_F(SweptDevicesTest, AFailureWhileStoppingIsNotReported) {
  steps_.sweep = [this](core::CancellationToken stop) {
    return core::Delay(clock_, 1h, stop);  // throws once disposal cancels it
  };
  devices_.StartLoops(clock_, 1h, 1, "test");
  executor_.RunUntilIdle();
  executor_.Run(devices_.DisposeAsync());
  EXPECT_THAT(steps_.failures, IsEmpty());
}

TEST_F(SweptDevicesTest, TheRefreshReadsEveryEntryEachRoundWithAtMostItsSlotsAtOnce) {
  for (const char* id : {"a", "b", "c", "d", "e"}) devices_.TryAdd(id, At(std::string("/") + id));
  std::vector<std::string> refreshed;
  int running = 0;
  int most = 0;
  steps_.refresh = [&](EntryPtr entry, core::CancellationToken stop) -> core::Task<void> {
    most = std::max(most, ++running);
    co_await core::TryDelay(clock_, 1s, stop);
    --running;
    refreshed.push_back(entry->path);
  };
  devices_.StartLoops(clock_, 5s, 2, "test");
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
    disposed_when_refresh_ended = steps_.disposed;
  };
  devices_.StartLoops(clock_, 5s, 1, "test");
  executor_.AdvanceAndRun(clock_, 5s);
  auto disposal = executor_.Start(devices_.DisposeAsync());
  executor_.RunUntilIdle();
  EXPECT_FALSE(disposal.Done());
  EXPECT_THAT(steps_.disposed, IsEmpty());

  executor_.AdvanceAndRun(clock_, 1s);
  ASSERT_TRUE(disposal.Done());
  EXPECT_TRUE(refresh_ended);
  EXPECT_THAT(disposed_when_refresh_ended, IsEmpty());
  EXPECT_THAT(steps_.disposed, ElementsAre("/a", "/b"));
  EXPECT_THAT(devices_.Ids(), IsEmpty());

  executor_.Run(devices_.DisposeAsync());
  EXPECT_THAT(steps_.disposed, ElementsAre("/a", "/b")) << "a second disposal has nothing left";
}

}  // namespace
}  // namespace lumora::lights::kit
