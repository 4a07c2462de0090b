/*
 * Runs real sessions against a fake Home Assistant on loopback addresses and checks sign-in, the
 * exact text sent, the matching of answers by id, and the ways a session can end. Time comes from
 * a virtual clock, so time limits pass only when a test advances it. Many tests count on the
 * numbering of commands: get_config takes id 1 during Connect, so a test's own first command is 2.
 * Commands that must stay open are started with Spawn and awaited through a future, while the fake
 * is told to leave them unanswered.
 */
#include "engine/lights/homeassistant/ha_web_socket_session.h"

#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <functional>
#include <future>
#include <thread>

#include "engine/base/runtime/runtime.h"
#include "engine/lights/homeassistant/ha_errors.h"
#include "engine/lights/homeassistant/ha_url.h"
#include "testing/eventually.h"
#include "testing/homeassistant/fake_home_assistant.h"
#include "testing/tls/test_certificates.h"
#include "testing/virtual_clock.h"

namespace lumora::homeassistant {
namespace {

using namespace std::chrono_literals;
using testing::FakeHomeAssistant;

// Gives each test a runtime, a virtual clock and a fake server, and disposes the sessions made
// through Connect at the end.
class HaSessionTest : public ::testing::Test {
 protected:
  // The command time limit is left at its default of 30 s, which the time limit test depends on.
  HaSessionEnvironment Environment() {
    return {.executor = runtime_.GetExecutor(), .clock = &clock_, .websocket = websocket_};
  }
  std::shared_ptr<HaWebSocketSession> Connect(const std::string& url,
                                              const std::string& token = "good-token") {
    auto s = core::BlockOn(runtime_.GetExecutor(),
                           HaWebSocketSession::ConnectAsync(url, token, {}, Environment()));
    // Kept for TearDown, and also counted: the server close test uses the number of sessions as
    // the number of requests to expect.
    sessions_.push_back(s);
    return s;
  }
  // Blocks the test's thread until the task ends and lets its exception through, which the
  // EXPECT_THROW checks need.
  template <class T>
  T Run(core::Task<T> task) {
    return core::BlockOn(runtime_.GetExecutor(), std::move(task));
  }
  // The failure of signing in, as an exception pointer.
  std::exception_ptr ConnectFailure(const std::string& url,
                                    const std::string& token = "good-token") {
    try {
      Connect(url, token);
    } catch (...) {
      return std::current_exception();
    }
    ADD_FAILURE() << "signed in";
    return nullptr;
  }
  static std::string Message(std::exception_ptr e) {
    try {
      std::rethrow_exception(e);
    } catch (const std::exception& x) {
      return x.what();
    }
  }
  void TearDown() override {
    // Some tests have disposed their session already; DisposeAsync allows a second call.
    for (auto& s : sessions_) Run(s->DisposeAsync());
  }

