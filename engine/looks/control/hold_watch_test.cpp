// The hold's watch on its own, on the test executor and the virtual clock, with scripted samples.
#include "engine/looks/control/hold_watch.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "testing/looks/virtual_time.h"
#include "testing/test_executor.h"
#include "testing/virtual_clock.h"

namespace lumora::looks {
namespace {

using namespace std::chrono_literals;
using Sample = HoldWatch::Sample;

// Counts towards the three drifts that end a watch.
constexpr Sample kDrifted{.Sampled = true, .Drifted = true};
// Sets the drift count back to zero.
constexpr Sample kWithin{.Sampled = true, .Drifted = false};
// No sample was taken, so the drift count stays as it was.
constexpr Sample kSkipped{};

// The samples in order, then faces within the deadbands; or a failure from the sample given.
struct Script {
  std::vector<Sample> Samples{};
  // Zero-based index of the call that throws; -1 matches no call.
  int FailAt = -1;
  // Also tells a test how many samples the watch asked for.
  int Calls = 0;
};

// Takes the script by pointer, so calls advance one shared counter and the test can read it
// afterwards.
core::Task<Sample> Next(Script* script) {
  const int k = script->Calls++;
  if (k == script->FailAt) throw std::runtime_error("Camera unplugged.");
  co_return k < static_cast<int>(script->Samples.size()) ? script->Samples[k] : kWithin;
}

class HoldWatchTest : public ::testing::Test {
 protected:
  // Starts a watch over the script; run it with RunFor.
  testing::Outcome<void> Start(Script& script, core::CancellationToken token = {}) {
    // One start time is kept, so RunFor measures from the latest Start.
    started_ = clock_->Now();
    return executor_.Start(
        watch_.WatchAsync([&script](core::CancellationToken) { return Next(&script); }, token));
  }
  // Runs until the watch ended or the time is up; how long after its start it ended.
  std::optional<core::Duration> RunFor(const testing::Outcome<void>& watch,
                                       core::Duration limit = 1min) {
    // The default limit of one minute is twice the longest watch, so an empty result means that
    // the watch hung.
    if (!testing::RunOnVirtualTime(
            executor_, *clock_, [&] { return watch.Done(); }, limit)) {
      return std::nullopt;
    }
    return clock_->Now() - started_;
  }

