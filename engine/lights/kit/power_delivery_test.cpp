/*
 * Follows one delivery through its states: nothing delivered, pending with three callers, settled,
 * then ended without confirmation.
 */
#include "engine/lights/kit/power_delivery.h"

#include <gtest/gtest.h>

#include "testing/test_executor.h"

namespace lumora::lights::kit {
namespace {

TEST(PowerDeliveryTest, CallersWaitingTogetherShareTheOutcome) {
  testing::TestExecutor executor;
  PowerDelivery delivery;
  EXPECT_FALSE(executor.Run(delivery.ConfirmAsync(true, {})));  // nothing was ever delivered
  delivery.MarkPending();
  auto on = executor.Start(delivery.ConfirmAsync(true, {}));
  auto also_on = executor.Start(delivery.ConfirmAsync(true, {}));
  // Waits for the same outcome but expects the other state, so the one result of true answers this
  // caller with false.
  auto off = executor.Start(delivery.ConfirmAsync(false, {}));
  executor.RunUntilIdle();
  EXPECT_FALSE(on.Done());
  delivery.Complete(true);
  executor.RunUntilIdle();
  ASSERT_TRUE(on.Done() && also_on.Done() && off.Done());
  EXPECT_TRUE(on.Value());
  EXPECT_TRUE(also_on.Value());
  EXPECT_FALSE(off.Value());
  // Settled: later callers get the last outcome at once.
  EXPECT_TRUE(executor.Run(delivery.ConfirmAsync(true, {})));
  delivery.MarkPending();
  // The none replaces the true kept from before, so the earlier delivery no longer confirms
  // anything.
  delivery.Complete(std::nullopt);
  EXPECT_FALSE(executor.Run(delivery.ConfirmAsync(true, {})));
}

}  // namespace
}  // namespace lumora::lights::kit
