/*
 * Checks the writer and its rate limiter by the body and the time of each PUT. The fixture's
 * writer sends to a client that records a PUT and then waits for its answer, which comes either
 * from the test by hand or at once from auto_answer. Time moves only through the virtual clock, so
 * the pauses between PUTs can be compared exactly. Refused and failed sends are collected in
 * failures_ through the WriteFailed subscription.
 */
#include "engine/lights/hue/hue_light_writer.h"

#include <gtest/gtest.h>

#include <deque>

#include "testing/test_executor.h"
#include "testing/virtual_clock.h"

namespace lumora::hue {
namespace {

using namespace std::chrono_literals;

// Answers each PUT when the test releases it, with the result the test queued.
class HeldClient final : public IHueBridgeClient {
 public:
  struct Put {
    std::string body;
    core::TimePoint at;
    core::Completion<HueWriteResult> answer;
  };
  explicit HeldClient(core::IClock& clock) : clock_(clock) {}

  core::Task<std::vector<HueLightResource>> GetLightsAsync(core::CancellationToken) override {
    co_return std::vector<HueLightResource>{};
  }
  core::Task<std::vector<HueDeviceResource>> GetDevicesAsync(core::CancellationToken) override {
    co_return std::vector<HueDeviceResource>{};
  }
  core::Task<std::vector<HueZigbeeConnectivity>> GetZigbeeConnectivityAsync(
      core::CancellationToken) override {
    co_return std::vector<HueZigbeeConnectivity>{};
  }
  core::Task<HueWriteResult> PutLightAsync(std::string, HueLightUpdate update,
                                           core::CancellationToken token) override {
    // The copy kept in puts and this local one share one result, so a test that completes
    // puts[i].answer wakes the call waiting here.
    core::Completion<HueWriteResult> answer;
    puts.push_back({HueJsonContext::Serialize(update), clock_.Now(), answer});
    // Read at each PUT, so a test can change the result between two sends, or even between two
    // tries of one send.
    if (auto_answer) answer.TrySetResult(*auto_answer);
    co_return co_await answer.Wait(token);
  }
  core::Task<void> StreamEventsAsync(EventCallback, core::CancellationToken) override { co_return; }
  void Dispose() override {}

  std::optional<HueWriteResult> auto_answer;
  std::vector<Put> puts;

 private:
  core::IClock& clock_;
};

class HueLightWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    writer_ = HueLightWriter::Create(client_, "l1", limiter_, clock_, executor_.Get());
    subscription_ =
        writer_->WriteFailed().Subscribe([this](HueWriteResult r) { failures_.push_back(r); });
  }
  void TearDown() override { executor_.Run(writer_->DisposeAsync()); }
  // Enough for a first PUT, which gets its slot at once, but far short of the 100 ms a second one
  // has to wait.
  void Drain() { executor_.AdvanceAndRun(clock_, 1ms); }

  testing::VirtualClock clock_;
  testing::TestExecutor executor_;
  std::shared_ptr<HeldClient> client_ = std::make_shared<HeldClient>(clock_);
  std::shared_ptr<HueRateLimiter> limiter_ = std::make_shared<HueRateLimiter>(clock_);
  std::shared_ptr<HueLightWriter> writer_;
  std::vector<HueWriteResult> failures_;
  core::Subscription subscription_;
};

