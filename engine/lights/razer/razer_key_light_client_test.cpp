#include "engine/lights/razer/razer_key_light_client.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/asio/use_future.hpp>
#include <deque>
#include <future>

#include "engine/base/runtime/completion.h"
#include "engine/base/runtime/runtime.h"
#include "engine/base/runtime/spawn.h"
#include "testing/eventually.h"
#include "testing/razer/fake_razer_light.h"
#include "testing/test_executor.h"
#include "testing/virtual_clock.h"

namespace lumora::razer {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAreArray;
using testing::FakeRazerLight;

// A link that hands out scripted chunks, one per read, then waits (for cancellation) when the
// script has run out; it counts reads and keeps what was written.
class ScriptedLink final : public IRazerLightConnection {
 public:
  void Add(Bytes chunk) { chunks_.push_back(std::move(chunk)); }
  void AddClose() { chunks_.push_back(std::nullopt); }
  int Reads() const { return reads_; }
  const std::vector<Bytes>& Written() const { return written_; }

  core::Task<std::size_t> ReadSomeAsync(std::span<std::uint8_t> buffer,
                                        core::CancellationToken token) override {
    ++reads_;
    if (chunks_.empty()) {
      co_await core::Completion<>().Wait(token);
      co_return 0;
    }
    std::optional<Bytes> chunk = std::move(chunks_.front());
    chunks_.pop_front();
    if (!chunk) co_return 0;
    EXPECT_LE(chunk->size(), buffer.size());
    std::copy(chunk->begin(), chunk->end(), buffer.begin());
    co_return chunk->size();
  }
  core::Task<void> WriteAsync(std::span<const std::uint8_t> bytes,
                              core::CancellationToken) override {
    written_.emplace_back(bytes.begin(), bytes.end());
    co_return;
  }
  core::Task<void> DisposeAsync() override { co_return; }

 private:
  std::deque<std::optional<Bytes>> chunks_;
  std::vector<Bytes> written_;
  int reads_ = 0;
};

const Bytes kAck = {0xAA, 0x02, 0x00, 0x05, 0x00};

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

class RazerClientScriptTest : public ::testing::Test {
 protected:
  template <class T>
  T Run(core::Task<T> task) {
    return executor_.Run(std::move(task));
  }

