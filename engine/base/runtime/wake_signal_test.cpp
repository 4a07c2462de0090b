/*
 * Drives the untimed wait by hand on a private io_context, so the test decides when the coroutine
 * runs and needs no threads or sleeps.
 */
#include "engine/base/runtime/wake_signal.h"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>

#include "engine/base/runtime/spawn.h"

namespace lumora::core {
namespace {

// Runs a wait without a clock on a private context; answers whether it ended, and how.
struct Waiting {
  boost::asio::io_context io;
  bool ended = false;
  bool cancelled = false;

  void Start(WakeSignal& signal, CancellationToken token) {
    // The coroutine keeps a reference to the signal and a pointer to this object, so both must
    // outlive the wait.
    Spawn(
        io.get_executor(),
        [](WakeSignal& s, CancellationToken t, Waiting* w) -> Task<void> {
          try {
            co_await s.WaitAsync(t);
          } catch (const OperationCanceled&) {
            w->cancelled = true;
          }
          w->ended = true;
        }(signal, std::move(token), this),
        [](std::exception_ptr) {});
    Drain();
  }
  void Drain() {
    // A poll that runs out of work leaves the context stopped, and it would run nothing more
    // without a restart.
    io.restart();
    io.poll();
  }
};

TEST(WakeSignalTest, AWaitWithoutAClockTakesOneReleaseEachAndEndsOnCancellation) {
  WakeSignal signal;
  signal.Release();
  Waiting first;
  first.Start(signal, {});
  EXPECT_TRUE(first.ended) << "a release made before the wait counts";

  Waiting second;
  second.Start(signal, {});
  EXPECT_FALSE(second.ended) << "the one release was taken";
  signal.Release();
  second.Drain();
  EXPECT_TRUE(second.ended);
  EXPECT_FALSE(second.cancelled);

  CancellationSource stop;
  Waiting third;
  third.Start(signal, stop.Token());
  // Both releases have been taken by now, so cancellation is what ends the third wait.
  stop.Cancel();
  third.Drain();
  EXPECT_TRUE(third.cancelled);
}

}  // namespace
}  // namespace lumora::core
