#include "engine/net/discovery/app_fed_discovery.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "testing/test_executor.h"
#include "testing/virtual_clock.h"

namespace lumora::net {
namespace {

using namespace std::chrono_literals;

TEST(AppBrowsePassTest, KeepsTheFirstAddOfEachAddressAndItsTxtInOrder) {
  AppBrowsePass pass;
  pass.Add("first", "127.0.0.5", 80);
  pass.Add("again", "127.0.0.5", 81);
  pass.Add("named host", "lamp.local", 80);
  pass.Add("second", "::1", 0);
  pass.AddTxt("127.0.0.5", "a=1");
  pass.AddTxt("127.0.0.9", "b=2");
  pass.AddTxt("127.0.0.5", "c=3");
  const std::vector<AppSighting> seen = pass.End();
  ASSERT_EQ(seen.size(), 2u) << "an address is added once; a host that is no address is dropped";
  EXPECT_EQ(seen[0].Name, "first");
  EXPECT_EQ(seen[0].Port, 80);
  EXPECT_EQ(seen[0].Txt, (std::vector<std::string>{"a=1", "c=3"}));
  EXPECT_EQ(seen[1].Name, "second");
  EXPECT_TRUE(seen[1].Txt.empty());
  pass.Begin();
  EXPECT_TRUE(pass.End().empty());
  EXPECT_EQ(PortOr(0, 9123), 9123);
  EXPECT_EQ(PortOr(65536, 443), 443);
  EXPECT_EQ(PortOr(8123, 1), 8123);
}

TEST(AppFedResultsTest, ServesTheLastPassOnceEngagedAndAnEmptyPassOnlyWhereItCounts) {
  using Results = AppFedResults<int>;
  for (const auto empty : {Results::EmptyPass::kCounts, Results::EmptyPass::kIgnored}) {
    const bool counts = empty == Results::EmptyPass::kCounts;
    testing::TestExecutor executor;
    testing::VirtualClock clock;
    Results results(clock, empty);
    results.Publish({1, 2});
    EXPECT_EQ(executor.Run(results.DiscoverAsync(3s, {})), std::nullopt) << "not engaged";

    results.Engage();
    EXPECT_EQ(executor.Run(results.DiscoverAsync(3s, {})), (std::vector<int>{1, 2}));

    results.Publish({});
    auto waiting = executor.Start(results.DiscoverAsync(3s, {}));
    executor.RunUntilIdle();
    EXPECT_EQ(waiting.Done(), counts) << "an empty pass is served at once where it counts";
    if (!counts) {
      results.Publish({7});
      executor.RunUntilIdle();
      ASSERT_TRUE(waiting.Done()) << "the next pass that lists something wakes the waiter";
      EXPECT_EQ(waiting.Value(), (std::vector<int>{7}));
      results.Publish({});
      auto timed_out = executor.Start(results.DiscoverAsync(3s, {}));
      executor.AdvanceAndRun(clock, 3s);
      ASSERT_TRUE(timed_out.Done()) << "nothing within the window";
      EXPECT_EQ(timed_out.Value(), std::vector<int>{});
    }
  }
}

}  // namespace
}  // namespace lumora::net
