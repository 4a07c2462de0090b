// The engine client against the scripted fake engine on loopback.
#include "bridge/app_client.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "bridge/mcp_protocol.h"
#include "bridge/request_id.h"
#include "engine/base/runtime/spawn.h"
#include "testing/mcp/fake_mcp_engine.h"
#include "testing/mcp/refused_port.h"
#include "testing/virtual_clock.h"

namespace lumora::bridge {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using testing::FakeMcpEngine;
using ::testing::StartsWith;
namespace asio = boost::asio;

// Runs the client on the test's own thread: its coroutines advance only while a helper pumps io_.
// Two clocks are in play. Backoff pauses and request limits follow clock_, which moves only when a
// test advances it, while the limits of Run and Pump are real time and merely keep a broken test
// from hanging.
class AppClientTest : public ::testing::Test {
 protected:
  // The client's loop keeps the client alive, so it has to be disposed here, while io_, log_ and
  // clock_ still exist. A test that disposes the client itself resets client_ first.
  ~AppClientTest() override {
    if (client_) Run(client_->DisposeAsync());
  }

  // Runs `task` on the test's context until it ends; fails the test after `limit`.
  template <class T>
  T Run(core::Task<T> task, std::chrono::milliseconds limit = 10s) {
    std::optional<T> result;
    std::exception_ptr error;
    core::Spawn(io_.get_executor(), std::move(task), [&](std::exception_ptr e, T value) {
      error = e;
      result = std::move(value);
    });
    Pump([&] { return result.has_value() || error; }, limit);
    // Checked before the result, because the callback stores a value even when the task failed.
    if (error) std::rethrow_exception(error);
    if (!result) throw std::runtime_error("the task did not end in time");
    return std::move(*result);
  }
  void Run(core::Task<void> task, std::chrono::milliseconds limit = 10s) {
    // The template needs a value to store, so the void task is wrapped in one that returns true.
    // It is passed as a parameter rather than captured, so that it lives in the wrapper's own
    // frame.
    Run(
        [](core::Task<void> inner) -> core::Task<bool> {
          co_await std::move(inner);
          co_return true;
        }(std::move(task)),
        limit);
  }
  // Handles at most one event per turn and waits no longer than 5 ms for it, so `done` is checked
  // often. It leaves clock_ alone: a pause or request limit cannot run out in here.
  template <class Pred>
  bool Pump(Pred done, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done() && std::chrono::steady_clock::now() < deadline) io_.run_one_for(5ms);
    return done();
  }
  // Runs the context until `done`, letting virtual time pass by `step` whenever the client waits
  // on the clock with more than `other_timers` timers pending (time limits of requests, say).
  template <class Pred>
  bool PumpPassingTime(Pred done, std::chrono::nanoseconds step, std::size_t other_timers = 0,
                       std::chrono::milliseconds limit = 5s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      // Time moves only when the context was idle for 1 ms and an extra timer is pending. With one
      // request waiting, its limit is timer one and a backoff pause is timer two, so 2 > 1 allows
      // a step; during a connect only the limit is pending, and it is not used up.
      if (io_.run_one_for(1ms) == 0 && clock_.PendingTimers() > other_timers) clock_.Advance(step);
    }
    return done();
  }

  std::shared_ptr<AppClient> StartClient(std::uint16_t port, AppClient::Backoff backoff = Fast,
                                         std::size_t max_message_bytes = 1 << 20) {
    AppClient::ScanOptions scan;
    scan.first_port = port;
    // With a single port, each refused connect is one failed scan and so one call of the backoff.
    scan.port_count = 1;
    scan.port_limit = 1s;
    scan.max_message_bytes = max_message_bytes;
    client_ = AppClient::CreateForApp(io_.get_executor(), scan, log_, clock_, std::move(backoff));
    // The count rises when the handler is called. The inner coroutine captures nothing, so its
    // frame does not depend on the outer lambda.
    client_->OnConnected([this]() -> core::Task<void> {
      ++connections_;
      return []() -> core::Task<void> { co_return; }();
    });
    client_->Start();
    return client_;
  }

  // `limit` is virtual time that Run does not advance, so an answer that never comes shows up as
  // Run's exception after ten real seconds, not as an empty result.
  std::optional<json::JsonValue> Invoke(const std::string& tool,
                                        std::chrono::milliseconds limit = 5s) {
    const std::string id = NewRequestId();
    return Run(client_->RequestAsync(McpProtocol::BuildInvoke(id, tool, nullptr), id, limit, {}));
  }

  std::vector<std::string> Lines() {
    std::lock_guard lock(mutex_);
    return lines_;
  }

  static std::chrono::steady_clock::duration Fast(int) { return 10ms; }

  // Order matters here: client_ keeps references to clock_ and log_, and the callback in log_
  // writes to lines_ under mutex_, so each is declared before its user and destroyed after it.
  testing::VirtualClock clock_;
  asio::io_context io_;
  std::mutex mutex_;
  std::vector<std::string> lines_;
  Log log_{[this](std::string_view line) {
    std::lock_guard lock(mutex_);
    lines_.emplace_back(line);
  }};
  std::shared_ptr<AppClient> client_;
  int connections_ = 0;
};