  testing::TestExecutor executor_;
  testing::VirtualClock clock_;
  ScriptedLink link_;
  RazerKeyLightClient client_{link_, clock_};
};

TEST_F(RazerClientScriptTest, ReceiveFraming) {
  struct Case {
    const char* what;
    std::vector<Bytes> chunks;
    Bytes reply;
    int reads;
  };
  const Bytes reply = {0xAA, 0x02, 0x00, 0x06, 0x42, 0x43};
  const Case cases[] = {
      {"a whole reply", {reply}, reply, 1},
      {"leading 00 13 dropped", {Concat({{0x00, 0x13}, reply})}, reply, 1},
      {"length 3 loses its first byte", {{0xAA, 0x02, 0x00, 0x03}, reply}, reply, 2},
      {"length 5000 loses its first byte", {{0xAA, 0x02, 0x13, 0x88}, reply}, reply, 2},
      {"a bad length before a buffered reply needs no further read",
       {Concat({{0xAA, 0x02, 0x00, 0x03}, reply})},
       reply,
       1},
      {"a bad length whose next 0xAA starts the reply",
       {Concat({{0xAA, 0x02, 0x13}, reply})},
       reply,
       1},
      {"a length beyond the bytes buffered waits for more",
       {{0xAA, 0x02, 0x00, 0x06, 0x42}, {0x43}},
       reply,
       2},
      {"a frame of kind 0x01 is skipped",
       {Concat({{0xAA, 0x01, 0x00, 0x05, 0x00}, reply})},
       reply,
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedLink link;
    for (const Bytes& chunk : c.chunks) link.Add(chunk);
    RazerKeyLightClient client(link, clock_);
    EXPECT_EQ(Run(client.ReadReplyAsync({})), c.reply);
    EXPECT_EQ(link.Reads(), c.reads);
  }
}

TEST_F(RazerClientScriptTest, AFrameLeftBehindIsTheNextReply) {
  const Bytes second = {0xAA, 0x02, 0x00, 0x05, 0x02};
  link_.Add(Concat({kAck, second}));
  EXPECT_EQ(Run(client_.ReadReplyAsync({})), kAck);
  EXPECT_EQ(Run(client_.ReadReplyAsync({})), second);
  EXPECT_EQ(link_.Reads(), 1);
}

TEST_F(RazerClientScriptTest, OpeningExchangeSendsKeepAliveThenRegistration) {
  link_.Add(kAck);
  link_.Add(kAck);
  Run(client_.ConnectAsync({}));
  ASSERT_EQ(link_.Written().size(), 2u);
  EXPECT_EQ(link_.Written()[0], RazerProtocol::KeepAlive());
  EXPECT_EQ(link_.Written()[1], RazerProtocol::Registration());
}

TEST_F(RazerClientScriptTest, MacQueryStopsAfterEightOtherReplies) {
  for (int i = 0; i < 8; ++i) link_.Add(kAck);
  link_.Add({0xAA, 0x02, 0x00, 0x0B, 0x89, 0x01, 0x23, 0x45, 0x67, 0x89, 0xAB});
  EXPECT_EQ(Run(client_.GetMacAddressAsync({})), std::nullopt);
  EXPECT_EQ(link_.Reads(), 8);
  EXPECT_EQ(link_.Written(), std::vector<Bytes>{RazerProtocol::MacQuery()});
}

TEST_F(RazerClientScriptTest, MacQuerySkipsOtherRepliesBeforeTheMac) {
  for (int i = 0; i < 7; ++i) link_.Add(kAck);
  link_.Add({0xAA, 0x02, 0x00, 0x0B, 0x89, 0x01, 0x23, 0x45, 0x67, 0x89, 0xAB});
  EXPECT_EQ(Run(client_.GetMacAddressAsync({})), "01:23:45:67:89:AB");
}

TEST_F(RazerClientScriptTest, ClosedStreamIsAnIoError) {
  link_.AddClose();
  try {
    Run(client_.ReadReplyAsync({}));
    FAIL() << "no failure";
  } catch (const RazerIoError& e) {
    EXPECT_STREQ(e.what(), "Razer light closed the connection while awaiting an acknowledgement.");
  }
}

TEST_F(RazerClientScriptTest, SilenceTimesOutAfterTwoSecondsOnTheClock) {
  testing::Outcome<Bytes> reply = executor_.Start(client_.ReadReplyAsync({}));
  executor_.RunUntilIdle();
  executor_.AdvanceAndRun(clock_, 1999ms);
  EXPECT_FALSE(reply.Done());
  executor_.AdvanceAndRun(clock_, 1ms);
  ASSERT_TRUE(reply.Failed());
  try {
    std::rethrow_exception(reply.Error());
  } catch (const RazerTimeoutError& e) {
    EXPECT_STREQ(e.what(), "The light didn't acknowledge within 2 s.");
  }
}

TEST_F(RazerClientScriptTest, CallersCancellationIsNotATimeOut) {
  core::CancellationSource stop;
  testing::Outcome<Bytes> reply = executor_.Start(client_.ReadReplyAsync(stop.Token()));
  executor_.RunUntilIdle();
  stop.Cancel();
  executor_.RunUntilIdle();
  ASSERT_TRUE(reply.Failed());
  EXPECT_THROW(std::rethrow_exception(reply.Error()), core::OperationCanceled);
}

// Over TCP to the fake light on its own loopback address.
template <class T>
T Block(core::Runtime& rt, core::Task<T> task) {
  auto f = core::Spawn(rt.GetExecutor(), std::move(task), boost::asio::use_future);
  if (f.wait_for(10s) != std::future_status::ready) {
    throw std::runtime_error("the task did not finish within 10 s");
  }
  return f.get();
}

class RazerClientTcpTest : public ::testing::Test {
 protected:
  std::shared_ptr<TcpRazerLightConnection> Connect() {
    return Block(rt_, TcpRazerLightConnection::ConnectAsync(
                          boost::asio::ip::make_address(fake_.Config().address),
                          TcpRazerLightConnection::kPort, clock_, {}));
  }

  FakeRazerLight fake_{FakeRazerLight::Options{.address = "127.0.34.1"}};
  testing::VirtualClock clock_;
  core::Runtime rt_{1};
};

TEST_F(RazerClientTcpTest, OpensQueriesTheMacAndSendsAFrame) {
  auto link = Connect();
  RazerKeyLightClient client(*link, clock_);
  fake_.SetForeignRepliesBeforeEach(1);
  fake_.SetJunkBeforeNextReply({0x00, 0x13, 0xAA, 0x02, 0x00, 0x03});
  Block(rt_, client.ConnectAsync({}));
  EXPECT_EQ(Block(rt_, client.GetMacAddressAsync({})), "0A:1B:2C:3D:4E:5F");
  const Bytes frame = RazerProtocol::Brightness(50);
  Block(rt_, client.SendAndAwaitAckAsync(frame, {}));
  Block(rt_, link->DisposeAsync());
  EXPECT_THAT(fake_.Frames(),
              ElementsAreArray({RazerProtocol::KeepAlive(), RazerProtocol::Registration(),
                                RazerProtocol::MacQuery(), frame}));
  EXPECT_THAT(fake_.Faults(), ::testing::IsEmpty());
}

TEST_F(RazerClientTcpTest, ZeroMacIsNone) {
  auto link = Connect();
  RazerKeyLightClient client(*link, clock_);
  fake_.SetZeroMac(true);
  EXPECT_EQ(Block(rt_, client.GetMacAddressAsync({})), std::nullopt);
  Block(rt_, link->DisposeAsync());
}

TEST_F(RazerClientTcpTest, ASilentLightTimesOutTheOpeningExchange) {
  auto link = Connect();
  RazerKeyLightClient client(*link, clock_);
  fake_.SetSilent(true);
  auto opened = core::Spawn(rt_.GetExecutor(), client.ConnectAsync({}), boost::asio::use_future);
  ASSERT_TRUE(fake_.WaitForFrames(1, 5s));
  // The reply limit is on the clock once the client waits.
  ASSERT_TRUE(testing::Eventually([&] { return clock_.NextDue().has_value(); }, 5s));
  clock_.Advance(1999ms);
  EXPECT_NE(opened.wait_for(0ms), std::future_status::ready);
  clock_.Advance(1ms);
  ASSERT_EQ(opened.wait_for(10s), std::future_status::ready);
  try {
    opened.get();
    FAIL() << "no failure";
  } catch (const RazerTimeoutError& e) {
    EXPECT_STREQ(e.what(), "The light didn't acknowledge within 2 s.");
  }
  Block(rt_, link->DisposeAsync());
}

TEST_F(RazerClientTcpTest, ALightThatClosesIsAnIoError) {
  auto link = Connect();
  RazerKeyLightClient client(*link, clock_);
  fake_.SetCloseOnNextFrame(true);
  EXPECT_THROW(Block(rt_, client.ConnectAsync({})), RazerIoError);
  Block(rt_, link->DisposeAsync());
}

TEST(RazerTcpConnection, NothingListeningFailsTheConnect) {
  core::Runtime rt(1);
  testing::VirtualClock clock;
  EXPECT_THROW(
      Block(rt, TcpRazerLightConnection::ConnectAsync(boost::asio::ip::make_address("127.0.34.2"),
                                                      TcpRazerLightConnection::kPort, clock, {})),
      boost::system::system_error);
}

}  // namespace
}  // namespace lumora::razer
