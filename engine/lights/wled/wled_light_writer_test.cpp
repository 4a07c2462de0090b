/*
 * Drives the writer on a test executor against a client that holds each send open, so a test
 * decides what is pending while another send is on the wire. The usual steps are to make requests,
 * run the executor until the send is held, set the client's release, and run again. The fixture
 * counts failures and records the fields of each Sent, and its destructor disposes the writer.
 */
#include "engine/lights/wled/wled_light_writer.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

#include "testing/test_executor.h"

namespace lumora::wled {
namespace {

using core::LightStateField;

// A client whose sends wait until the test lets each one finish, failing or not.
class HeldClient final : public IWledClient {
 public:
  core::Task<std::optional<WledStateInfo>> GetStateAndInfoAsync(boost::asio::ip::address,
                                                                core::CancellationToken) override {
    co_return std::nullopt;
  }
  core::Task<void> SetStateAsync(WledStateUpdate update, core::CancellationToken token) override {
    // Recorded before the wait, so a test can look at a send that is still held.
    sent.push_back(WledJsonContext::Serialize(update));
    // Each send gets a fresh completion. A test must therefore run the executor until the send is
    // held before it sets a result, or the result goes to the previous completion.
    release = core::Completion<bool>();
    // The result means "fail": true makes the send throw and false lets it succeed. A cancelled
    // token ends the wait without any result.
    const bool fail = co_await release.Wait(token);
    if (fail) throw std::runtime_error("refused");
  }
  std::shared_ptr<const Binding> CurrentBinding() const override {
    return std::make_shared<const Binding>();
  }
  void Bind(boost::asio::ip::address) override {}
  void Unbind() override {}

  std::vector<std::string> sent;
  core::Completion<bool> release;
};

struct WriterTest : ::testing::Test {
  WriterTest() {
    writer =
        WledLightWriter::Create(client, executor.Get(), [this](std::exception_ptr) { ++failures; });
    subscription = writer->Sent().Subscribe(
        [this](const std::vector<LightStateField>& f) { sent_fields.push_back(f); });
  }
  ~WriterTest() override {
    // The loop runs on the writer, so it is stopped while the executor and the client still exist.
    // After the disposal test this is a second DisposeAsync.
    auto done = executor.Start(writer->DisposeAsync());
    executor.RunUntilIdle();
  }

  testing::TestExecutor executor;
  std::shared_ptr<HeldClient> client = std::make_shared<HeldClient>();
  std::shared_ptr<WledLightWriter> writer;
  int failures = 0;
  std::vector<std::vector<LightStateField>> sent_fields;
  core::Subscription subscription;
};

TEST_F(WriterTest, AQuantityIsOutstandingUntilTheSendThatCarriedItEndedEvenWhenItFailed) {
  writer->RequestBrightness(102, true);
  // Outstanding already before the executor has run, as the request itself marks the quantity.
  EXPECT_TRUE(writer->HasOutstanding(LightStateField::Brightness));
  EXPECT_FALSE(writer->HasOutstanding(LightStateField::Colour));
  auto idle = executor.Start(writer->WaitForIdleAsync());
  executor.RunUntilIdle();
  ASSERT_EQ(client->sent.size(), 1u);
  EXPECT_TRUE(writer->HasOutstanding(LightStateField::Brightness)) << "in flight";
  EXPECT_FALSE(idle.Done());
  // True makes the held send throw "refused".
  client->release.SetResult(true);
  executor.RunUntilIdle();
  EXPECT_FALSE(writer->HasOutstanding(LightStateField::Brightness));
  EXPECT_TRUE(idle.Done()) << "idle after the send, failed as it was";
  EXPECT_EQ(failures, 1);
  // The request also carried on = true, yet only Brightness is reported.
  EXPECT_EQ(sent_fields,
            (std::vector<std::vector<LightStateField>>{{LightStateField::Brightness}}));
}

TEST_F(WriterTest, WhiteAndColourRequestsFoldByTheNewestOfEach) {
  // Held on the wire, so the next two requests wait for one pass together.
  writer->RequestOnOff(true);
  executor.RunUntilIdle();
  writer->RequestColour(255, 0, 0, 0);
  // Replaces the red requested just before it, which therefore never reaches the wire.
  writer->RequestWhite(66, true);
  client->release.SetResult(false);
  executor.RunUntilIdle();
  writer->RequestWhite(97, false);
  // Replaces only the 255, 255, 255, 0 of the white request; its cct of 97 stays pending.
  writer->RequestColour(0, 255, 0, 0);
  client->release.SetResult(false);
  executor.RunUntilIdle();
  client->release.SetResult(false);
  executor.RunUntilIdle();
  ASSERT_EQ(client->sent.size(), 3u);
  EXPECT_EQ(client->sent[1], R"({"tt":0,"seg":{"col":[[0,0,0,255]],"cct":66,"fx":0}})")
      << "a white request after a colour sends only the white";
  EXPECT_EQ(client->sent[2], R"({"tt":0,"seg":{"col":[[0,255,0,0]],"cct":97,"fx":0}})")
      << "a colour after a white keeps the earlier cct";
}

TEST_F(WriterTest, DisposalDuringASendEndsAfterItsSentAndLaterRequestsAreDropped) {
  writer->RequestOnOff(false);
  executor.RunUntilIdle();
  // The release is never set here, so only the writer's stop token can end the held send.
  auto disposed = executor.Start(writer->DisposeAsync());
  executor.RunUntilIdle();
  EXPECT_TRUE(disposed.Done());
  EXPECT_EQ(sent_fields.size(), 1u) << "the cancelled send still reports what it carried";
  EXPECT_EQ(failures, 0) << "its own shutdown is no failure";
  writer->RequestBrightness(10, true);
  executor.RunUntilIdle();
  EXPECT_EQ(client->sent.size(), 1u);
  EXPECT_FALSE(writer->HasOutstanding(LightStateField::Brightness));
}

TEST(WledWriterCreateTest, AClientIsRequired) {
  testing::TestExecutor executor;
  EXPECT_THROW(WledLightWriter::Create(nullptr, executor.Get()), std::invalid_argument);
}

}  // namespace
}  // namespace lumora::wled