  std::shared_ptr<testing::VirtualClock> clock_ = std::make_shared<testing::VirtualClock>();
  testing::TestExecutor executor_;
  HoldWatch watch_{clock_};
  core::TimePoint started_{};
};

// A sample follows each 3 s pause, so the end time is the number of calls times 3 s. In the reset
// row two drifts at 3 and 6 s are wiped at 9 s, and those at 12, 15 and 18 s end the watch. In the
// skipped row the count stays 2 at 9 s and reaches 3 at 12 s.
TEST_F(HoldWatchTest, EndsAfterThreeDriftedSamplesInARowOrAfterThirtySeconds) {
  struct Case {
    std::string name;
    std::vector<Sample> samples;
    int calls;
    core::Duration ends;
  };
  const std::vector<Case> cases = {
      {"a face within the deadbands", {}, 9, 30s},
      {"three drifted samples", {kDrifted, kDrifted, kDrifted}, 3, 9s},
      {"one within resets the count",
       {kDrifted, kDrifted, kWithin, kDrifted, kDrifted, kDrifted},
       6,
       18s},
      {"a skipped sample leaves the count", {kDrifted, kDrifted, kSkipped, kDrifted}, 4, 12s},
      {"skipped samples only", std::vector<Sample>(20, kSkipped), 9, 30s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh script per row restarts the call count; the watch object is shared, so each row also
    // starts from what the last one left.
    Script script{.Samples = c.samples};
    auto watch = Start(script);
    const std::optional<core::Duration> ended = RunFor(watch);
    ASSERT_TRUE(ended);
    EXPECT_FALSE(watch.Failed());
    EXPECT_EQ(script.Calls, c.calls);
    EXPECT_GE(*ended, c.ends);
    // Leaves 10 ms for the end to be noticed on the virtual clock.
    EXPECT_LE(*ended, c.ends + 10ms);
  }
}

TEST_F(HoldWatchTest, ReturnNowEndsOnlyTheNextWatchAtOnce) {
  watch_.ReturnNow();
  Script first;
  auto now = Start(first);
  // Zero elapsed time and no sample: the flag is tested before the first pause.
  EXPECT_EQ(RunFor(now), core::Duration::zero());
  EXPECT_EQ(first.Calls, 0);

  Script second;
  auto full = Start(second);
  // An empty optional compares less than any value, so a watch that never ended fails here as
  // well.
  EXPECT_GE(RunFor(full), 30s);
  EXPECT_EQ(second.Calls, 9);
}

TEST_F(HoldWatchTest, TheReturnToTheLookWakesAPauseAndTheNextWatchIsFull) {
  Script first;
  auto watch = Start(first);
  // The condition never holds, so this runs for a full second and stops within the first 3 s
  // pause.
  testing::RunOnVirtualTime(
      executor_, *clock_, [] { return false; }, 1s);
  watch_.RequestReturnToLook();
  const std::optional<core::Duration> woken = RunFor(watch);
  ASSERT_TRUE(woken);
  // Well short of 3 s, so the pause was cut and not waited out.
  EXPECT_LT(*woken, 1100ms);
  // A requested wake is a normal end, unlike the hold's cancellation.
  EXPECT_FALSE(watch.Failed());
  EXPECT_EQ(first.Calls, 0);
  EXPECT_TRUE(watch_.ReturnToLookRequested());
  watch_.ClearReturnToLook();
  EXPECT_FALSE(watch_.ReturnToLookRequested());

  // The wake was spent on the first watch: the next one neither returns at once nor spins.
  Script second;
  auto next = Start(second);
  EXPECT_GE(RunFor(next), 30s);
  EXPECT_EQ(second.Calls, 9);
}

// The request sets the flag to return now as well as the one for the look; a full 30 s shows that
// Clear dropped the first too.
TEST_F(HoldWatchTest, ClearForgetsBothRequests) {
  watch_.RequestReturnToLook();  // no watch runs: nothing to wake
  watch_.Clear();
  EXPECT_FALSE(watch_.ReturnToLookRequested());
  Script script;
  auto watch = Start(script);
  EXPECT_GE(RunFor(watch), 30s);
}

TEST_F(HoldWatchTest, TheHoldsCancellationAndASamplersFailureEndTheWatch) {
  const core::CancellationSource hold;
  Script quiet;
  auto cancelled = Start(quiet, hold.Token());
  // Four seconds is past the sample at 3 s and inside the second pause, which would last until 6
  // s.
  testing::RunOnVirtualTime(
      executor_, *clock_, [] { return false; }, 4s);
  hold.Cancel();
  // The 1 s limit runs out at 5 s, before that pause ends by itself, so the cancellation must have
  // woken it.
  ASSERT_TRUE(RunFor(cancelled, 1s));
  ASSERT_TRUE(cancelled.Failed());
  EXPECT_THROW(std::rethrow_exception(cancelled.Error()), core::OperationCanceled);

  // The second call fails, which comes after two pauses, at 6 s.
  Script failing{.FailAt = 1};
  auto failed = Start(failing);
  const std::optional<core::Duration> ended = RunFor(failed);
  ASSERT_TRUE(ended);
  ASSERT_TRUE(failed.Failed());
  EXPECT_GE(*ended, 6s);
  try {
    // The sampler's own exception must come through the watch unchanged.
    std::rethrow_exception(failed.Error());
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Camera unplugged.");
  }
}

}  // namespace
}  // namespace lumora::looks