TEST_F(AppClientTest, AnswerMatchedByRequestIdAndDuplicateIgnored) {
  FakeMcpEngine engine;
  engine.SetScript({.duplicate_answers = true});
  StartClient(engine.Port());
  for (const char* tool : {"lights_list", "scenes_list"}) {
    const auto answer = Invoke(tool);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->Find("message")->AsString(), std::string("ran ") + tool);
  }
  EXPECT_THAT(Lines(), ElementsAre("Connected to Lumora on port " + std::to_string(engine.Port())));
}

TEST_F(AppClientTest, RequestWaitsForTheConnectionWithinItsLimit) {
  std::uint16_t port;
  {
    // Held only long enough to learn a port number; the block's end releases it, so the engine can
    // listen there later.
    const testing::RefusedPort reserved;
    port = reserved.Port();
  }
  int scans = 0;
  StartClient(port, [&](int) -> std::chrono::steady_clock::duration {
    ++scans;
    return 10ms;
  });
  // The outer optional is empty while the request runs; the inner one is the request's outcome,
  // empty when no answer came.
  std::optional<std::optional<json::JsonValue>> answer;
  const std::string id = NewRequestId();
  core::Spawn(
      io_.get_executor(),
      client_->RequestAsync(McpProtocol::BuildInvoke(id, "lights_list", nullptr), id, 5s, {}),
      [&](std::exception_ptr, std::optional<json::JsonValue> value) { answer = value; });
  // The third backoff call means two pauses of 10 ms have passed, a small part of the request's 5
  // s. The final 1 stands for the request's own limit timer.
  ASSERT_TRUE(PumpPassingTime([&] { return scans >= 3; }, 10ms, 1));  // the scans find nothing
  ASSERT_FALSE(answer);
  FakeMcpEngine engine(port);
  ASSERT_TRUE(PumpPassingTime([&] { return answer.has_value(); }, 10ms, 1));
  ASSERT_TRUE(*answer);
  EXPECT_EQ((*answer)->Find("success")->AsBool(), true);
}

TEST_F(AppClientTest, RequestWithoutConnectionYieldsNothingWithinItsLimit) {
  const testing::RefusedPort nothing;
  StartClient(nothing.Port());
  std::optional<std::optional<json::JsonValue>> answer;
  const std::string id = NewRequestId();
  const core::TimePoint start = clock_.Now();
  core::Spawn(
      io_.get_executor(),
      client_->RequestAsync(McpProtocol::BuildInvoke(id, "lights_list", nullptr), id, 200ms, {}),
      [&](std::exception_ptr, std::optional<json::JsonValue> value) { answer = value; });
  // Each 10 ms step ends one backoff pause, so about twenty failed scans go by before the 200 ms
  // limit ends the request.
  ASSERT_TRUE(PumpPassingTime([&] { return answer.has_value(); }, 10ms, 1));
  EXPECT_FALSE(*answer);
  EXPECT_GE(clock_.Now() - start, 200ms) << "nothing came before the limit";
  EXPECT_TRUE(Lines().empty()) << "refused ports are silent";
}