TEST_F(HueLightWriterTest, TenRequestsDuringASlowPutGiveOneMore) {
  writer_->RequestBrightness(1);
  Drain();
  ASSERT_EQ(client_->puts.size(), 1u);
  // Ten requests, the last being 11 * 3 + 0.125 = 33.125. Rounded half to even at two decimals
  // this is 33.12, not 33.13, which the second body shows.
  for (int i = 2; i <= 11; ++i) writer_->RequestBrightness(i * 3.0 + 0.125);
  // Two seconds would be room for twenty slots, yet no second PUT leaves: the loop sends nothing
  // more until the first is answered.
  executor_.AdvanceAndRun(clock_, 2s);
  ASSERT_EQ(client_->puts.size(), 1u);
  // Still outstanding for two reasons: the 1 is in flight and the 33.125 is pending.
  EXPECT_TRUE(writer_->HasOutstanding(core::LightStateField::Brightness));
  client_->puts[0].answer.TrySetResult(HueWriteResult::Sent);
  executor_.AdvanceAndRun(clock_, 1s);
  ASSERT_EQ(client_->puts.size(), 2u);
  EXPECT_EQ(client_->puts[1].body,
            R"({"dimming":{"brightness":33.12},"dynamics":{"duration":100}})");
  client_->puts[1].answer.TrySetResult(HueWriteResult::Sent);
  executor_.AdvanceAndRun(clock_, 1s);
  // The nine values in between were replaced while pending, so nothing is left to send.
  EXPECT_EQ(client_->puts.size(), 2u);
  EXPECT_FALSE(writer_->HasOutstanding(core::LightStateField::Brightness));
}

TEST_F(HueLightWriterTest, MirekAndXyReplaceEachOther) {
  client_->auto_answer = HueWriteResult::Sent;
  // Both requests are made before the loop takes its values, so the later one replaces the
  // earlier. The second pair repeats this in the other order while the loop waits for its next
  // slot.
  writer_->RequestMirek(300);
  writer_->RequestXy(0.3, 0.3);
  Drain();
  writer_->RequestXy(0.4, 0.4);
  writer_->RequestMirek(200);
  executor_.AdvanceAndRun(clock_, 1s);
  ASSERT_EQ(client_->puts.size(), 2u);
  EXPECT_EQ(client_->puts[0].body,
            R"({"color":{"xy":{"x":0.3,"y":0.3}},"dynamics":{"duration":100}})");
  EXPECT_EQ(client_->puts[1].body,
            R"({"color_temperature":{"mirek":200},"dynamics":{"duration":100}})");
}

TEST_F(HueLightWriterTest, BusyRetriesThenRequeuesBehindNewerValues) {
  client_->auto_answer = HueWriteResult::Busy;
  writer_->Request(true, 10, std::nullopt, std::nullopt);
  Drain();
  // Comes while the first send is between its tries, so it stays pending and does not alter the
  // body being retried.
  writer_->RequestBrightness(55);
  // The nine pauses add up to 250 ms * 45 = 11.25 s, so 15 s cover all ten tries and the start of
  // the next pass.
  executor_.AdvanceAndRun(clock_, 15s);
  ASSERT_GE(client_->puts.size(), 11u);
  // Pauses of 0.25 s times the attempt between the ten tries of one send.
  for (int i = 1; i < 10; ++i) {
    // Even the shortest pause, 250 ms, is longer than the limiter's 100 ms, so each retry finds
    // its slot free and the gap is the pause alone.
    EXPECT_EQ(client_->puts[i].at - client_->puts[i - 1].at, 250ms * i) << i;
  }
  EXPECT_EQ(client_->puts[9].body,
            R"({"on":{"on":true},"dimming":{"brightness":10},"dynamics":{"duration":100}})");
  // The power went back as it was because nobody had asked for another, while the old brightness
  // 10 gave way to the newer 55.
  EXPECT_EQ(client_->puts[10].body,
            R"({"on":{"on":true},"dimming":{"brightness":55},"dynamics":{"duration":100}})");
  EXPECT_TRUE(failures_.empty());
  // The values still being retried get through now, so the writer has nothing left to send when it
  // is disposed.
  client_->auto_answer = HueWriteResult::Sent;
  executor_.AdvanceAndRun(clock_, 15s);
}

