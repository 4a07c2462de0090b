/*
 * Drives a CoalescingWriter through a small host that keeps one pending number and a send the test
 * ends by hand. A request overwrites the number; the send takes it, records it and waits on a
 * completion, so a test can add requests while a send is on the wire. The parameterised tests run
 * for both loop kinds, and separate ones cover a delayed start, stored requests, the ways a send
 * can end, and requeueing. The tests run the executor between steps, as the effects of a send show
 * only once its coroutine has run.
 */
#include "engine/lights/kit/coalescing_writer.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <vector>

#include "testing/test_executor.h"
#include "testing/virtual_clock.h"

namespace lumora::lights::kit {
namespace {

// A writer of one number over a wire the test holds: each send waits until the test lets it end,
// failing or not. With a requeue clock a refused number is put back unless a newer one waits.
class NumberWriter {
 public:
  NumberWriter(core::Executor executor, CoalescingWriter::Loop loop,
               CoalescingWriter::AfterDisposal after = CoalescingWriter::AfterDisposal::kDrop)
      : writer_(mu_, std::move(executor), {"number writer", loop, after},
                {[this] { return pending_.has_value(); },
                 [this](core::CancellationToken stop) { return Send(stop); }}) {
    writer_.Begin();
  }

  bool Request(int value, CoalescingWriter::Start start = CoalescingWriter::Start::kNow) {
    // The lambda does not lock mu_ itself, as that mutex was handed to the writer. A number not
    // yet taken by Send is simply overwritten.
    return writer_.Request([&] { pending_ = value; }, start);
  }
  bool Pending() const {
    std::lock_guard lock(mu_);
    return pending_.has_value();
  }

  CoalescingWriter& Writer() { return writer_; }
  std::vector<int> wire;
  std::vector<bool> delivered;
  core::Completion<bool> release;
  testing::VirtualClock* requeue_clock = nullptr;

 private:
  core::Task<bool> Send(core::CancellationToken stop) {
    std::optional<int> value;
    {
      std::lock_guard lock(mu_);
      // Taking and clearing under one lock leaves pending_ empty for the length of the send, so a
      // value found there afterwards is a newer request.
      value = std::exchange(pending_, std::nullopt);
    }
    if (!value) co_return true;
    wire.push_back(*value);
    // Each send gets its own completion, set before the wait begins, so the test's next SetResult
    // ends this send and not an earlier one.
    release = core::Completion<bool>();
    const auto outcome = co_await CoalescingWriter::Attempt(Wire(release, stop), stop);
    // A stopped send leaves before delivered is written, so delivered can be shorter than wire.
    if (outcome.stopped) co_return false;
    delivered.push_back(outcome.Delivered());
    if (outcome.failure && requeue_clock) {
      // The taken number is copied into the lambda because pending_ was cleared above. If 3 was
      // refused and 4 has been requested since, 4 stays and 3 is dropped.
      co_await writer_.RequeueAsync(
          outcome.failure,
          [this, taken = *value] {
            if (!pending_) pending_ = taken;
          },
          *requeue_clock, stop);
    }
    co_return true;
  }

  // A result of true plays a refusal by throwing, false a delivery. The completion is taken by
  // value, so this wait keeps its own one when the member is replaced.
  static core::Task<void> Wire(core::Completion<bool> release, core::CancellationToken stop) {
    if (co_await release.Wait(stop)) throw std::runtime_error("refused");
  }