TEST_F(AppClientTest, UnreadableEngineMessagesAreLoggedAndTheConnectionStays) {
  FakeMcpEngine engine;
  StartClient(engine.Port());
  ASSERT_TRUE(Invoke("lights_list"));
  // Of these five only the third, which lacks its payload, and the fourth, which is not JSON, are
  // errors. An unknown event, a message without an event and an id nobody waits for are passed
  // over silently.
  engine.Broadcast(R"({"event":"lightsChanged","payload":{}})");
  engine.Broadcast(R"({"payload":{"requestId":"x"}})");
  engine.Broadcast(R"({"event":"mcpInvokeResult"})");
  engine.Broadcast("not json");
  engine.Broadcast(R"({"event":"mcpInvokeResult","payload":{"requestId":"nobody-waits"}})");
  ASSERT_TRUE(Invoke("scenes_list"));
  const auto lines = Lines();
  // The connection line plus the two errors.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_THAT(lines[1], StartsWith("Error processing WebSocket message: "));
  EXPECT_THAT(lines[2], StartsWith("Error processing WebSocket message: "));
  EXPECT_EQ(connections_, 1);
}

TEST_F(AppClientTest, AnswerInSeveralFragmentsArrivesWhole) {
  FakeMcpEngine engine;
  // Dispatch parses each message it is given as complete JSON, so the channel has to join the
  // fragments first.
  engine.SetScript({.fragmented = true});
  StartClient(engine.Port());
  const auto answer = Invoke("effects_play");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->Find("message")->AsString(), "ran effects_play");
}

TEST_F(AppClientTest, BackoffGrowsWhileNothingAnswersAndStartsOverAfterALoss) {
  std::uint16_t port;
  {
    const testing::RefusedPort reserved;
    port = reserved.Port();
  }
  std::vector<int> failed_scans;
  StartClient(port, [&](int n) -> std::chrono::steady_clock::duration {
    failed_scans.push_back(n);
    return 5ms;
  });
  // No request is pending in this test, so the backoff pause is the only timer and the default of
  // 0 other timers fits.
  ASSERT_TRUE(PumpPassingTime([&] { return failed_scans.size() >= 3; }, 5ms));
  auto engine = std::make_unique<FakeMcpEngine>(port);
  ASSERT_TRUE(PumpPassingTime([&] { return connections_ == 1; }, 5ms));
  // Splits the record at the loss: with three failures before the connection it reads 1, 2, 3 and
  // then 1, 2.
  const std::size_t before_loss = failed_scans.size();
  engine.reset();
  ASSERT_TRUE(PumpPassingTime([&] { return failed_scans.size() >= before_loss + 2; }, 5ms));
  for (std::size_t i = 0; i < before_loss; ++i) EXPECT_EQ(failed_scans[i], static_cast<int>(i + 1));
  EXPECT_EQ(failed_scans[before_loss], 1);
  EXPECT_EQ(failed_scans[before_loss + 1], 2);
}

TEST(AppClientBackoff, DoublesFrom250UpTo3000) {
  // 5 is the first count where the cap matters, and 1000 shows that a long outage does not shift
  // too far.
  const std::vector<std::pair<int, int>> table = {{1, 250},  {2, 500},  {3, 1000},   {4, 2000},
                                                  {5, 3000}, {6, 3000}, {1000, 3000}};
  for (const auto& [n, ms] : table) {
    EXPECT_EQ(AppClient::DefaultBackoff(n), std::chrono::milliseconds(ms)) << n;
  }
}

TEST_F(AppClientTest, ReconnectsAtOnceWhenTheEngineCloses) {
  FakeMcpEngine engine;
  // Nobody advances the clock, so one failed scan would leave the client in an hour's pause.
  // Reaching the second connection therefore shows that a loss is followed by a connect without
  // any pause.
  StartClient(engine.Port(), [](int) -> std::chrono::steady_clock::duration { return 1h; });
  ASSERT_TRUE(Pump([&] { return connections_ == 1; }, 5s));
  engine.CloseConnections();
  ASSERT_TRUE(Pump([&] { return connections_ == 2; }, 5s));
  ASSERT_TRUE(Invoke("lights_list"));
  EXPECT_TRUE(engine.ClientCloses().empty()) << "the engine's close needs no close of ours";
}

