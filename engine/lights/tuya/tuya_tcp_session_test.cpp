/*
 * Drives real sessions over loopback TCP against FakeTuyaDevice, while the session's own limits
 * run on a VirtualClock and expire only when a test advances it. Most cases run for versions 3.3,
 * 3.4 and 3.5; two narrower fixtures cover the key exchange and the explicit query. A typical test
 * connects, starts a request with Later, waits until the fake has seen it, then makes the fake act
 * and checks the future. Real-time waits on futures mostly just bound a hang. The dial tests at
 * the end work without the fake.
 */
#include "engine/lights/tuya/tuya_tcp_session.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/asio/use_future.hpp>
#include <boost/json.hpp>
#include <future>

#include "engine/base/runtime/runtime.h"
#include "engine/base/runtime/spawn.h"
#include "engine/core/model/argument_error.h"
#include "engine/lights/tuya/tuya_errors.h"
#include "testing/trace_recorder.h"
#include "testing/tuya/fake_tuya_device.h"
#include "testing/virtual_clock.h"

namespace lumora::tuya {
namespace {

using namespace std::chrono_literals;
using testing::FakeTuyaDevice;

// Sixteen characters; the last test shows that a shorter key is refused.
constexpr std::string_view kKey = "0123456789abcdef";

// Runs a task to its end, at most 10 s: a hang fails the test instead of stalling it.
template <class T>
T Block(core::Runtime& rt, core::Task<T> task) {
  // The task runs on the runtime's threads while the test thread blocks, so this must not be
  // called from a task on that runtime.
  auto f = core::Spawn(rt.GetExecutor(), std::move(task), boost::asio::use_future);
  if (f.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    throw std::runtime_error("the task did not finish within 10 s");
  }
  return f.get();
}

// Bounded: a hang shows as a failure, not as a test that never ends.
template <class T>
std::string FailureOf(std::future<T>& f) {
  if (f.wait_for(std::chrono::seconds(10)) != std::future_status::ready) return "(still running)";
  try {
    // get() uses the future up, so each future can be passed here once after it is ready.
    f.get();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(no failure)";
}

// The version is written without its dot, 33 for 3.3, and is cast straight to TuyaVersion by the
// fixture.
struct SessionCase {
  int version;
  std::string address;
};

// GoogleTest finds this by argument-dependent lookup and prints it for a failing case instead of
// the raw bytes.
void PrintTo(const SessionCase& c, std::ostream* os) { *os << "version " << c.version; }

// Gives the suffix of the test name, such as "V34" for version 34.
std::string Name(const ::testing::TestParamInfo<SessionCase>& info) {
  return "V" + std::to_string(info.param.version);
}

class TuyaTcpSessionTest : public ::testing::TestWithParam<SessionCase> {
 protected:
  // Port 0 lets the system pick a free port, which the tests read back through fake_.Port(). The
  // light starts with "20" on and "22" at 500, the values that the query tests expect.
  TuyaTcpSessionTest()
      : fake_(FakeTuyaDevice::Options{.address = GetParam().address,
                                      .port = 0,
                                      .dev_id = "bfdev0001",
                                      .local_key = std::string(kKey),
                                      .version = GetParam().version,
                                      .dps = {{"20", true}, {"22", 500}}}) {}
  // The session is ended while the runtime and clock it uses still exist. Tests that disposed of
  // it themselves are fine, as a second disposal only waits.
  ~TuyaTcpSessionTest() override {
    if (session_) Block(rt_, session_->DisposeAsync());
  }

  TuyaVersion Version() const { return static_cast<TuyaVersion>(GetParam().version); }
  TuyaEndpoint Endpoint(std::string key = std::string(kKey)) const {
    return TuyaEndpoint{boost::asio::ip::make_address(GetParam().address), "bfdev0001",
                        std::move(key), Version(), false};
  }
  // Leaves the connect running, so a test can act during the key exchange or look at the failure.
  std::future<std::shared_ptr<ITuyaSession>> ConnectLater(TuyaEndpoint endpoint) {
    return core::Spawn(rt_.GetExecutor(),
                       TuyaTcpSession::ConnectAsync(std::move(endpoint), std::nullopt, clock_, {},
                                                    {.port = fake_.Port()}),
                       boost::asio::use_future);
  }
  // Returns once the fake serves the connection too, so what the test makes it send next goes
  // out on this connection under its final key.
  void Connect() {
    // Read before connecting, so a connection that becomes ready before the wait below still
    // counts.
    const int ready = fake_.ReadyConnections();
    session_ = Block(rt_, TuyaTcpSession::ConnectAsync(Endpoint(), std::nullopt, clock_, {},
                                                       {.port = fake_.Port()}));
    ASSERT_TRUE(fake_.WaitUntil([&] { return fake_.ReadyConnections() > ready; }));
  }
  template <class T>
  std::future<T> Later(core::Task<T> task) {
    return core::Spawn(rt_.GetExecutor(), std::move(task), boost::asio::use_future);
  }
  TuyaDpMap Query() { return Block(rt_, session_->QueryAsync({})); }
  // Advances virtual time once the session waits on it.
  void ExpireAfterWaiting() {
    // Advancing before the timer exists would start its limit from the later time, and it would
    // never expire. Five seconds equals both the exchange and the reply limit.
    ASSERT_TRUE(clock_.WaitForTimers(1));
    clock_.Advance(5s);
  }

  // Members are destroyed in reverse order: the session goes first and the runtime, which executes
  // its work, last.
  core::Runtime rt_{2};
  testing::VirtualClock clock_;
  FakeTuyaDevice fake_;
  std::shared_ptr<ITuyaSession> session_;
};

// The versions with a session-key exchange, and those that may take the explicit query form.
class TuyaTcpSessionExchangeTest : public TuyaTcpSessionTest {};
class TuyaTcpSessionBelow35Test : public TuyaTcpSessionTest {};

TEST_P(TuyaTcpSessionTest, ExchangesKeysAndQueries) {
  Connect();
  EXPECT_EQ(Query(), (TuyaDpMap{{"20", TuyaDpValue::Of(true)}, {"22", TuyaDpValue::Of(500)}}));
  // The plain query goes out under command 10 on version 3.3 and 16 on the others. A count of one
  // shows that no fallback query followed.
  EXPECT_EQ(fake_.Count(GetParam().version == 33 ? 10 : 16), 1);
  EXPECT_FALSE(session_->Device22());
  // Neither the dial, the exchange nor the reply may leave a timer behind.
  EXPECT_EQ(clock_.PendingTimers(), 0u);
}

TEST_P(TuyaTcpSessionTest, SetIsConfirmedByTheEchoAndTheReportIsRaised) {
  Connect();
  std::promise<TuyaDpMap> reported;
  auto sub = session_->Reported().Subscribe([&](const TuyaDpMap& dps) {
    try {
      // A second report would make set_value throw, and an exception leaving a subscriber ends the
      // session, so it is swallowed here.
      reported.set_value(dps);
    } catch (const std::future_error&) {
    }
  });
  Block(rt_, session_->SetAsync({{"22", TuyaDpValue::Of(100)}}, {}));
  ASSERT_EQ(fake_.Sets().size(), 1u);
  EXPECT_EQ(fake_.Sets()[0].at("22").as_int64(), 100);
  // The promise keeps a value set earlier, so a report raised before this line is not missed.
  auto report = reported.get_future();
  ASSERT_EQ(report.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(report.get(), (TuyaDpMap{{"22", TuyaDpValue::Of(100)}}));
}

TEST_P(TuyaTcpSessionTest, SetIsConfirmedByAReportAlone) {
  // Without an echo, the write can only be confirmed by a report that names "20".
  fake_.SetConfirm(FakeTuyaDevice::Confirm::ReportOnly);
  Connect();
  // Atomic because the subscriber runs on a runtime thread while the test thread reads the count.
  std::atomic<int> reports{0};
  auto sub = session_->Reported().Subscribe([&](const TuyaDpMap&) { ++reports; });
  Block(rt_, session_->SetAsync({{"20", TuyaDpValue::Of(false)}}, {}));
  EXPECT_EQ(fake_.Dps().at("20").as_bool(), false);
  // The report that confirmed the write is raised as well, just after it.
  EXPECT_TRUE(fake_.WaitUntil([&] { return reports.load() == 1; }));
}

TEST_P(TuyaTcpSessionTest, ANonZeroReturnCodeRejectsTheWrite) {
  fake_.SetSetReturnCode(1);
  Connect();
  try {
    Block(rt_, session_->SetAsync({{"22", TuyaDpValue::Of(100)}}, {}));
    FAIL();
  } catch (const TuyaWriteRejectedException& e) {
    EXPECT_EQ(e.ReturnCode(), 1);
    EXPECT_STREQ(e.what(), "The light rejected the write with return code 1.");
  }
  // The session goes on.
  Block(rt_, session_->HeartbeatAsync({}));
  // Command 9 is the heartbeat; its answer shows that the rejected write left the link usable.
  EXPECT_EQ(fake_.Count(9), 1);
}

TEST_P(TuyaTcpSessionTest, AReportWithoutTheSwitchDoesNotAnswerAQuery) {
  Connect();
  // Set after connecting, so the key exchange is still answered and only the query goes without a
  // reply.
  fake_.SetSilent(true);
  std::promise<TuyaDpMap> reported;
  // Needs no guard against a second call: the later report answers the query and is therefore not
  // raised.
  auto sub = session_->Reported().Subscribe([&](const TuyaDpMap& dps) { reported.set_value(dps); });
  auto query = Later(session_->QueryAsync({}));
  // Once the light has the query, its matcher is in place, so the report that follows is really
  // tested against it.
  ASSERT_TRUE(fake_.WaitUntil([&] { return fake_.Requests().size() == 1; }));
  fake_.Report({{"22", 300}});
  auto report = reported.get_future();
  ASSERT_EQ(report.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(report.get(), (TuyaDpMap{{"22", TuyaDpValue::Of(300)}}));
  // This wait is expected to run out: "22" alone must leave the query open.
  EXPECT_EQ(query.wait_for(50ms), std::future_status::timeout);
  // A report that carries the switch is an answer.
  fake_.Report({{"20", false}, {"22", 300}});
  ASSERT_EQ(query.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(query.get(), (TuyaDpMap{{"20", TuyaDpValue::Of(false)}, {"22", TuyaDpValue::Of(300)}}));
}

TEST_P(TuyaTcpSessionTest, Device22FallbackOnlyBelow35) {
  fake_.SetDevice22(true);
  Connect();
  // Version 3.5 has no fallback, so the refusal text itself ends up in the exception.
  if (GetParam().version == 35) {
    try {
      Query();
      FAIL();
    } catch (const TuyaProtocolException& e) {
      EXPECT_STREQ(e.what(), "The light answered the query without data points: data format error");
    }
    EXPECT_FALSE(session_->Device22());
    return;
  }
  EXPECT_EQ(Query(), (TuyaDpMap{{"20", TuyaDpValue::Of(true)}, {"22", TuyaDpValue::Of(500)}}));
  EXPECT_TRUE(session_->Device22());
  const auto seen = fake_.Requests();
  // The first request is the refused plain query, the second the explicit one. It lists the ten
  // default ids because the session was given no schema.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].command, 13u);
  EXPECT_NE(seen[1].text.find(R"("dps":{"1":null,"2":null,"3":null,"4":null,"5":null,"20":null,)"
                              R"("21":null,"22":null,"23":null,"24":null})"),
            std::string::npos)
      << seen[1].text;
}

TEST_P(TuyaTcpSessionBelow35Test, ARefusedExplicitQueryRunsIntoItsTimeLimit) {
  fake_.SetDevice22(true);
  fake_.SetDevice22Refuses(true);
  Connect();
  auto query = Later(session_->QueryAsync({}));
  // Command 13 is the explicit query. Waiting for it makes sure that the clock runs out on the
  // second request and not on the refused first one.
  ASSERT_TRUE(fake_.WaitUntil([&] { return fake_.Count(13) == 1; }));
  ExpireAfterWaiting();
  EXPECT_EQ(FailureOf(query), "The light did not answer command 13.");
}

TEST_P(TuyaTcpSessionTest, AnOversizedFrameFailsTheWaitingRequestAndIsSkipped) {
  Connect();
  // The oversized frame arrives while the query waits, so it fails that query at once, without the
  // clock moving.
  fake_.SetOversizeBeforeNextReply();
  auto first = Later(session_->QueryAsync({}));
  ASSERT_EQ(first.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(FailureOf(first), "Frame claims 5000 bytes.");
  // Loose bytes ahead of the reply must be passed over; both data points still come back.
  fake_.SetBeforeNextReply({1, 2, 3, 0, 0, 0x55, 9, 9, 9, 9});
  EXPECT_EQ(Query().size(), 2u);
}

// A frame in the other family's form, as a stray sender or a light on other firmware writes it:
// a 3.3 link has no key to open a 6699 frame at all, the others fail its check. Either way that
// one frame is lost, not the session.
TEST_P(TuyaTcpSessionTest, AFrameOfTheOtherFormIsSkippedAndTheSessionGoesOn) {
  namespace wire = testing::tuya_wire;
  testing::TraceRecorder trace;
  // Version 3.5 gets a 55AA frame and the older versions a 6699 frame, so each link receives the
  // form it does not use.
  const wire::Bytes stray = GetParam().version == 35
                                ? wire::Frame55AA(7, 8, 0, wire::Of(R"({"dps":{"22":1}})"), {})
                                : wire::Frame6699(7, 8, wire::Of(R"({"dps":{"22":1}})"),
                                                  wire::Random(16), wire::Random(12));
  Connect();
  std::promise<TuyaDpMap> reported;
  auto sub = session_->Reported().Subscribe([&](const TuyaDpMap& dps) {
    try {
      reported.set_value(dps);
    } catch (const std::future_error&) {
    }
  });
  fake_.SendRaw(stray);
  // Sent behind the stray frame on the same stream, so its arrival proves that the reader stayed
  // in step.
  fake_.Report({{"22", 300}});
  auto report = reported.get_future();
  ASSERT_EQ(report.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(report.get(), (TuyaDpMap{{"22", TuyaDpValue::Of(300)}}));
  // Frames are handled in order, so the trace line was written before the report was raised and
  // needs no wait.
  EXPECT_THAT(trace.Matching("[Tuya] bfdev0001: skipped a frame (1 this session): "),
              ::testing::SizeIs(1));

  // While a request waits, the frame fails that request as a protocol error, and only it.
  fake_.SetBeforeNextReply(stray);
  auto first = Later(session_->QueryAsync({}));
  ASSERT_EQ(first.wait_for(5s), std::future_status::ready);
  EXPECT_THROW(first.get(), TuyaProtocolException);
  EXPECT_EQ(Query().size(), 2u);
  EXPECT_FALSE(session_->Closed().IsCompleted());
}

TEST_P(TuyaTcpSessionTest, DisposalDuringAQueryEndsItWithTheClosingError) {
  Connect();
  fake_.SetSilent(true);
  auto query = Later(session_->QueryAsync({}));
  ASSERT_TRUE(fake_.WaitUntil([&] { return fake_.Requests().size() == 1; }));
  // The aborted read must surface as a closed connection and not as a cancellation, and without
  // any advance of the clock.
  Block(rt_, session_->DisposeAsync());
  ASSERT_EQ(query.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(FailureOf(query), "The light closed the connection.");
  EXPECT_TRUE(session_->Closed().IsCompleted());
}

TEST_P(TuyaTcpSessionTest, AnUnexpectedFaultInTheReadLoopEndsTheSessionAtOnce) {
  Connect();
  // An exception from a subscriber is thrown inside the read loop, which makes it a handy
  // unexpected fault.
  auto sub = session_->Reported().Subscribe(
      [](const TuyaDpMap&) { throw std::runtime_error("a subscriber failed"); });
  fake_.SetSilent(true);
  auto query = Later(session_->QueryAsync({}));
  ASSERT_TRUE(fake_.WaitUntil([&] { return fake_.Requests().size() == 1; }));
  // Carries no switch, so it does not answer the waiting query but goes to the throwing
  // subscriber.
  fake_.Report({{"22", 10}});
  ASSERT_EQ(query.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(FailureOf(query), "a subscriber failed");
  EXPECT_TRUE(session_->Closed().IsCompleted());
  EXPECT_TRUE(session_->ClosedToken().IsCancellationRequested());
  auto later = Later(session_->HeartbeatAsync({}));
  EXPECT_EQ(FailureOf(later), "The connection to the light has closed.");
  // The failed query has released its timer, and the later heartbeat was refused before it started
  // one.
  EXPECT_EQ(clock_.PendingTimers(), 0u);
}

TEST_P(TuyaTcpSessionTest, TheLightClosingEndsClosedAndLaterRequestsFailAtOnce) {
  Connect();
  Query();  // the light has read everything, so its close is an orderly one
  fake_.CloseConnection();
  auto closed = Later(session_->Closed().Wait());
  ASSERT_EQ(closed.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(FailureOf(closed), "The light closed the connection.");
  // Refused at the door by the closed flag, so no limit has to run out.
  auto later = Later(session_->QueryAsync({}));
  EXPECT_EQ(FailureOf(later), "The connection to the light has closed.");
}

TEST_P(TuyaTcpSessionTest, ASilentLightRunsIntoTheReplyLimit) {
  Connect();
  fake_.SetSilent(true);
  auto beat = Later(session_->HeartbeatAsync({}));
  // The heartbeat has been sent by now, so the next timer is its reply limit.
  ASSERT_TRUE(fake_.WaitUntil([&] { return fake_.Count(9) == 1; }));
  ExpireAfterWaiting();
  EXPECT_EQ(FailureOf(beat), "The light did not answer command 9.");
}

TEST_P(TuyaTcpSessionTest, ACancelledQueryIsACancellation) {
  Connect();
  fake_.SetSilent(true);
  core::CancellationSource cancel;
  auto query = Later(session_->QueryAsync(cancel.Token()));
  // The cancellation then hits the wait for a reply and not the write.
  ASSERT_TRUE(fake_.WaitUntil([&] { return fake_.Requests().size() == 1; }));
  cancel.Cancel();
  ASSERT_EQ(query.wait_for(5s), std::future_status::ready);
  EXPECT_THROW(query.get(), core::OperationCanceled);
}

TEST_P(TuyaTcpSessionTest, AWrongKeyIsRefused) {
  // As long as the real key, so it gets past the length check and fails only at the light.
  auto connect = ConnectLater(Endpoint("fedcba9876543210"));
  if (GetParam().version == 33) {
    // Version 3.3 has no exchange: the light closes on the first frame it cannot read.
    ASSERT_EQ(connect.wait_for(10s), std::future_status::ready);
    session_ = connect.get();
    // Without an exchange the connect succeeds, and the wrong key shows only when the first query
    // is sent.
    auto query = Later(session_->QueryAsync({}));
    EXPECT_EQ(FailureOf(query), "The light closed the connection.");
  } else {
    EXPECT_EQ(FailureOf(connect),
              "The light closed the connection during the key exchange: wrong key?");
  }
  EXPECT_EQ(fake_.ClosedForWrongKey(), 1);
}

TEST_P(TuyaTcpSessionExchangeTest, ABadProofIsAWrongKey) {
  fake_.SetBadProof(true);
  auto connect = ConnectLater(Endpoint());
  ASSERT_EQ(connect.wait_for(5s), std::future_status::ready);
  // A wrong proof has an exception type of its own, distinct from a light that closes or stays
  // silent.
  EXPECT_THROW(connect.get(), TuyaWrongKeyException);
}

TEST_P(TuyaTcpSessionExchangeTest, AZeroFirstByteRestartsTheExchange) {
  // Happens once, so the exchange succeeds on the next round and the query shows that both sides
  // hold the same key.
  fake_.SetZeroFirstByteOnce(true);
  Connect();
  EXPECT_EQ(Query().size(), 2u);
}

TEST_P(TuyaTcpSessionExchangeTest, AReportBehindTheExchangeAnswerIsDelivered) {
  // Part of the report arrives with the exchange answer and must survive in the frame buffer until
  // the read loop takes over.
  fake_.SetReportWithExchangeAnswer({{"22", 42}});
  Connect();
  std::promise<TuyaDpMap> reported;
  auto sub = session_->Reported().Subscribe([&](const TuyaDpMap& dps) { reported.set_value(dps); });
  // The rest is sent only after subscribing, so the report cannot be complete before someone
  // listens.
  fake_.SendHeldReportRest();
  auto report = reported.get_future();
  ASSERT_EQ(report.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(report.get(), (TuyaDpMap{{"22", TuyaDpValue::Of(42)}}));
}

TEST_P(TuyaTcpSessionExchangeTest, ASilentLightRunsIntoTheExchangeLimit) {
  // Set before connecting, so that the exchange itself goes unanswered.
  fake_.SetSilent(true);
  auto connect = ConnectLater(Endpoint());
  // The exchange starts after the dial is over, so the timer that expires next belongs to the
  // exchange.
  ASSERT_TRUE(fake_.WaitUntil([&] { return fake_.ExchangeStarts() == 1; }));
  ExpireAfterWaiting();
  EXPECT_EQ(FailureOf(connect), "The light did not answer the key exchange.");
}

INSTANTIATE_TEST_SUITE_P(Versions, TuyaTcpSessionTest,
                         ::testing::Values(SessionCase{33, "127.0.0.61"},
                                           SessionCase{34, "127.0.0.62"},
                                           SessionCase{35, "127.0.0.63"}),
                         Name);
INSTANTIATE_TEST_SUITE_P(Versions, TuyaTcpSessionExchangeTest,
                         ::testing::Values(SessionCase{34, "127.0.0.62"},
                                           SessionCase{35, "127.0.0.63"}),
                         Name);
INSTANTIATE_TEST_SUITE_P(Versions, TuyaTcpSessionBelow35Test,
                         ::testing::Values(SessionCase{33, "127.0.0.61"},
                                           SessionCase{34, "127.0.0.62"}),
                         Name);

TEST(TuyaTcpSessionDialTest, ARefusedDialIsTheSocketError) {
  core::Runtime rt(1);
  testing::VirtualClock clock;
  const TuyaEndpoint nowhere{boost::asio::ip::make_address("127.0.0.64"), "x", std::string(kKey),
                             TuyaVersion::V33, false};
  try {
    // No options are given, so this dials the default port 6668 and relies on nothing listening
    // there at this address.
    Block(rt, TuyaTcpSession::ConnectAsync(nowhere, std::nullopt, clock, {}));
    FAIL();
  } catch (const boost::system::system_error& e) {
    EXPECT_EQ(e.code(), boost::asio::error::connection_refused);
  }
}

TEST(TuyaTcpSessionDialTest, ADialThatHangsRunsIntoItsLimitAsATimedOutSocketError) {
  // A listener that never accepts and whose queue is full drops further connection attempts.
  boost::asio::io_context io;
  boost::asio::ip::tcp::acceptor full(io);
  full.open(boost::asio::ip::tcp::v4());
  full.bind({boost::asio::ip::make_address("127.0.0.65"), 0});
  // The smallest queue possible; the connection made below then occupies it, as the kernel
  // completes a handshake without an accept.
  full.listen(0);
  const boost::asio::ip::tcp::endpoint at = full.local_endpoint();
  boost::asio::ip::tcp::socket queued(io);
  queued.connect(at);
  core::Runtime rt(1);
  testing::VirtualClock clock;
  const TuyaEndpoint hanging{at.address(), "x", std::string(kKey), TuyaVersion::V33, false};
  auto dial = core::Spawn(
      rt.GetExecutor(),
      TuyaTcpSession::ConnectAsync(hanging, std::nullopt, clock, {}, {.port = at.port()}),
      boost::asio::use_future);
  ASSERT_TRUE(clock.WaitForTimers(1));
  // Real time, to show that the dial truly hangs and was neither refused nor accepted.
  ASSERT_EQ(dial.wait_for(50ms), std::future_status::timeout);
  // Matches the default dial limit, since only the port was set in the options.
  clock.Advance(5s);
  ASSERT_EQ(dial.wait_for(5s), std::future_status::ready);
  try {
    dial.get();
    FAIL();
  } catch (const boost::system::system_error& e) {
    EXPECT_EQ(e.code(), boost::asio::error::timed_out);
  }
}

TEST(TuyaTcpSessionDialTest, AKeyOfTheWrongLengthNeverDials) {
  core::Runtime rt(1);
  testing::VirtualClock clock;
  // A dial to this address would be refused with a socket error, so the ArgumentError shows that
  // the key was checked first.
  const TuyaEndpoint bad{boost::asio::ip::make_address("127.0.0.64"), "x", "short",
                         TuyaVersion::V34, false};
  EXPECT_THROW(Block(rt, TuyaTcpSession::ConnectAsync(bad, std::nullopt, clock, {})),
               core::ArgumentError);
}

}  // namespace
}  // namespace lumora::tuya
