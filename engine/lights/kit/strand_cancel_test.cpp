/*
 * Checks when a fired token gets through to the guarded socket. The test executor holds posted
 * work until RunUntilIdle, so a test can reset the guard or drop the owner after the token fired
 * and before the cancel runs.
 */
#include "engine/lights/kit/strand_cancel.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "testing/test_executor.h"

namespace lumora::lights::kit {
namespace {

// Stands in for a socket: counts the cancels that reach it.
struct CountingSocket {
  // Has the shape CancelSocketOn calls, which accepts any type with such a member.
  void cancel(boost::system::error_code&) { ++cancels; }
  int cancels = 0;
};

TEST(StrandCancelTest, ACancellationReachesTheSocketOnlyOnTheStrandWhileArmedAndOwned) {
  enum class Before { kNothing, kReset, kOwnerGone };
  struct Case {
    const char* what;
    bool cancel_first;  // the token fired before the guard was made
    Before before_strand;
    int cancels;
  };
  const Case cases[] = {
      {"fired while armed", false, Before::kNothing, 1},
      {"fired before the guard", true, Before::kNothing, 1},
      {"reset before the strand ran", false, Before::kReset, 0},
      {"owner gone before the strand ran", false, Before::kOwnerGone, 0},
  };
  for (const Case& c : cases) {
    testing::TestExecutor exec;
    CountingSocket socket;
    auto owner = std::make_shared<int>(0);
    core::CancellationSource source;
    // Here registering on the fired token queues the cancel, and the Cancel further down adds no
    // second one: the count stays 1.
    if (c.cancel_first) source.Cancel();
    std::optional<StrandCancel> guard(
        CancelSocketOn(source.Token(), exec.Get(), std::weak_ptr<int>(owner), socket));
    source.Cancel();
    EXPECT_EQ(socket.cancels, 0) << c.what << ": never inline";
    if (c.before_strand == Before::kReset) guard->Reset();
    // This was the only strong reference, so the guard's weak pointer can no longer be locked.
    if (c.before_strand == Before::kOwnerGone) owner.reset();
    exec.RunUntilIdle();
    EXPECT_EQ(socket.cancels, c.cancels) << c.what;
  }
}

TEST(StrandCancelTest, AGuardResetAfterTheOperationLeavesTheNextOneAlone) {
  testing::TestExecutor exec;
  CountingSocket socket;
  auto owner = std::make_shared<int>(0);
  core::CancellationSource source;
  {
    StrandCancel first = CancelSocketOn(source.Token(), exec.Get(), owner, socket);
  }  // the operation ended: the guard is gone before the token fires
  // The guard's destructor has already dropped the registration, so nothing is posted.
  source.Cancel();
  exec.RunUntilIdle();
  EXPECT_EQ(socket.cancels, 0);
}

}  // namespace
}  // namespace lumora::lights::kit