TEST_F(AppClientTest, SendWhileDisconnectedIsDroppedSilently) {
  const testing::RefusedPort nothing;
  StartClient(nothing.Port());
  Run(client_->SendAsync(McpProtocol::BuildRegister()));
  EXPECT_FALSE(client_->IsConnected());
  EXPECT_TRUE(Lines().empty());
}

TEST_F(AppClientTest, DisposeClosesNormallyWithBye) {
  FakeMcpEngine engine;
  StartClient(engine.Port());
  ASSERT_TRUE(Pump([&] { return connections_ == 1; }, 5s));
  Run(client_->DisposeAsync());
  // Keeps the fixture's destructor from disposing the client a second time.
  client_.reset();
  ASSERT_TRUE(engine.WaitForClientClose(5s));
  const auto closes = engine.ClientCloses();
  // Both DisposeAsync and the connection loop dispose the channel, yet the engine must see a
  // single close. Code 1000 is WebSocket's normal closure.
  ASSERT_EQ(closes.size(), 1u);
  EXPECT_EQ(closes[0].code, 1000);
  EXPECT_EQ(closes[0].reason, "bye");
}

TEST_F(AppClientTest, OversizedEngineMessageIsRefusedAndTheClientReconnects) {
  FakeMcpEngine engine;
  // The array alone is 4100 bytes, 4096 letters plus brackets and quotes, against the limit of
  // 1024 given to the client below.
  engine.SetScript({.tools_json = "[\"" + std::string(4096, 'x') + "\"]"});
  StartClient(engine.Port(), Fast, 1024);
  const std::string id = NewRequestId();
  std::optional<std::optional<json::JsonValue>> answer;
  core::Spawn(io_.get_executor(),
              client_->RequestAsync(McpProtocol::BuildGetTools(id), id, 300ms, {}),
              [&](std::exception_ptr, std::optional<json::JsonValue> value) { answer = value; });
  const std::string refused = "Message from Lumora over 1024 bytes refused; reconnecting";
  ASSERT_TRUE(Pump([&] { return ::testing::Value(Lines(), ::testing::Contains(refused)); }, 5s));
  // The client does not repeat the request on the new connection, so the oversized answer is not
  // asked for again.
  ASSERT_TRUE(Pump([&] { return connections_ == 2; }, 5s));
  EXPECT_FALSE(answer) << "the answer was refused, the request waits on";
  // The request outlived the reconnect in pending_; only its own limit, reached exactly here, ends
  // it.
  clock_.Advance(300ms);
  ASSERT_TRUE(Pump([&] { return answer.has_value(); }, 5s));
  EXPECT_FALSE(*answer);
}

// The engine's own port range: the first port holds the connection without a handshake, the next
// ones refuse, and the engine listens on the sixth.
TEST_F(AppClientTest, ScanOfTheEngineRangeSkipsSilentAndRefusingPorts) {
  asio::io_context other;
  // Nothing accepts on this socket, but the system still completes the TCP connect from the listen
  // backlog. The handshake then gets no reply, and only port_limit moves the scan on.
  asio::ip::tcp::acceptor silent(other, {asio::ip::make_address_v4("127.0.0.1"), 28120});
  FakeMcpEngine engine(28125);
  // The defaults cover 28120 to 28130. The test uses these fixed ports, so 28120 and 28125 must be
  // free on the machine and no WebSocket server may answer on those between.
  AppClient::ScanOptions scan;
  scan.port_limit = 300ms;
  auto channel = Run(AppClient::ScanForApp(io_.get_executor(), scan, log_, {}));
  ASSERT_TRUE(channel);
  EXPECT_THAT(Lines(), ElementsAre("Connected to Lumora on port 28125"));
  // The scan ran without a client, so the fixture has nothing to dispose and the channel is closed
  // here.
  Run(channel->DisposeAsync());
}

}  // namespace
}  // namespace lumora::bridge