  mutable std::mutex mu_;
  std::optional<int> pending_;
  // Declared last, so it is built after the mutex and number its callbacks use, and destroyed
  // before them.
  CoalescingWriter writer_;
};

using Loop = CoalescingWriter::Loop;

struct CoalescingWriterTest : ::testing::TestWithParam<Loop> {
  ~CoalescingWriterTest() override {
    // Disposal needs the executor to run, so it happens here, before the members go. The disposal
    // test has already disposed its writer by then, so DisposeAsync has to bear a second call.
    if (writer) executor.Run(writer->Writer().DisposeAsync());
  }
  testing::TestExecutor executor;
  std::optional<NumberWriter> writer{std::in_place, executor.Get(), GetParam()};
};

TEST_P(CoalescingWriterTest, NewestValueWinsWhileASendIsOnTheWireAndIdleFollowsTheLast) {
  writer->Request(1);
  executor.RunUntilIdle();
  ASSERT_EQ(writer->wire, (std::vector<int>{1}));
  auto idle = executor.Start(writer->Writer().WaitForIdleAsync());
  // With 1 on the wire, these 49 requests overwrite one another in pending_, and only 50 is left
  // when the send ends.
  for (int v = 2; v <= 50; ++v) writer->Request(v);
  executor.RunUntilIdle();
  EXPECT_FALSE(idle.Done()) << "a send is on the wire";
  writer->release.SetResult(false);
  executor.RunUntilIdle();
  EXPECT_EQ(writer->wire, (std::vector<int>{1, 50})) << "stale values never reach the wire";
  EXPECT_FALSE(idle.Done());
  // No requeue clock is set, so the refused 50 is not put back: nothing is pending and the writer
  // turns idle.
  writer->release.SetResult(true);
  executor.RunUntilIdle();
  EXPECT_TRUE(idle.Done()) << "idle after the last send, failed as it was";
  EXPECT_EQ(writer->delivered, (std::vector<bool>{true, false}));
  EXPECT_FALSE(writer->Pending());
}

TEST_P(CoalescingWriterTest, AnIdleWriterAnswersIdleAtOnceAndSendsAgainOnTheNextRequest) {
  auto idle = executor.Start(writer->Writer().WaitForIdleAsync());
  executor.RunUntilIdle();
  EXPECT_TRUE(idle.Done());
  // Each value is released before the next is requested, so nothing is merged and both reach the
  // wire.
  for (int v : {7, 8}) {
    writer->Request(v);
    executor.RunUntilIdle();
    writer->release.SetResult(false);
    executor.RunUntilIdle();
  }
  EXPECT_EQ(writer->wire, (std::vector<int>{7, 8}));
}

TEST_P(CoalescingWriterTest, DisposalStopsTheSendOnTheWireDropsLaterRequestsAndLetsIdleWaitersGo) {
  writer->Request(1);
  executor.RunUntilIdle();
  writer->Request(2);
  auto idle = executor.Start(writer->Writer().WaitForIdleAsync());
  // The release of 1 is never set, so this run can end only if disposal cancels the waiting send.
  // The pending 2 is not sent either.
  executor.Run(writer->Writer().DisposeAsync());
  EXPECT_TRUE(idle.Done());
  EXPECT_TRUE(writer->delivered.empty()) << "the stopped send is not an outcome";
  EXPECT_FALSE(writer->Request(3));
  executor.RunUntilIdle();
  EXPECT_EQ(writer->wire, (std::vector<int>{1}));
}

INSTANTIATE_TEST_SUITE_P(Loops, CoalescingWriterTest,
                         ::testing::Values(Loop::kResident, Loop::kOnDemand));

TEST(CoalescingWriterOnDemandTest, ALaterStartWaitsForStartSendingAndStoredRequestsStayUnsent) {
  testing::TestExecutor executor;
  NumberWriter writer(executor.Get(), Loop::kOnDemand, CoalescingWriter::AfterDisposal::kStore);
  // The request stores 4 without waking the loop; the wire stays empty until StartSending.
  writer.Request(4, CoalescingWriter::Start::kLater);
  executor.RunUntilIdle();
  EXPECT_TRUE(writer.wire.empty());
  writer.Writer().StartSending();
  executor.RunUntilIdle();
  EXPECT_EQ(writer.wire, (std::vector<int>{4}));
  writer.release.SetResult(false);
  executor.RunUntilIdle();
  executor.Run(writer.Writer().DisposeAsync());
  // Under kStore a request after disposal is still accepted and kept in pending_, where the
  // default kDrop answers false.
  EXPECT_TRUE(writer.Request(5));
  executor.RunUntilIdle();
  EXPECT_TRUE(writer.Pending()) << "stored";
  EXPECT_EQ(writer.wire, (std::vector<int>{4}));
}

// How one send ends, and what the writer makes of it.
struct AttemptCase {
  const char* name;
  enum { kAnswers, kFails, kStoppedByTheWriter, kCanceledElsewhere } ending;
  bool stopped;
  bool failed;
  std::optional<int> answer;
};

class AttemptTest : public ::testing::TestWithParam<AttemptCase> {
 protected:
  // The case is copied into the coroutine, but the source is held by reference and must outlive
  // the task.
  static core::Task<int> Send(AttemptCase c, core::CancellationSource& writer_stop) {
    switch (c.ending) {
      case AttemptCase::kAnswers:
        co_return 7;
      case AttemptCase::kFails:
        throw std::runtime_error("refused");
      case AttemptCase::kStoppedByTheWriter:
        // Both cancelled endings throw the same exception. Only this one cancels the writer's own
        // source first, so the token's state is all that tells a stop from a failure.
        writer_stop.Cancel();
        throw core::OperationCanceled();
      case AttemptCase::kCanceledElsewhere:
        throw core::OperationCanceled();
    }
    co_return 0;
  }
};

TEST_P(AttemptTest, SortsTheWritersStopFromEveryOtherFailureAndKeepsTheAnswer) {
  testing::TestExecutor executor;
  core::CancellationSource stop;
  const auto answer = executor.Run(CoalescingWriter::Attempt(Send(GetParam(), stop), stop.Token()));
  EXPECT_EQ(answer.stopped, GetParam().stopped);
  EXPECT_EQ(answer.failure != nullptr, GetParam().failed);
  EXPECT_EQ(answer.value, GetParam().answer);
  // An answer is present only in the case that delivers, so its presence doubles as the expected
  // Delivered().
  EXPECT_EQ(answer.Delivered(), GetParam().answer.has_value());
}

INSTANTIATE_TEST_SUITE_P(
    Endings, AttemptTest,
    ::testing::Values(AttemptCase{"answers", AttemptCase::kAnswers, false, false, 7},
                      AttemptCase{"fails", AttemptCase::kFails, false, true, std::nullopt},
                      AttemptCase{"stopped", AttemptCase::kStoppedByTheWriter, true, false,
                                  std::nullopt},
                      AttemptCase{"canceled_elsewhere", AttemptCase::kCanceledElsewhere, false,
                                  true, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CoalescingWriterRequeueTest, ARefusedSendIsPutBackAndSentAgainAfterThePause) {
  testing::TestExecutor executor;
  testing::VirtualClock clock;
  NumberWriter writer(executor.Get(), Loop::kResident);
  // Set before the first request, because Send looks at the clock when a send fails.
  writer.requeue_clock = &clock;
  writer.Request(3);
  executor.RunUntilIdle();
  writer.release.SetResult(true);
  // One millisecond short of the delay shows that the retry waits for the whole pause; the next
  // millisecond completes it.
  executor.AdvanceAndRun(clock, core::FailedWrite::kRequeueDelay - std::chrono::milliseconds(1));
  EXPECT_EQ(writer.wire, (std::vector<int>{3})) << "still in the pause";
  executor.AdvanceAndRun(clock, std::chrono::milliseconds(1));
  EXPECT_EQ(writer.wire, (std::vector<int>{3, 3}));
  writer.release.SetResult(false);
  executor.RunUntilIdle();
  EXPECT_EQ(writer.delivered, (std::vector<bool>{false, true}));
  executor.Run(writer.Writer().DisposeAsync());
}

}  // namespace
}  // namespace lumora::lights::kit
