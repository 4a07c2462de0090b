/*
 * Runs the client against a fake server on loopback addresses and checks how each connection works
 * and ends. The fixture's helpers block on the client's coroutines, so most tests read as plain
 * sequences, while tests that need an operation in progress spawn it and hold a future. Keep-alive
 * and time limits run on a virtual clock that the test moves by hand. Tests that open a client
 * dispose of it before they return, as the clock and runtime in the fixture must outlive it.
 */
#include "engine/net/websocket/web_socket_client.h"

#include <gtest/gtest.h>

#include <boost/asio/ip/tcp.hpp>
#include <future>
#include <mutex>

#include "engine/base/runtime/runtime.h"
#include "testing/eventually.h"
#include "testing/tls/test_certificates.h"
#include "testing/virtual_clock.h"
#include "testing/ws/fake_web_socket_server.h"

namespace lumora::net {
namespace {

using namespace std::chrono_literals;
using testing::FakeWebSocketServer;
using testing::FakeWsConnection;

class WebSocketClientTest : public ::testing::Test {
 protected:
  // An echo server unless the test sets other handlers.
  void Echo(FakeWebSocketServer& server) {
    server.SetHandlers(
        {.message = [this](const std::shared_ptr<FakeWsConnection>& c, const std::string& m) {
          {
            // The handler is called by the server while the test body may be looking at the same
            // list, so both sides take the lock.
            std::lock_guard lock(mu_);
            received_.push_back(m);
          }
          c->Send("echo:" + m);
        }});
  }

  std::shared_ptr<WebSocketClient> Connect(const std::string& url, WebSocketOptions options = {}) {
    return core::BlockOn(
        runtime_.GetExecutor(),
        WebSocketClient::ConnectAsync(url, std::move(options), runtime_.GetExecutor(), clock_, {}));
  }
  // Returns the error so a test can look at its kind. Other exception types pass through, and an
  // unexpected success is reported and answered with a placeholder, because ADD_FAILURE does not
  // stop the test.
  WebSocketError ConnectFails(const std::string& url, WebSocketOptions options = {}) {
    try {
      Connect(url, std::move(options));
    } catch (const WebSocketError& e) {
      return e;
    }
    ADD_FAILURE() << "connected to " << url;
    return WebSocketError(WebSocketErrorKind::kAborted, "");
  }
  WebSocketMessage Receive(WebSocketClient& client) {
    return core::BlockOn(runtime_.GetExecutor(), client.ReceiveAsync());
  }
  WebSocketError ReceiveFails(WebSocketClient& client) {
    try {
      Receive(client);
    } catch (const WebSocketError& e) {
      return e;
    }
    ADD_FAILURE() << "received a message";
    return WebSocketError(WebSocketErrorKind::kAborted, "");
  }
  void Send(WebSocketClient& client, std::string text) {
    core::BlockOn(runtime_.GetExecutor(), client.SendAsync(std::move(text)));
  }
  void Dispose(const std::shared_ptr<WebSocketClient>& client) {
    core::BlockOn(runtime_.GetExecutor(), client->DisposeAsync());
  }
  // The client can finish the upgrade before the server lists the connection, so this polls first.
  // It expects exactly one open connection, so a leftover from earlier would fail it.
  std::shared_ptr<FakeWsConnection> Only(FakeWebSocketServer& server) {
    EXPECT_TRUE(testing::Eventually([&] { return server.OpenConnections().size() == 1; }));
    return server.OpenConnections().at(0);
  }

