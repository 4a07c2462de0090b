/*
 * Checks which outcomes the wrappers answer and which they rethrow. Throwing and Answering play
 * the work, failing with a given exception or ending normally, and Await runs the wrapped task on
 * a test executor.
 */
#include "engine/base/runtime/cancel_outcome.h"

#include <gtest/gtest.h>

#include <boost/asio/use_future.hpp>
#include <stdexcept>

#include "engine/base/runtime/spawn.h"
#include "testing/test_executor.h"

namespace lumora::core {
namespace {

Task<void> Throwing(std::exception_ptr failure) {
  if (failure) std::rethrow_exception(failure);
  co_return;
}

Task<int> Answering(std::exception_ptr failure) {
  if (failure) std::rethrow_exception(failure);
  co_return 7;
}

// get() rethrows the task's exception, which the EXPECT_THROW checks rely on. It would block if
// the task were still waiting once the executor is idle.
template <class T>
T Await(Task<T> task) {
  testing::TestExecutor ex;
  auto done = Spawn(ex.Get(), std::move(task), boost::asio::use_future);
  ex.RunUntilIdle();
  return done.get();
}

const std::exception_ptr kCancel = std::make_exception_ptr(OperationCanceled());
const std::exception_ptr kFault = std::make_exception_ptr(std::runtime_error("broken"));

TEST(CancelOutcomeTest, FailureOfKeepsFailuresAndLetsCancellationGoOn) {
  EXPECT_EQ(Await(FailureOf(Throwing(nullptr))), nullptr);
  // Two exception_ptrs are equal only when they refer to the same exception object, so the failure
  // must come back unwrapped.
  EXPECT_EQ(Await(FailureOf(Throwing(kFault))), kFault);
  EXPECT_THROW(Await(FailureOf(Throwing(kCancel))), OperationCanceled);
}

TEST(CancelOutcomeTest, OnlyTheCallersCancellationGoesOn) {
  CancellationSource caller;
  struct Case {
    const char* name;
    std::exception_ptr failure;
    bool caller_cancelled;
    bool ended;
  };
  // The caller's token is not cancelled yet, so kCancel counts as the work's own limit and gives
  // false or no value.
  for (const Case& c :
       {Case{"ended", nullptr, false, true}, Case{"own limit", kCancel, false, false}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Await(EndedWithinLimit(Throwing(c.failure), caller.Token())), c.ended);
    EXPECT_EQ(Await(WithinLimit(Answering(c.failure), caller.Token())).has_value(), c.ended);
  }
  EXPECT_FALSE(Await(EndedUnlessCancelled(Throwing(kCancel))));
  EXPECT_THROW(Await(EndedUnlessCancelled(Throwing(kFault))), std::runtime_error);
  EXPECT_THROW(Await(EndedWithinLimit(Throwing(kFault), caller.Token())), std::runtime_error);
  // The same kCancel now goes through, because the wrappers judge by the caller's token, not by
  // the exception.
  caller.Cancel();
  EXPECT_THROW(Await(EndedWithinLimit(Throwing(kCancel), caller.Token())), OperationCanceled);
  EXPECT_THROW(Await(WithinLimit(Answering(kCancel), caller.Token())), OperationCanceled);
}

}  // namespace
}  // namespace lumora::core
