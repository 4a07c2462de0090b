#include "engine/core/links/failed_write.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stdexcept>

#include "engine/base/runtime/runtime.h"
#include "engine/base/runtime/spawn.h"
#include "testing/virtual_clock.h"

namespace lumora::core {
namespace {

using namespace std::chrono_literals;
using testing::VirtualClock;

TEST(FailedWriteTest, CancellationIsNotPutBack) {
  Runtime rt(1);
  VirtualClock clock;
  int put_back = 0;
  int signalled = 0;
  EXPECT_FALSE(
      BlockOn(rt.GetExecutor(), FailedWrite::RequeueAsync(
                                    std::make_exception_ptr(OperationCanceled()),
                                    [&] { ++put_back; }, [&] { ++signalled; }, clock, {})));
  EXPECT_EQ(put_back, 0);
  EXPECT_EQ(signalled, 0);
}

TEST(FailedWriteTest, OtherFailuresArePutBackAndSignalledAfter250ms) {
  Runtime rt(2);
  VirtualClock clock;
  std::atomic<int> put_back = 0;
  std::atomic<int> signalled = 0;
  auto done = Spawn(rt.GetExecutor(),
                    FailedWrite::RequeueAsync(
                        std::make_exception_ptr(std::runtime_error("lost")), [&] { ++put_back; },
                        [&] { ++signalled; }, clock, {}),
                    boost::asio::use_future);
  ASSERT_TRUE(clock.WaitForTimers(1));
  EXPECT_EQ(put_back.load(), 1);
  clock.Advance(249ms);
  EXPECT_EQ(done.wait_for(20ms), std::future_status::timeout);
  EXPECT_EQ(signalled.load(), 0);
  clock.Advance(1ms);
  EXPECT_TRUE(done.get());
  EXPECT_EQ(signalled.load(), 1);
}

TEST(FailedWriteTest, CancelledPauseEndsCancelledWithoutSignal) {
  Runtime rt(2);
  VirtualClock clock;
  CancellationSource cancel;
  std::atomic<int> signalled = 0;
  auto done = Spawn(rt.GetExecutor(),
                    FailedWrite::RequeueAsync(
                        std::make_exception_ptr(std::runtime_error("lost")), [] {},
                        [&] { ++signalled; }, clock, cancel.Token()),
                    boost::asio::use_future);
  ASSERT_TRUE(clock.WaitForTimers(1));
  cancel.Cancel();
  EXPECT_THROW(done.get(), OperationCanceled);
  EXPECT_EQ(signalled.load(), 0);
}

}  // namespace
}  // namespace lumora::core