  // Declared first and therefore destroyed last among the fixture's members.
  core::Runtime runtime_{2};
  testing::VirtualClock clock_;
  std::mutex mu_;
  std::vector<std::string> received_;
};

TEST_F(WebSocketClientTest, SendsAndReceivesWholeMessagesOnThePathAsked) {
  FakeWebSocketServer server("127.0.0.71");
  Echo(server);
  auto client = Connect(server.Url("/api/websocket"));
  Send(*client, R"({"type":"auth"})");
  const WebSocketMessage reply = Receive(*client);
  EXPECT_EQ(reply.data, R"(echo:{"type":"auth"})");
  EXPECT_TRUE(reply.text);
  EXPECT_EQ(server.UpgradeTargets(), std::vector<std::string>{"/api/websocket"});

  // The length is given explicitly because the data starts with a zero byte, which would end a C
  // string at once.
  Only(server)->SendBinary(std::string("\x00\x01\x02", 3));
  const WebSocketMessage binary = Receive(*client);
  EXPECT_FALSE(binary.text);
  EXPECT_EQ(binary.data, std::string("\x00\x01\x02", 3));
  Dispose(client);
}

TEST_F(WebSocketClientTest, AMessageSplitOverFramesArrivesOnceWhole) {
  FakeWebSocketServer server("127.0.0.71");
  auto client = Connect(server.Url());
  Only(server)->SendSplit(R"({"id":1,"type":"result","success":true})", {3, 10, 1});
  // A second message shows that the pieces of the first were joined and none was left over to be
  // received on its own.
  Only(server)->Send("next");
  EXPECT_EQ(Receive(*client).data, R"({"id":1,"type":"result","success":true})");
  EXPECT_EQ(Receive(*client).data, "next");
  Dispose(client);
}

TEST_F(WebSocketClientTest, AMessageOverTheLimitEndsTheConnection) {
  FakeWebSocketServer server("127.0.0.71");
  auto client = Connect(server.Url(), {.max_message_bytes = 1000});
  // Exactly at the limit, so it must still arrive.
  Only(server)->Send(std::string(1000, 'a'));
  EXPECT_EQ(Receive(*client).data.size(), 1000u);
  // One byte over, sent in pieces, so the limit has to hold for the message as a whole and not
  // just for a single frame.
  Only(server)->SendSplit(std::string(1001, 'b'), {600});
  EXPECT_EQ(ReceiveFails(*client).Kind(), WebSocketErrorKind::kMessageTooLarge);
  // Every later call fails with the same end.
  EXPECT_EQ(ReceiveFails(*client).Kind(), WebSocketErrorKind::kMessageTooLarge);
  Dispose(client);
}

TEST_F(WebSocketClientTest, APeersCloseEndsTheConnectionWithItsCode) {
  FakeWebSocketServer server("127.0.0.71");
  auto client = Connect(server.Url());
  Only(server)->Close(4001);
  const WebSocketError closed = ReceiveFails(*client);
  EXPECT_EQ(closed.Kind(), WebSocketErrorKind::kClosed);
  EXPECT_EQ(closed.CloseCode(), 4001);
  // The failed receive has recorded the end, so the send throws before it writes anything.
  EXPECT_THROW(Send(*client, "late"), WebSocketError);
  Dispose(client);
}

// Servers that turn a client away drop the socket right after their close frame, so the
// client's answer meets a reset or an EOF; the peer's code and reason still end the connection.
TEST_F(WebSocketClientTest, APeersCloseKeepsItsCodeAndReasonWhenTheSocketDropsRightAfter) {
  FakeWebSocketServer server("127.0.0.71");
  for (const testing::SocketEnd end : {testing::SocketEnd::kEof, testing::SocketEnd::kReset}) {
    // Whether the read ends in the close frame or in the socket error depends on timing, so both
    // endings are run 20 times, 40 connections in all.
    for (int run = 0; run < 20; ++run) {
      SCOPED_TRACE(::testing::Message()
                   << (end == testing::SocketEnd::kEof ? "eof" : "reset") << " run " << run);
      auto client = Connect(server.Url());
      Only(server)->CloseAndDrop(4009, "Authentication failed.", end);
      const WebSocketError closed = ReceiveFails(*client);
      EXPECT_EQ(closed.Kind(), WebSocketErrorKind::kClosed) << closed.what();
      EXPECT_EQ(closed.CloseCode(), 4009);
      EXPECT_EQ(closed.CloseReason(), "Authentication failed.");
      EXPECT_EQ(ReceiveFails(*client).CloseCode(), 4009) << "later calls end the same way";
      Dispose(client);
      // The next run calls Only, which would find two connections if this one were still listed.
      ASSERT_TRUE(testing::Eventually([&] { return server.OpenConnections().empty(); }));
    }
  }
}

TEST_F(WebSocketClientTest, ADroppedSocketIsALostConnection) {
  FakeWebSocketServer server("127.0.0.71");
  auto client = Connect(server.Url());
  Only(server)->Drop();
  EXPECT_EQ(ReceiveFails(*client).Kind(), WebSocketErrorKind::kConnectionLost);
  Dispose(client);
}

TEST_F(WebSocketClientTest, PingsEveryIntervalAndDropsWhenOneGoesUnanswered) {
  FakeWebSocketServer server("127.0.0.71");
  auto client = Connect(server.Url());
  auto peer = Only(server);
  // Pongs are counted while a read is in progress, so a receive has to be pending for the
  // keep-alive to succeed.
  auto pending =
      core::Spawn(runtime_.GetExecutor(), client->ReceiveAsync(), boost::asio::use_future);

  // Waits until the keep-alive loop has set its timer. Advancing earlier would move the clock
  // before the delay began and shift the times that follow.
  ASSERT_TRUE(clock_.WaitForTimers(1));
  clock_.Advance(10s);
  ASSERT_TRUE(clock_.WaitForTimers(1));
  EXPECT_EQ(peer->PingsSeen(), 0u);
  clock_.Advance(20s);  // 30 s: the first ping, answered while the server reads
  ASSERT_TRUE(testing::Eventually([&] { return peer->PingsSeen() == 1; }));
  // The test cannot observe the pong's arrival. It has to be counted before the clock reaches 50
  // s, or the check there would end the connection.
  std::this_thread::sleep_for(50ms);  // the pong's way back
  ASSERT_TRUE(clock_.WaitForTimers(1));
  // 50 s: the answer check passes and the loop waits the remaining 10 s of the interval.
  clock_.Advance(20s);
  ASSERT_TRUE(clock_.WaitForTimers(1));
  EXPECT_EQ(pending.wait_for(0s), std::future_status::timeout);

  // The fake stops reading after the next message it reads, so the next ping goes unanswered.
  server.SetHandlers(
      {.message = [this](const std::shared_ptr<FakeWsConnection>&, const std::string& m) {
        std::lock_guard lock(mu_);
        received_.push_back(m);
      }});
  peer->SetReading(false);
  Send(*client, "last");
  ASSERT_TRUE(testing::Eventually([&] {
    std::lock_guard lock(mu_);
    return received_.size() == 1;
  }));
  clock_.Advance(10s);  // 60 s: the second ping, which nobody answers
  ASSERT_TRUE(clock_.WaitForTimers(1));
  // 79 s, which is 19 s after the second ping, so the connection must still be open.
  clock_.Advance(19s);
  ASSERT_TRUE(clock_.WaitForTimers(1));
  EXPECT_EQ(pending.wait_for(20ms), std::future_status::timeout);
  // 80 s: the 20 s allowed for the answer are over, and the pending receive fails.
  clock_.Advance(1s);
  ASSERT_EQ(pending.wait_for(5s), std::future_status::ready);
  try {
    pending.get();
    ADD_FAILURE() << "still connected";
  } catch (const WebSocketError& e) {
    EXPECT_EQ(e.Kind(), WebSocketErrorKind::kKeepAliveTimeout);
  }
  Dispose(client);
}

TEST_F(WebSocketClientTest, OpeningGivesUpAfterItsTimeLimitOrWhenCancelled) {
  // A listener that never answers the upgrade: the TCP connection is made by the backlog.
  boost::asio::io_context io;
  // Port 0 lets the system pick a free port. Nothing calls accept, so the upgrade request gets no
  // reply and the connect stays in progress.
  boost::asio::ip::tcp::acceptor silent(io, {boost::asio::ip::make_address("127.0.0.72"), 0});
  const std::string url = "ws://127.0.0.72:" + std::to_string(silent.local_endpoint().port()) + "/";

  auto timed = core::Spawn(runtime_.GetExecutor(),
                           WebSocketClient::ConnectAsync(url, {.connect_timeout = 15s},
                                                         runtime_.GetExecutor(), clock_, {}),
                           boost::asio::use_future);
  ASSERT_TRUE(clock_.WaitForTimers(1));
  // One second short of the 15 s limit, so the attempt must still be running.
  clock_.Advance(14s);
  EXPECT_EQ(timed.wait_for(20ms), std::future_status::timeout);
  clock_.Advance(1s);
  try {
    timed.get();
    ADD_FAILURE() << "connected";
  } catch (const WebSocketError& e) {
    // The limit works by cancelling internally, yet the caller must see a failed connect and not
    // OperationCanceled.
    EXPECT_EQ(e.Kind(), WebSocketErrorKind::kConnectFailed);
  }

  core::CancellationSource cancel;
  auto cancelled = core::Spawn(
      runtime_.GetExecutor(),
      WebSocketClient::ConnectAsync(url, {}, runtime_.GetExecutor(), clock_, cancel.Token()),
      boost::asio::use_future);
  // Gives the attempt time to get under way. No connect limit is set here, so the cancellation is
  // what ends it.
  std::this_thread::sleep_for(20ms);
  cancel.Cancel();
  EXPECT_THROW(cancelled.get(), core::OperationCanceled);
}

TEST_F(WebSocketClientTest, NobodyListeningIsAFailedConnect) {
  boost::asio::io_context io;
  std::uint16_t port = 0;
  {
    // Borrows a free port and releases it at the end of the block, which leaves a port number that
    // nobody listens on.
    boost::asio::ip::tcp::acceptor probe(io, {boost::asio::ip::make_address("127.0.0.73"), 0});
    port = probe.local_endpoint().port();
  }
  EXPECT_EQ(ConnectFails("ws://127.0.0.73:" + std::to_string(port) + "/").Kind(),
            WebSocketErrorKind::kConnectFailed);
  // A wrong scheme is rejected while the address is parsed. It is not a WebSocketError, so
  // ConnectFails would not catch it.
  EXPECT_THROW(Connect("http://127.0.0.73/"), std::invalid_argument);
}

TEST_F(WebSocketClientTest, AbortEndsAReceiveInProgress) {
  FakeWebSocketServer server("127.0.0.71");
  auto client = Connect(server.Url());
  auto pending =
      core::Spawn(runtime_.GetExecutor(), client->ReceiveAsync(), boost::asio::use_future);
  // Lets the read begin. If the abort came first, the receive would still fail with kAborted, from
  // the check made before reading.
  std::this_thread::sleep_for(20ms);
  client->Abort();
  try {
    pending.get();
    ADD_FAILURE() << "received";
  } catch (const WebSocketError& e) {
    EXPECT_EQ(e.Kind(), WebSocketErrorKind::kAborted);
  }
  Dispose(client);
}

// One combination of server certificate and client trust, with the outcome expected from it.
struct TlsCase {
  const char* name;
  bool trusted;  // the client is given the authority
  enum { kLeaf, kWrongName, kExpired, kSelfSigned } certificate;
  bool connects;
};

class WebSocketTlsTest : public WebSocketClientTest,
                         public ::testing::WithParamInterface<TlsCase> {};

TEST_P(WebSocketTlsTest, VerifiesThePeerAgainstItsTrustAndItsName) {
  const TlsCase& c = GetParam();
  testing::TestCertificateAuthority authority;
  testing::TestKeyPair pair;
  switch (c.certificate) {
    case TlsCase::kLeaf:
      // The server is reached by IP address, so that address has to be on the certificate for the
      // match to succeed.
      pair = authority.IssueLeaf({"127.0.0.74", "localhost"});
      break;
    case TlsCase::kWrongName:
      pair = authority.IssueLeaf({"other.test"});
      // Issued by the trusted authority, so only the name can cause the rejection.
      break;
    case TlsCase::kExpired:
      // The address matches, so the name is not what makes this one fail.
      pair = authority.IssueLeaf({"127.0.0.74"}, true);
      break;
    case TlsCase::kSelfSigned:
      // Not issued by the authority the client is given, so trusting that authority does not help.
      pair = testing::TestCertificateAuthority::SelfSigned({"127.0.0.74"});
      break;
  }
  FakeWebSocketServer server("127.0.0.74",
                             FakeWebSocketServer::Tls{pair.certificate_pem, pair.private_key_pem});
  Echo(server);
  WebSocketOptions options;
  // Without this the client knows only the system's trust store, and the test authority is not
  // part of it.
  if (c.trusted) options.extra_trust_pem = authority.CertificatePem();
  if (c.connects) {
    auto client = Connect(server.Url("/api/websocket"), options);
    Send(*client, "hello");
    EXPECT_EQ(Receive(*client).data, "echo:hello");
    Dispose(client);
  } else {
    // The kind matters here: other TLS failures are reported as kConnectFailed.
    EXPECT_EQ(ConnectFails(server.Url("/api/websocket"), options).Kind(),
              WebSocketErrorKind::kCertificateUntrusted);
  }
}

// The fields are name, trusted, certificate and connects. Each failing case departs from the first
// in one respect, and the name becomes the test's suffix, so it may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Certificates, WebSocketTlsTest,
    ::testing::Values(TlsCase{"TrustedLeaf", true, TlsCase::kLeaf, true},
                      TlsCase{"UnknownAuthority", false, TlsCase::kLeaf, false},
                      TlsCase{"OtherName", true, TlsCase::kWrongName, false},
                      TlsCase{"Expired", true, TlsCase::kExpired, false},
                      TlsCase{"SelfSigned", true, TlsCase::kSelfSigned, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lumora::net