  // Members are destroyed in reverse order, so the sessions go before the clock and the runtime
  // they use. Keep sessions_ last and the runtime first.
  core::Runtime runtime_{2};
  testing::VirtualClock clock_;
  net::WebSocketOptions websocket_;
  FakeHomeAssistant fake_{"127.0.0.81"};
  std::vector<std::shared_ptr<HaWebSocketSession>> sessions_;
};

// The version the server reports, whether sign-in should succeed, and what Version() should then
// return. An empty parsed value stands for a version that cannot be read.
struct VersionCase {
  std::optional<std::string> version;
  bool signs_in;
  std::optional<HaVersion> parsed;
};

class HaSessionVersionTest : public HaSessionTest,
                             public ::testing::WithParamInterface<VersionCase> {};

TEST_P(HaSessionVersionTest, RefusesOnlyServersOlderThan2024_9) {
  fake_.SetVersion(GetParam().version);
  // The refused case is checked below for its message and for the version it carries, so accepted
  // cases leave here.
  if (GetParam().signs_in) {
    auto session = Connect(fake_.Url());
    EXPECT_EQ(session->Version(), GetParam().parsed);
    EXPECT_EQ(session->LocationName(), "Home");
    return;
  }
  const auto failure = ConnectFailure(fake_.Url());
  try {
    std::rethrow_exception(failure);
  } catch (const HaConnectException& e) {
    EXPECT_STREQ(e.what(), "This Home Assistant is version 2024.8. Update it to 2024.9 or later.");
    EXPECT_EQ(e.UnsupportedVersion(), (HaVersion{2024, 8}));
  }
}

// 2024.8.3 and 2024.9.0 lie on either side of the limit. "dev" and a missing version cannot be
// compared and are let in. Only year and month are kept, so 2025.1.0b2 reads as 2025.1.
INSTANTIATE_TEST_SUITE_P(Versions, HaSessionVersionTest,
                         ::testing::Values(VersionCase{"2024.8.3", false, HaVersion{2024, 8}},
                                           VersionCase{"2024.9.0", true, HaVersion{2024, 9}},
                                           VersionCase{"dev", true, std::nullopt},
                                           VersionCase{"2025.1.0b2", true, HaVersion{2025, 1}},
                                           VersionCase{std::nullopt, true, std::nullopt}));

TEST_F(HaSessionTest, SignInFailuresSayWhatWentWrong) {
  fake_.SetVersion("2024.8.3");
  // The version is checked only after sign-in: an old server with a wrong token refuses it.
  EXPECT_THROW(std::rethrow_exception(ConnectFailure(fake_.Url(), "wrong")),
               HaUnauthorisedException);
  EXPECT_EQ(Message(ConnectFailure(fake_.Url(), "wrong")),
            "Home Assistant refused the access token.");

  // Goes back to an accepted version, so that the next failures can come only from what is changed
  // after it.
  fake_.SetVersion("2025.1.0");
  fake_.SetFirstMessageType("auth_ok");
  EXPECT_EQ(Message(ConnectFailure(fake_.Url())), fake_.Url() + " is not a Home Assistant server.");

  fake_.SetFirstMessageType("auth_required");
  // Sign-in succeeds here, but get_config then yields no object, which is a failure of its own
  // kind.
  fake_.SetConfigResult(std::nullopt);
  EXPECT_THROW(std::rethrow_exception(ConnectFailure(fake_.Url())), HaInvalidOperation);

  EXPECT_THROW(std::rethrow_exception(ConnectFailure("ftp://127.0.0.81")), HaFormatError);
  EXPECT_EQ(Message(ConnectFailure("ftp://127.0.0.81")), "Not an http(s) URL: ftp://127.0.0.81");
}

TEST_F(HaSessionTest, AnUnreachableServerIsAConnectFailureNamingTheAddress) {
  boost::asio::io_context io;
  std::uint16_t port;
  {
    // Binding to port 0 makes the system pick a free port. The acceptor closes at the end of the
    // block, so the connection attempt below finds nobody listening there.
    boost::asio::ip::tcp::acceptor probe(io, {boost::asio::ip::make_address("127.0.0.82"), 0});
    port = probe.local_endpoint().port();
  }
  // Written without a scheme, because the message must repeat the address as it was given and not
  // in its normalised form.
  const std::string url = "127.0.0.82:" + std::to_string(port);
  try {
    std::rethrow_exception(ConnectFailure(url));
  } catch (const HaConnectException& e) {
    EXPECT_EQ(std::string(e.what()), "Couldn't reach Home Assistant at " + url +
                                         ". Check the address, and that it is on this network.");
    // The socket's own error has to travel along as the cause.
    EXPECT_TRUE(e.Inner());
  }
}

TEST_F(HaSessionTest, AMissingOrEmptyLocationNameReadsHomeAssistant) {
  // A name that is absent and one that is empty take different paths in SignInAsync but must end
  // in the same default.
  for (std::optional<std::string> name :
       {std::optional<std::string>(), std::optional<std::string>("")}) {
    fake_.SetLocationName(name);
    EXPECT_EQ(Connect(fake_.Url())->LocationName(), "Home Assistant");
  }
}

TEST_F(HaSessionTest, TheFifthCommandIsAnOffCallWrittenByteForByte) {
  fake_.AddEntity(FakeHomeAssistant::Light("light.desk", "Desk", {"brightness"}));
  auto session = Connect(fake_.Url());
  EXPECT_EQ(Run(session->GetEntityRegistryAsync({})).size(), 1u);
  EXPECT_TRUE(Run(session->GetDeviceRegistryAsync({})).empty());
  Run(session->SubscribeLightsAsync([](HaEntitiesEvent) {}, {}));
  // Brightness is set on purpose: an off call must not write it, so only the transition may appear
  // in the text below.
  Run(session->CallLightAsync(
      {.EntityId = "light.desk", .On = false, .Brightness = 80, .Transition = 0.1}, {}));
  ASSERT_TRUE(fake_.WaitForReceived("call_service", 1));
  // The sign-in message carries no id. After it come get_config with 1, the two registries with 2
  // and 3, and the subscription with 4, which makes the light call number 5.
  EXPECT_EQ(fake_.Received()[0], R"({"type":"auth","access_token":"good-token"})");
  EXPECT_EQ(fake_.Received()[1], R"({"id":1,"type":"get_config"})");
  EXPECT_EQ(fake_.Received()[4],
            R"({"id":4,"type":"subscribe_entities","include":{"domains":["light"]}})");
  EXPECT_EQ(
      fake_.Received("call_service")[0],
      R"({"id":5,"type":"call_service","domain":"light","service":"turn_off","target":{"entity_id":"light.desk"},"service_data":{"transition":0.1}})");
  Run(session->CallLightAsync({.EntityId = "light.desk", .On = true, .Transition = 0.1}, {}));
  // With all three values set, they must come out in a fixed order, and without a transition its
  // key must be missing.
  Run(session->CallLightAsync({.EntityId = "light.desk",
                               .On = true,
                               .Brightness = 128,
                               .Kelvin = 3000,
                               .Rgb = HaRgb{255, 128, 0}},
                              {}));
  ASSERT_TRUE(fake_.WaitForReceived("call_service", 3));
  EXPECT_EQ(
      fake_.Received("call_service")[1],
      R"({"id":6,"type":"call_service","domain":"light","service":"turn_on","target":{"entity_id":"light.desk"},"service_data":{"transition":0.1}})");
  EXPECT_EQ(
      fake_.Received("call_service")[2],
      R"({"id":7,"type":"call_service","domain":"light","service":"turn_on","target":{"entity_id":"light.desk"},"service_data":{"brightness":128,"color_temp_kelvin":3000,"rgb_color":[255,128,0]}})");
}

TEST_F(HaSessionTest, ANonFiniteTransitionIsNeverSent) {
  auto session = Connect(fake_.Url());
  // The call is written once as a trial before CommandAsync runs, so the value that JSON cannot
  // hold fails there and the server receives nothing.
  EXPECT_ANY_THROW(
      Run(session->CallLightAsync({.EntityId = "light.desk",
                                   .On = true,
                                   .Transition = std::numeric_limits<double>::quiet_NaN()},
                                  {})));
  EXPECT_TRUE(fake_.Received("call_service").empty());
}

TEST_F(HaSessionTest, RoutesResultsAndEventsByIdAndIgnoresTheRest) {
  fake_.AddEntity(FakeHomeAssistant::Light("light.desk", "Desk", {"brightness"}));
  fake_.SetBehaviour("config/device_registry/list",
                     {.kind = FakeHomeAssistant::Behaviour::kUnanswered});
  // get_config has id 1, the subscription below gets 2 and the device registry request 3, so the
  // messages pushed with id 3 are aimed at the waiting request.
  auto session = Connect(fake_.Url());
  std::mutex mu;
  std::vector<HaEntitiesEvent> events;
  Run(session->SubscribeLightsAsync(
      [&](HaEntitiesEvent e) {
        std::lock_guard lock(mu);
        events.push_back(std::move(e));
      },
      {}));
  auto devices = core::Spawn(runtime_.GetExecutor(), session->GetDeviceRegistryAsync({}),
                             boost::asio::use_future);
  ASSERT_TRUE(fake_.WaitForReceived("config/device_registry/list", 1));
  // Not for anyone: an unknown id, no id, another type, an id outside 32 bits, not an object.
  fake_.PushRaw(R"({"id":99,"type":"result","success":true,"result":[]})");
  fake_.PushRaw(R"({"type":"result","success":true,"result":[]})");
  fake_.PushRaw(R"({"id":3,"type":"pong"})");
  // 4294967299 is 2^32 + 3. Cut to 32 bits it would be 3 and would wrongly answer the waiting
  // request with success.
  fake_.PushRaw(R"({"id":4294967299,"type":"result","success":true,"result":[]})");
  fake_.PushRaw(R"([1,2])");
  // This is the one message that may end the wait. It has no "error" object, so code and text are
  // both empty and the exception reads ": ". Had an earlier message been accepted, get() would
  // have returned a list.
  fake_.PushRaw(R"({"id":3,"type":"result","success":false})");
  try {
    devices.get();
    ADD_FAILURE() << "answered";
  } catch (const HaCommandException& e) {
    EXPECT_STREQ(e.what(), ": ");
  }
  fake_.PushChange("light.desk", "on", {{"brightness", 200}});
  // The handler runs on the runtime's threads, so the test has to poll. The first event lists the
  // light that existed already, the second is the change pushed above.
  ASSERT_TRUE(testing::Eventually([&] {
    std::lock_guard lock(mu);
    return events.size() == 2;
  }));
  std::lock_guard lock(mu);
  EXPECT_EQ(events[0].Added.size(), 1u);
  ASSERT_EQ(events[1].Changed.size(), 1u);
  EXPECT_EQ(events[1].Changed[0].Attributes.Brightness, 200);
}

TEST_F(HaSessionTest, AFailedSubscriptionDropsItsHandler) {
  fake_.SetBehaviour("subscribe_entities", {.kind = FakeHomeAssistant::Behaviour::kFail,
                                            .code = "unknown_command",
                                            .message = "Unknown command."});
  auto session = Connect(fake_.Url());
  std::atomic<int> events{0};
  try {
    Run(session->SubscribeLightsAsync([&](HaEntitiesEvent) { ++events; }, {}));
    ADD_FAILURE() << "subscribed";
  } catch (const HaCommandException& e) {
    EXPECT_EQ(e.Code(), "unknown_command");
    EXPECT_STREQ(e.what(), "unknown_command: Unknown command.");
  }
  // Id 2 belongs to the refused subscription. Its handler would still count this event if Dispatch
  // had left it in the map.
  fake_.PushRaw(R"({"id":2,"type":"event","event":{"a":{}}})");
  Run(session->GetDeviceRegistryAsync({}));  // after the event in the stream
  EXPECT_EQ(events.load(), 0);
}

TEST_F(HaSessionTest, CommandsFromTwoThreadsGoOutWholeWithConsecutiveIds) {
  auto session = Connect(fake_.Url());
  for (int round = 0; round < 20; ++round) {
    // Both threads issue a command on the same session at once, so ids and sends can interleave
    // differently in each round.
    std::thread a([&] {
      Run(session->CallLightAsync({.EntityId = "light.a", .On = true, .Brightness = 10}, {}));
    });
    std::thread b([&] { Run(session->CallLightAsync({.EntityId = "light.b", .On = false}, {})); });
    a.join();
    b.join();
  }
  ASSERT_TRUE(fake_.WaitForReceived("call_service", 40));
  std::vector<std::int64_t> ids;
  for (const auto& m : fake_.Received("call_service"))
    ids.push_back(boost::json::parse(m).at("id").as_int64());
  // Ids need not arrive in order, since one thread may take a number and the other send first.
  // Sorted, the 40 calls must be 2 to 41 without a gap or a repeat, as get_config had 1. Parsing
  // each message above also shows that none were mixed together.
  std::sort(ids.begin(), ids.end());
  for (std::size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(ids[i], static_cast<std::int64_t>(i) + 2);
}

TEST_F(HaSessionTest, ASplitReplyIsParsedOnceAfterItsLastFrame) {
  for (int i = 0; i < 30; ++i) {
    fake_.AddEntity(FakeHomeAssistant::Light("light.l" + std::to_string(i), "L", {"brightness"}));
  }
  auto session = Connect(fake_.Url());
  // Set after Connect, so the sign-in replies are not affected. Asking twice shows that nothing of
  // the first reply is left over to spoil the second.
  fake_.SetSplitReplies(7);
  EXPECT_EQ(Run(session->GetEntityRegistryAsync({})).size(), 30u);
  EXPECT_EQ(Run(session->GetEntityRegistryAsync({})).size(), 30u);
}

// A server often drops the socket right after its close frame, so the client's answer meets a
// reset or an EOF: the close's code and reason still end the session.
TEST_F(HaSessionTest, AServerCloseFailsWaitingAndLaterCommandsHoweverTheSocketEnds) {
  // A way for the server to end the connection, and the close reason the client must report for
  // it.
  struct Case {
    const char* name;
    std::function<void(FakeHomeAssistant&)> close;
    const char* reason;
  };
  const Case cases[] = {
      {"close handshake", [](FakeHomeAssistant& f) { f.CloseAll(1001); }, ""},
      {"close, then EOF",
       [](FakeHomeAssistant& f) {
         f.CloseAndDropAll(1001, "restarting", testing::SocketEnd::kEof);
       },
       "restarting"},
      {"close, then reset",
       [](FakeHomeAssistant& f) {
         f.CloseAndDropAll(1001, "restarting", testing::SocketEnd::kReset);
       },
       "restarting"},
  };
  fake_.SetBehaviour("config/entity_registry/list",
                     {.kind = FakeHomeAssistant::Behaviour::kUnanswered});
  for (const Case& c : cases) {
    // Whether the client's answer or the end of the socket comes first varies from run to run, so
    // each case is repeated.
    for (int run = 0; run < 20; ++run) {
      SCOPED_TRACE(::testing::Message() << c.name << " run " << run);
      auto session = Connect(fake_.Url());
      auto waiting = core::Spawn(runtime_.GetExecutor(), session->GetEntityRegistryAsync({}),
                                 boost::asio::use_future);
      // Each run adds one session and one request, and the fake counts requests across runs. The
      // number of sessions so far is therefore the number to wait for, up to 60 in the last run.
      ASSERT_TRUE(fake_.WaitForReceived("config/entity_registry/list", sessions_.size()));
      c.close(fake_);
      try {
        waiting.get();
        ADD_FAILURE() << "answered";
      } catch (const net::WebSocketError& e) {
        EXPECT_STREQ(e.what(), "Home Assistant closed the connection.");
        EXPECT_EQ(e.Kind(), net::WebSocketErrorKind::kClosed);
        EXPECT_EQ(e.CloseCode(), 1001);
        EXPECT_EQ(e.CloseReason(), c.reason);
      }
      EXPECT_THROW(Run(session->Closed().Wait()), net::WebSocketError);
      // A command started after the close must fail with the recorded error and not with that of
      // its own failed write.
      EXPECT_THROW(Run(session->GetDeviceRegistryAsync({})), net::WebSocketError);
      // Waits until the server has let go of this connection, so that the next run starts with
      // none left open.
      ASSERT_TRUE(testing::Eventually([&] { return fake_.Server().OpenConnections().empty(); }));
    }
  }
}

// Home Assistant drops a refused client's socket right after its "auth_invalid" and close.
TEST_F(HaSessionTest, ARefusedTokenIsRefusedHoweverTheSocketEnds) {
  for (const testing::SocketEnd end : {testing::SocketEnd::kEof, testing::SocketEnd::kReset}) {
    fake_.SetDropAfterRefusal(end);
    // Repeated because the refusal and the end of the socket race each other. The refusal must win
    // each time and not turn into a connection error.
    for (int run = 0; run < 20; ++run) {
      SCOPED_TRACE(::testing::Message()
                   << (end == testing::SocketEnd::kEof ? "eof" : "reset") << " run " << run);
      EXPECT_THROW(std::rethrow_exception(ConnectFailure(fake_.Url(), "wrong")),
                   HaUnauthorisedException);
    }
  }
}

TEST_F(HaSessionTest, ACommandFailsAfterItsTimeLimitAndItsLateAnswerIsIgnored) {
  fake_.SetBehaviour("call_service", {.kind = FakeHomeAssistant::Behaviour::kUnanswered});
  auto session = Connect(fake_.Url());
  auto call = core::Spawn(runtime_.GetExecutor(),
                          session->CallLightAsync({.EntityId = "light.desk", .On = true}, {}),
                          boost::asio::use_future);
  ASSERT_TRUE(fake_.WaitForReceived("call_service", 1));
  // The command sets its timer only after its send has finished, which can be later than the
  // moment the server has the message. Advancing the clock before that would not count towards the
  // limit.
  ASSERT_TRUE(clock_.WaitForTimers(2));  // the keep-alive's and the command's
  // 29 s is just short of the 30 s limit, so the call must still be waiting; the next second
  // completes it. The waits on the future are in real time and only give the runtime a chance to
  // react.
  clock_.Advance(29s);
  EXPECT_EQ(call.wait_for(50ms), std::future_status::timeout);
  clock_.Advance(1s);
  ASSERT_EQ(call.wait_for(5s), std::future_status::ready);
  EXPECT_THROW(call.get(), HaCommandTimeout);
  // Answers id 2, the call that has just timed out. Its entry is gone, so Dispatch drops the
  // message, and the next command shows that the session goes on working.
  fake_.PushRaw(R"({"id":2,"type":"result","success":true,"result":null})");
  EXPECT_TRUE(Run(session->GetDeviceRegistryAsync({})).empty());
}

TEST_F(HaSessionTest, AMessageOverTheLimitEndsTheSessionAsAFailedReceive) {
  auto session = Connect(fake_.Url());
  fake_.SetBehaviour("config/entity_registry/list",
                     {.kind = FakeHomeAssistant::Behaviour::kUnanswered});
  auto waiting = core::Spawn(runtime_.GetExecutor(), session->GetEntityRegistryAsync({}),
                             boost::asio::use_future);
  ASSERT_TRUE(fake_.WaitForReceived("config/entity_registry/list", 1));
  // The message answers the waiting request by its id, so if it were let through, the request
  // would succeed and the test would notice.
  std::string huge = R"({"id":2,"type":"result","success":true,"result":")";
  // The filler brings the text to one byte over 64 MiB, that is 67108865 bytes. The 2 taken off
  // leaves room for the closing quote and brace added next.
  huge += std::string((std::size_t{64} << 20) + 1 - huge.size() - 2, 'x');
  huge += "\"}";
  ASSERT_EQ(huge.size(), (std::size_t{64} << 20) + 1);
  fake_.PushRaw(huge);
  try {
    waiting.get();
    ADD_FAILURE() << "answered";
  } catch (const net::WebSocketError& e) {
    EXPECT_EQ(e.Kind(), net::WebSocketErrorKind::kMessageTooLarge);
  }
  // Being too large ends the whole session, not just the one request.
  EXPECT_THROW(Run(session->Closed().Wait()), net::WebSocketError);
}

TEST_F(HaSessionTest, DisposingFailsAWaitingCommandAndTwiceIsHarmless) {
  fake_.SetBehaviour("config/entity_registry/list",
                     {.kind = FakeHomeAssistant::Behaviour::kUnanswered});
  auto session = Connect(fake_.Url());
  auto waiting = core::Spawn(runtime_.GetExecutor(), session->GetEntityRegistryAsync({}),
                             boost::asio::use_future);
  ASSERT_TRUE(fake_.WaitForReceived("config/entity_registry/list", 1));
  Run(session->DisposeAsync());
  // The second call finds disposed_ set and returns at once; TearDown makes a third.
  Run(session->DisposeAsync());
  // The kind of error is left open, because either the ended receive or the disposal itself may be
  // recorded first.
  EXPECT_ANY_THROW(waiting.get());
  EXPECT_ANY_THROW(Run(session->GetEntityRegistryAsync({})));
}

// Stands outside the fixture because it needs a server with its own certificate, and so it builds
// its own runtime and clock and disposes its session itself.
TEST(HaSessionTlsTest, WssChecksTheServersCertificate) {
  testing::TestCertificateAuthority authority;
  // The certificate is issued for the address the fake listens on, so the unknown issuer is the
  // only thing to object to in the first attempt.
  const auto pair = authority.IssueLeaf({"127.0.0.83"});
  FakeHomeAssistant fake(
      "127.0.0.83", testing::FakeWebSocketServer::Tls{pair.certificate_pem, pair.private_key_pem});
  core::Runtime runtime(2);
  testing::VirtualClock clock;
  HaSessionEnvironment env{.executor = runtime.GetExecutor(), .clock = &clock};
  try {
    core::BlockOn(runtime.GetExecutor(),
                  HaWebSocketSession::ConnectAsync(fake.Url(), "good-token", {}, env));
    ADD_FAILURE() << "trusted";
  } catch (const HaConnectException& e) {
    EXPECT_EQ(std::string(e.what()),
              fake.Url() +
                  " has a certificate this device does not trust. Use its http:// "
                  "address, or one with a trusted certificate.");
  }
  // The same server is tried again with the issuing authority's certificate added to the options,
  // and that alone must make the connection succeed.
  env.websocket.extra_trust_pem = authority.CertificatePem();
  auto session = core::BlockOn(runtime.GetExecutor(),
                               HaWebSocketSession::ConnectAsync(fake.Url(), "good-token", {}, env));
  EXPECT_EQ(session->LocationName(), "Home");
  core::BlockOn(runtime.GetExecutor(), session->DisposeAsync());
}

}  // namespace
}  // namespace lumora::homeassistant
