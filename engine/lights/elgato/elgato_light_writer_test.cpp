/*
 * Runs the writer against a fake light over real HTTP, and against a client that holds a send
 * until Release(), so that a test can look at the state while the send is in flight. The cases
 * cover merging, the Sent batches, power confirmation, disposal, a null client and the loss of the
 * last reference without disposal.
 */
#include "engine/lights/elgato/elgato_light_writer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include "engine/base/runtime/runtime.h"
#include "engine/lights/elgato/elgato_key_light_client.h"
#include "engine/net/http/curl_http_client.h"
#include "testing/elgato/fake_elgato_light.h"
#include "testing/elgato/held_elgato_client.h"

namespace lumora::elgato {
namespace {

using namespace std::chrono_literals;

class ElgatoLightWriterTest : public ::testing::Test {
 protected:
  template <class T>
  T Run(core::Task<T> task) {
    return core::BlockOn(runtime_.GetExecutor(), std::move(task));
  }
  // The writer must be disposed before its last reference goes. A test that has reset writer_
  // itself leaves nothing to do here.
  void TearDown() override {
    if (writer_) Run(writer_->DisposeAsync());
  }

  // Declared first so that it is destroyed last, after the writer whose loop runs on its executor.
  core::Runtime runtime_{2};
  std::shared_ptr<testing::HeldElgatoClient> client_ =
      std::make_shared<testing::HeldElgatoClient>();
  // Atomic because the callback can run on a runtime thread while the test thread reads the count.
  std::atomic<int> failures_{0};
  std::shared_ptr<ElgatoLightWriter> writer_ = ElgatoLightWriter::Create(
      client_, runtime_.GetExecutor(), [this](std::exception_ptr) { ++failures_; });
};

TEST_F(ElgatoLightWriterTest, TenRequestsDuringASlowSendGiveOneFurtherSendWithTheNewest) {
  testing::FakeElgatoLight fake("127.0.0.22");
  fake.SetDelay(150ms);
  auto http = std::make_shared<http::CurlHttpClient>();
  auto writer = ElgatoLightWriter::Create(
      std::make_shared<ElgatoKeyLightClient>(http, fake.BaseUri()), runtime_.GetExecutor());
  writer->RequestBrightness(1);
  // The first PUT must have left with brightness 1 alone before more is requested; the 150 ms
  // delay then keeps it open while the requests below pile up.
  ASSERT_TRUE(fake.WaitForPuts(1, 2s));
  for (int i = 2; i <= 11; ++i) {
    writer->RequestBrightness(i);
    writer->RequestTemperature(2900 + i * 100);
  }
  writer->RequestOnOff(true);
  Run(writer->WaitForIdleAsync());
  const auto puts = fake.Puts();
  ASSERT_EQ(puts.size(), 2u);
  EXPECT_EQ(puts[0].body, R"({"numberOfLights":1,"lights":[{"brightness":1}]})");
  // All later requests collapse into one PUT. The last i is 11, so brightness is 11 and
  // temperature is 2900 + 1100 = 4000 K, sent as 1,000,000 / 4000 = 250.
  EXPECT_EQ(puts[1].body,
            R"({"numberOfLights":1,"lights":[{"on":1,"brightness":11,"temperature":250}]})");
  // TearDown disposes only writer_, so this local writer needs its own disposal.
  Run(writer->DisposeAsync());
}

TEST_F(ElgatoLightWriterTest, SentListsTheAttemptedQuantitiesAndOutstandingClears) {
  std::vector<std::vector<int>> batches;
  std::mutex mu;
  auto sub = writer_->Sent().Subscribe([&](const std::vector<int>& b) {
    std::lock_guard lock(mu);
    batches.push_back(b);
  });
  writer_->RequestOnOffAndBrightness(true, 30);
  // The send is held until Release(), so both quantities are still outstanding here.
  EXPECT_TRUE(writer_->HasOutstanding(kPower));
  EXPECT_TRUE(writer_->HasOutstanding(kBrightness));
  EXPECT_FALSE(writer_->HasOutstanding(kTemperature));
  EXPECT_FALSE(writer_->HasOutstanding(7));
  client_->Release(true);
  Run(writer_->WaitForIdleAsync());
  EXPECT_FALSE(writer_->HasOutstanding(kPower));
  std::lock_guard lock(mu);
  ASSERT_EQ(batches.size(), 1u);
  EXPECT_EQ(batches[0], (std::vector<int>{kPower, kBrightness}));
}

TEST_F(ElgatoLightWriterTest, PowerConfirmationFollowsTheSendOutcome) {
  struct Case {
    bool send_ok;
    bool asked;
    bool expected;
  };
  // The request is on in each case. A delivered send confirms on, a failed one confirms nothing,
  // and a delivered on does not confirm off.
  const Case cases[] = {{true, true, true}, {false, true, false}, {true, false, false}};
  for (const Case& c : cases) {
    writer_->RequestOnOff(true);
    auto answer = core::Spawn(runtime_.GetExecutor(), writer_->ConfirmPowerWriteAsync(c.asked),
                              boost::asio::use_future);
    client_->Release(c.send_ok);
    EXPECT_EQ(answer.get(), c.expected);
    // Nothing outstanding now: the answer comes from the last power write at once.
    EXPECT_EQ(Run(writer_->ConfirmPowerWriteAsync(c.asked)), c.expected);
  }
  // Only the second case fails its send, hence one callback.
  EXPECT_EQ(failures_.load(), 1);
}

TEST_F(ElgatoLightWriterTest, DisposeAnswersAWaitingConfirmationFalseAndDropsPending) {
  writer_->RequestOnOff(true);
  auto answer = core::Spawn(runtime_.GetExecutor(), writer_->ConfirmPowerWriteAsync(true),
                            boost::asio::use_future);
  // The timeout shows that the confirmation really waits on the held send, so the false below
  // comes from the disposal.
  ASSERT_EQ(answer.wait_for(50ms), std::future_status::timeout);
  Run(writer_->DisposeAsync());
  EXPECT_FALSE(answer.get());
  EXPECT_FALSE(Run(writer_->ConfirmPowerWriteAsync(true)));
  // Stored but not sent: the client still has just the one call, from the power request.
  writer_->RequestBrightness(5);
  EXPECT_EQ(client_->Calls().size(), 1u);
  EXPECT_EQ(failures_.load(), 0);  // its own shutdown is no failure
  writer_.reset();
}

TEST(ElgatoLightWriterCreateTest, NullClientIsRefused) {
  core::Runtime runtime(1);
  EXPECT_THROW(ElgatoLightWriter::Create(nullptr, runtime.GetExecutor()), std::invalid_argument);
}

// Its loop no longer keeps it alive: the last reference going before its disposal is the owner's
// fault, caught at once instead of leaving the loop running for good.
TEST(ElgatoLightWriterDeathTest, DroppedWithoutDisposalFailsLoudly) {
  if (!core::TaskScope::kFailsLoudly) GTEST_SKIP() << "release builds only report the fault";
  // This style runs the death test in a freshly started process instead of a bare fork. The
  // runtime is made inside the statement, so its threads exist only in that process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        core::Runtime runtime(1);
        auto writer = ElgatoLightWriter::Create(std::make_shared<testing::HeldElgatoClient>(),
                                                runtime.GetExecutor());
        writer.reset();
      },
      "still running.*elgato send loop");
}

}  // namespace
}  // namespace lumora::elgato
