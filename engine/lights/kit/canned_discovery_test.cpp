/*
 * Checks that the canned discovery answers after its own step delay and that a cancellation ends
 * that delay with an exception. The virtual clock moves only when the test advances it.
 */
#include "engine/lights/kit/canned_discovery.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/discovery_of.h"
#include "testing/test_executor.h"
#include "testing/virtual_clock.h"

namespace lumora::lights::kit {
namespace {

using namespace std::chrono_literals;

TEST(CannedDiscoveryTest, TheCannedDevicesComeAfterTheStepDelayWhateverTheWindow) {
  testing::TestExecutor executor;
  testing::VirtualClock clock;
  CannedDiscovery<testing::DiscoveryOf<std::string>, std::string> canned(clock, 2s,
                                                                         {"Mock lamp", "Old lamp"});
  auto found = executor.Start(canned.DiscoverAsync(10s, {}));
  // One millisecond short of the 2 s delay nothing is found yet; the next one completes it, long
  // before the 10 s window.
  executor.AdvanceAndRun(clock, 1999ms);
  EXPECT_FALSE(found.Done());
  executor.AdvanceAndRun(clock, 1ms);
  ASSERT_TRUE(found.Done());
  EXPECT_EQ(found.Value(), (std::vector<std::string>{"Mock lamp", "Old lamp"}));

  core::CancellationSource stop;
  auto cancelled = executor.Start(canned.DiscoverAsync(10s, stop.Token()));
  // Lets the discovery reach its delay first, so the cancellation interrupts a wait under way.
  executor.RunUntilIdle();
  stop.Cancel();
  executor.RunUntilIdle();
  ASSERT_TRUE(cancelled.Failed());
  EXPECT_THROW(std::rethrow_exception(cancelled.Error()), core::OperationCanceled);
}

}  // namespace
}  // namespace lumora::lights::kit
