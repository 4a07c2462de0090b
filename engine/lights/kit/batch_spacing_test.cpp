/*
 * Checks the pause between batches with explicit time points, so no clock or sleeping is involved.
 */
#include "engine/lights/kit/batch_spacing.h"

#include <gtest/gtest.h>

namespace lumora::lights::kit {
namespace {

using std::chrono::milliseconds;

TEST(BatchSpacingTest, ABatchWaitsOutTheSpacingFromTheLastWriteStartUnlessExempt) {
  BatchSpacing spacing(milliseconds(100));
  const core::TimePoint t0{};
  EXPECT_EQ(spacing.PauseAt(t0), milliseconds(0)) << "nothing written yet";
  spacing.WriteStartedAt(t0);
  spacing.WriteStartedAt(t0 + milliseconds(30));  // the batch's last frame
  // Counted from the later start at 30 ms: 10 ms have gone by, so 90 of the 100 remain.
  EXPECT_EQ(spacing.PauseAt(t0 + milliseconds(40)), milliseconds(90));
  // Exactly 100 ms after that start the pause is already zero.
  EXPECT_EQ(spacing.PauseAt(t0 + milliseconds(130)), milliseconds(0));
  EXPECT_EQ(spacing.PauseAt(t0 + milliseconds(500)), milliseconds(0));
  spacing.ExemptNext(true);
  EXPECT_EQ(spacing.PauseAt(t0 + milliseconds(40)), milliseconds(0));
  // Asking for the pause does not use up the exemption; it holds until cleared.
  spacing.ExemptNext(false);
  EXPECT_EQ(spacing.PauseAt(t0 + milliseconds(40)), milliseconds(90));
}

}  // namespace
}  // namespace lumora::lights::kit
