/*
 * Checks the hidden-light lookup and drives the browse loop on a virtual clock, so that rounds
 * pass without real waiting. The loop's failures are observed through a trace listener, which is
 * added before the loop starts and removed before its lines are compared.
 */
#include "engine/lights/kit/saved_hubs.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/log/trace.h"
#include "testing/test_executor.h"
#include "testing/virtual_clock.h"

namespace lumora::lights::kit {
namespace {

using namespace std::chrono_literals;

class Lines final : public core::ITraceListener {
 public:
  void Write(std::string_view text) override { WriteLine(text); }
  void WriteLine(std::string_view text) override { lines.emplace_back(text); }
  std::vector<std::string> lines;
};

struct Hub {
  std::optional<std::vector<std::string>> Hidden;
};

TEST(SavedHubsTest, AHubHidesOnlyTheLightsItNames) {
  // The first hub has no hidden list at all, which the lookup must pass over to reach the second.
  const std::vector<Hub> hubs = {{std::nullopt}, {std::vector<std::string>{"a", "b"}}};
  EXPECT_TRUE(HidesLight(hubs, "b"));
  EXPECT_FALSE(HidesLight(hubs, "c"));
  EXPECT_FALSE(HidesLight(std::vector<Hub>{}, "a"));
}

TEST(SavedHubsTest, TheBrowseLoopTracesAFailedRoundGoesOnAndEndsWithItsStop) {
  testing::TestExecutor executor;
  testing::VirtualClock clock;
  auto lines = std::make_shared<Lines>();
  core::Trace::AddListener(lines);
  int retries = 0;
  int discoveries = 0;
  bool wanted = false;
  core::CancellationSource stop;
  // The loop takes the HubBrowse by value, so the capturing lambdas live as long as the coroutines
  // they start.
  auto loop = executor.Start(BrowseHubsAsync(
      {.tag = "[Hub]",
       .clock = &clock,
       .period = 30s,
       .retry = [&]() -> core::Task<void> {
         ++retries;
         if (retries == 2) throw 7;  // not even an exception: the loop still goes on
         co_return;
       },
       .wanted = [&] { return wanted; },
       .discover = [&](core::CancellationToken) -> core::Task<void> {
         ++discoveries;
         // The unreachable co_return makes this lambda a coroutine, so the failure arrives through
         // the awaited task.
         throw std::runtime_error("no route");
         co_return;
       }},
      stop.Token()));
  executor.RunUntilIdle();
  EXPECT_EQ(retries, 1);
  EXPECT_EQ(discoveries, 0) << "nothing saved could have moved";
  wanted = true;
  // At 30 s the second retry throws and discovery is skipped; at 60 s the third succeeds and
  // discovery runs, then fails.
  executor.AdvanceAndRun(clock, 30s);
  executor.AdvanceAndRun(clock, 30s);
  EXPECT_EQ(retries, 3);
  EXPECT_EQ(discoveries, 1) << "the round whose retry failed asks no discovery";
  // The loop is waiting out its period here, so the stop has to end that wait.
  stop.Cancel();
  executor.RunUntilIdle();
  EXPECT_TRUE(loop.Done());
  core::Trace::RemoveListener(lines);
  EXPECT_EQ(lines->lines, (std::vector<std::string>{"[Hub] browse failed: unknown failure",
                                                     "[Hub] browse failed: no route"}));
}

}  // namespace
}  // namespace lumora::lights::kit
