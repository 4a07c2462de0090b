/*
 * Checks that a cancel ends the tokens handed out before it but not later ones, while the
 * lifetime's end reaches both.
 */
#include "engine/lights/kit/flow_stop.h"

#include <gtest/gtest.h>

namespace lumora::lights::kit {
namespace {

TEST(FlowStopTest, CancelStopsTheRunningStepsOnlyAndTheLifetimeStopsThemAll) {
  core::CancellationSource lifetime;
  FlowStop stop(lifetime.Token());
  const core::CancellationToken first = stop.Token();
  stop.Cancel();
  EXPECT_TRUE(first.IsCancellationRequested());
  const core::CancellationToken next = stop.Token();
  EXPECT_FALSE(next.IsCancellationRequested()) << "the next step runs under a fresh stop";

  lifetime.Cancel();
  EXPECT_TRUE(next.IsCancellationRequested());
  // The fresh source is linked to a lifetime already cancelled, so its token starts out cancelled.
  stop.Cancel();
  EXPECT_TRUE(stop.Token().IsCancellationRequested()) << "after the lifetime, every stop is spent";
}

}  // namespace
}  // namespace lumora::lights::kit
