// The two ends of an engaged app-fed discovery's wait for a pass that does not come: the window
// runs out and it answers nothing, or the caller cancels it. For the makers' feed tests.
#pragma once

#include <gtest/gtest.h>

#include <boost/asio/use_future.hpp>

#include "engine/base/runtime/cancellation.h"
#include "engine/base/runtime/spawn.h"
#include "testing/virtual_clock.h"

namespace lumora::testing {

template <class Discovery>
void ExpectWaitEndsEmptyOrCancelled(Discovery& discovery, const core::Executor& executor,
                                    VirtualClock& clock, core::Duration window) {
  auto waiting =
      core::Spawn(executor, discovery.DiscoverAsync(window, {}), boost::asio::use_future);
  ASSERT_TRUE(clock.WaitForTimers(1));
  clock.Advance(window);
  EXPECT_TRUE(waiting.get().empty());
  const core::CancellationSource source;
  auto cancelled = core::Spawn(executor, discovery.DiscoverAsync(window, source.Token()),
                               boost::asio::use_future);
  ASSERT_TRUE(clock.WaitForTimers(1));
  source.Cancel();
  EXPECT_THROW(cancelled.get(), core::OperationCanceled);
}

}  // namespace lumora::testing