TEST_F(HueLightWriterTest, FailuresAreReportedAndPowerConfirmed) {
  client_->auto_answer = HueWriteResult::Sent;
  writer_->RequestOnOff(true);
  Drain();
  EXPECT_TRUE(executor_.Run(writer_->ConfirmPowerWriteAsync(true)));
  // The last delivered power was on, so the same idle writer cannot confirm off.
  EXPECT_FALSE(executor_.Run(writer_->ConfirmPowerWriteAsync(false)));
  client_->auto_answer = HueWriteResult::Failed;
  writer_->RequestOnOff(false);
  executor_.AdvanceAndRun(clock_, 1s);
  // The off was refused, so it is not confirmed although the writer is idle and off was the last
  // value asked for.
  EXPECT_FALSE(executor_.Run(writer_->ConfirmPowerWriteAsync(false)));
  client_->auto_answer = HueWriteResult::Unauthorised;
  // Shows that a failed send is reported whatever fields it carried, not just for power.
  writer_->RequestBrightness(3);
  executor_.AdvanceAndRun(clock_, 1s);
  EXPECT_EQ(failures_,
            (std::vector<HueWriteResult>{HueWriteResult::Failed, HueWriteResult::Unauthorised}));
}

TEST_F(HueLightWriterTest, DisposedWritersDropRequests) {
  // TearDown disposes the same writer again, so a second DisposeAsync has to be harmless.
  executor_.Run(writer_->DisposeAsync());
  writer_->RequestBrightness(5);
  executor_.AdvanceAndRun(clock_, 1s);
  EXPECT_TRUE(client_->puts.empty());
  // A dropped request must not count as outstanding, or this wait would never end.
  executor_.Run(writer_->WaitForIdleAsync());
}

TEST_F(HueLightWriterTest, APutCarriesTheValueNewestWhenItsSlotCame) {
  client_->auto_answer = HueWriteResult::Sent;
  auto other = HueLightWriter::Create(client_, "l2", limiter_, clock_, executor_.Get());
  other->RequestBrightness(1);  // takes the bridge's slot now
  executor_.RunUntilIdle();
  // The other writer has just used the slot, so this one is given the slot 100 ms later and waits
  // with the 2 still pending.
  writer_->RequestBrightness(2);
  executor_.RunUntilIdle();
  ASSERT_EQ(client_->puts.size(), 1u);
  executor_.AdvanceAndRun(clock_, 50ms);
  writer_->RequestBrightness(3);  // while waiting for its slot
  executor_.AdvanceAndRun(clock_, 1s);
  ASSERT_EQ(client_->puts.size(), 2u);
  EXPECT_EQ(client_->puts[1].body, R"({"dimming":{"brightness":3},"dynamics":{"duration":100}})");
  // The newer value rides in the slot already reserved; it neither takes another nor delays the
  // PUT.
  EXPECT_EQ(client_->puts[1].at - client_->puts[0].at, 100ms);
  // Made inside the test, so the fixture's TearDown does not dispose it.
  executor_.Run(other->DisposeAsync());
}

TEST(HueRateLimiterTest, SlotsAreGrantedInOrderOneSpacingApart) {
  testing::VirtualClock clock;
  testing::TestExecutor executor;
  HueRateLimiter limiter(clock);
  const core::TimePoint start = clock.Now();
  std::vector<core::Duration> passed;
  // The coroutine reads its captures through this lambda object, so the lambda has to stay alive
  // until the started tasks have finished.
  auto wait = [&]() -> core::Task<void> {
    co_await limiter.WaitAsync({});
    passed.push_back(clock.Now() - start);
  };
  for (int i = 0; i < 3; ++i) executor.Start(wait());
  // The three waits were asked for at the same instant and end at 0, 100 and 200 ms. At 1200 ms
  // the next free slot, 300 ms, is long past, so the fourth passes without waiting.
  executor.AdvanceAndRun(clock, 1200ms);
  executor.Start(wait());
  executor.RunUntilIdle();
  EXPECT_EQ(passed, (std::vector<core::Duration>{0ms, 100ms, 200ms, 1200ms}));
}

}  // namespace
}  // namespace lumora::hue
