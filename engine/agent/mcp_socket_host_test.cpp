// The agent socket over real loopback sockets: the port range, the handshake and who may open a
// session, the framing's limits, long-running calls, coalesced light updates on virtual time and
// the change source of each session's calls.
#include "engine/agent/mcp_socket_host.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>
#include <deque>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/agent/light_controller_directory.h"
#include "engine/agent/mcp_handshake.h"
#include "engine/agent/mcp_wire.h"
#include "engine/base/runtime/runtime.h"
#include "engine/core/model/argument_error.h"
#include "engine/core/model/light_change_context.h"
#include "engine/core/model/settings_light_group_store.h"
#include "testing/eventually.h"
#include "testing/fake_lights.h"
#include "testing/in_memory_settings.h"
#include "testing/virtual_clock.h"
#include "testing/ws/raw_ws_client.h"

namespace lumora::agent {
namespace {

using namespace std::chrono_literals;
using testing::Eventually;
using testing::RawWsClient;

// Stands in for the scenes the tool service needs: nothing is active, active_changed is not raised
// by the stub itself, and a request completes at once with an empty report.
struct NoScenes final : IAgentScenes {
  core::Event<> active_changed;
  std::vector<scenes::SceneDefinition> Snapshot() const override { return {}; }
  std::optional<std::string> ActiveSceneId() const override { return std::nullopt; }
  core::Event<>& ActiveChanged() override { return active_changed; }
  core::Task<scenes::SceneApplyReport> RequestAsync(
      std::string, std::vector<std::shared_ptr<core::ILightController>>, bool,
      core::CancellationToken) override {
    co_return scenes::SceneApplyReport{};
  }
};

// Presets without a catalogue. Evaluate and ApplyAsync still answer with plain success, so a call
// that reached them would neither block nor fail.
struct NoPresets final : IAgentPresets {
  std::vector<scenes::PresetDefinition> Catalogue() const override { return {}; }
  std::optional<std::string> ShowingPresetIdFor(const core::ILightController*) const override {
    return std::nullopt;
  }
  scenes::PresetFit Evaluate(const scenes::PresetDefinition&,
                             const core::ILightController*) const override {
    return scenes::PresetFit::Fits();
  }
  core::Task<core::ApplyResult> ApplyAsync(scenes::PresetDefinition,
                                           std::shared_ptr<core::ILightController>,
                                           core::CancellationToken) override {
    co_return core::ApplyResult{};
  }
};

// Effects that record the change source of each call and, while closed, hold every call until
// the test lets one go.
struct GatedEffects final : IAgentEffects {
  bool CanPlay(const std::shared_ptr<core::ILightController>&) const override { return true; }
  std::vector<std::pair<std::string, bool>> Grade(
      const std::shared_ptr<core::ILightController>& c) const override {
    return {{c->Id(), true}};
  }
  // The change source is noted before the fail and open checks, so a call that throws or is held
  // counts in Calls() as well. The source and the held gate are stored under one lock: a test that
  // sees Calls() == 8 after Close() knows that eight gates can be released.
  core::Task<std::vector<scenes::LightEffectPlayResult>> PlayAsync(
      std::shared_ptr<core::ILightController>, std::string, std::optional<util::Color>,
      core::CancellationToken token) override {
    // Copies of a Completion share one outcome: the copy put in held is what the test completes,
    // and this one is what the call waits on.
    core::Completion<> gate;
    {
      std::lock_guard lock(mu);
      sources.push_back(core::LightChangeContext::Source());
      if (fail) throw std::runtime_error("the effect broke");
      if (open) {
        // An open gate is completed before it is waited on, so the call finishes without the
        // test's help.
        gate.TrySetResult();
      } else {
        held.push_back(gate);
      }
    }
    // The lock has been let go by now. A suspended call may resume on another thread, and a
    // std::mutex has to be unlocked by the thread that locked it.
    co_await gate.Wait(token);
    co_return std::vector<scenes::LightEffectPlayResult>{};
  }
  // Affects later calls only, and nothing sets open back to true: from here on each call needs its
  // own ReleaseOne().
  void Close() {
    std::lock_guard lock(mu);
    open = false;
  }
  // Lets the oldest held call go, so the first call started is the first to finish. At least one
  // call must be held, since front() of an empty deque is undefined; tests wait on Calls() first.
  // The gate is completed outside the lock, so code that it resumes may take mu itself.
  void ReleaseOne() {
    core::Completion<> first;
    {
      std::lock_guard lock(mu);
      first = held.front();
      held.pop_front();
    }
    first.TrySetResult();
  }
  // Counts the calls that have started, finished or not; the number never goes down during a test.
  std::size_t Calls() const {
    std::lock_guard lock(mu);
    return sources.size();
  }
  std::vector<core::LightChangeSource> Sources() const {
    std::lock_guard lock(mu);
    return sources;
  }

  mutable std::mutex mu;
  bool open = true;
  bool fail = false;
  std::deque<core::Completion<>> held;
  std::vector<core::LightChangeSource> sources;
};

// The id is spliced in without escaping, so it must hold no quotes or backslashes. Spaces are
// fine, which lets row names serve as ids.
std::string Tools(const std::string& id) {
  return R"({"event":"getMcpTools","payload":{"requestId":")" + id + R"("}})";
}
// args is raw JSON and goes in unquoted: "{}" becomes an empty object, not a string.
std::string Invoke(const std::string& id, const std::string& tool, const std::string& args) {
  return R"({"event":"invokeMcpTool","payload":{"requestId":")" + id + R"(","toolId":")" + tool +
         R"(","arguments":)" + args + "}}";
}
// A long-running call. It ends in GatedEffects::PlayAsync, so its answer comes only once the gate
// is open or released. "desk" is the id of the fixture's one light.
std::string Play(const std::string& id) {
  return Invoke(id, "effects_play", R"({"lightId":"desk","effectId":"pulse"})");
}
// Carries no requestId: the reply is a lights message, which a test has to read before it looks
// for the answer to a later request.
constexpr const char* kSubscribe = R"({"event":"subscribeLights","payload":{}})";

// Gives an empty id when the payload or the id is missing. Callers pass "{}" in place of a message
// that did not come, so a failed read shows up as a mismatch of ids instead of a parse error.
std::string RequestIdOf(const std::string& message) {
  const auto parsed = json::JsonValue::Parse(message);
  const auto* payload = parsed.Find("payload");
  const auto* id = payload != nullptr ? payload->Find("requestId") : nullptr;
  return id != nullptr ? id->AsString("requestId") : "";
}

// Holds everything a host points to. Members are destroyed in reverse order, so the host goes
// before the service, the lights, the clock and the runtime. may_control, log_mu and log are
// declared after the host and go before it, although its callbacks use them: that is why TearDown
// ends the host's tasks first.
struct HostTest : ::testing::Test {
  core::Runtime runtime{2, 1};
  testing::VirtualClock clock;
  std::shared_ptr<testing::InMemorySettingsService> settings =
      std::make_shared<testing::InMemorySettingsService>();
  core::LightManager lights{[](std::string_view) {}};
  core::LightGroupService groups{std::make_shared<core::SettingsLightGroupStore>(settings),
                                 &lights};
  std::shared_ptr<testing::FakeLight> desk = std::make_shared<testing::FakeLight>("desk", "Desk");
  NoScenes scene_fake;
  NoPresets preset_fake;
  GatedEffects effects;
  std::unique_ptr<LightControllerDirectory> directory;
  std::unique_ptr<LightMcpToolService> service;
  std::unique_ptr<McpSocketHost> host;
  // Atomic because a test flips it from its own thread while the host asks for it from the
  // runtime's threads.
  std::atomic<bool> may_control{true};
  mutable std::mutex log_mu;
  std::vector<std::string> log;

  // A valid set of options that a test then alters in one or two places. Since the clock is
  // virtual, no limit, retry or coalescing period runs out until the test advances it. The
  // callbacks capture the fixture, so they are valid only as long as it lives.
  McpSocketHost::Options BaseOptions() {
    McpSocketHost::Options options;
    options.run_on_ui = [](std::function<void()> work) { work(); };
    // Called from the host's own loops while the test reads the log, hence the lock.
    options.log = [this](std::string_view line) {
      std::lock_guard lock(log_mu);
      log.emplace_back(line);
    };
    options.can_control_lights = [this] { return may_control.load(); };
    options.first_port = 0;  // any free port
    options.port_count = 1;
    options.executor = runtime.GetExecutor();
    options.clock = &clock;
    return options;
  }

  // Leaves the host unstarted, so that a test can change its options or the fakes first.
  void SetUp() override {
    lights.Add(desk);
    directory = std::make_unique<LightControllerDirectory>(&lights, &groups);
    service =
        std::make_unique<LightMcpToolService>(directory.get(), &scene_fake, &preset_fake, &effects);
  }
  // Replaces any earlier host. A test that starts several disposes of each one first, because the
  // assignment alone would only run the old host's destructor.
  void StartHost(McpSocketHost::Options options) {
    host = std::make_unique<McpSocketHost>(service.get(), std::move(options));
    host->Start();
  }
  void StartHost() { StartHost(BaseOptions()); }
  // Runs after failed assertions as well. A test that has already disposed of its host is covered
  // both ways: either it reset the pointer, or the second disposal returns at once.
  void TearDown() override {
    if (host) core::BlockOn(runtime.GetExecutor(), host->DisposeAsync());
  }

  // Throws when the host found no port, so a test stops here and does not connect to an arbitrary
  // one.
  std::uint16_t Port() const { return host->Port().value(); }
  // Uses EXPECT because ASSERT macros work only in functions that return void. A client whose
  // handshake failed is still returned, and the test goes on with its failure recorded.
  std::unique_ptr<RawWsClient> OpenClient() {
    auto client = std::make_unique<RawWsClient>(Port());
    EXPECT_TRUE(client->Open());
    return client;
  }
  // Polls, because the host logs from its own threads and a client may see the connection end
  // before the line is written. The lock is taken anew for each look, so the host can append in
  // between. The whole line has to match, and lines from earlier in the same test count too.
  bool Logged(const std::string& line) const {
    return Eventually([&] {
      std::lock_guard lock(log_mu);
      return std::find(log.begin(), log.end(), line) != log.end();
    });
  }
  // For lines with a tail that the test cannot know, such as the system's error text after "MCP
  // accept failed: ".
  bool LoggedStart(const std::string& start) const {
    return Eventually([&] {
      std::lock_guard lock(log_mu);
      return std::any_of(log.begin(), log.end(),
                         [&](const std::string& l) { return l.starts_with(start); });
    });
  }
};

// Binds `count` listeners on consecutive free ports; the first port, or none.
std::optional<std::uint16_t> TakeFreeBlock(boost::asio::io_context& io, int count,
                                           std::vector<boost::asio::ip::tcp::acceptor>& taken) {
  using boost::asio::ip::tcp;
  // The start depends on the process id, so that test processes running side by side seldom try
  // the same ports: id 1234 gives 41000 + 234 * 40 = 50360. The largest start is 60960 and base
  // stays below 64000, so base + i fits in 16 bits for a block of 11. The step of 37 is wider than
  // such a block, so no port is tried twice.
  for (int base = 41000 + static_cast<int>(getpid() % 500) * 40; base < 64000; base += 37) {
    // Closes the listeners of the attempt that failed before the next block is tried.
    taken.clear();
    bool ok = true;
    for (int i = 0; i < count && ok; ++i) {
      tcp::acceptor acceptor(io);
      boost::system::error_code error;
      acceptor.open(tcp::v4(), error);
      // Each step runs only if the one before it succeeded. A port in use is an ordinary outcome
      // here, so the overloads that report through error are used and not those that throw.
      if (!error) {
        acceptor.bind(
            {boost::asio::ip::make_address_v4("127.0.0.1"), static_cast<std::uint16_t>(base + i)},
            error);
      }
      if (!error) acceptor.listen(16, error);
      ok = !error;
      // Added in port order: element i listens on base + i, and the caller counts on that when it
      // frees the end of the block.
      if (ok) taken.push_back(std::move(acceptor));
    }
    if (ok) return static_cast<std::uint16_t>(base);
  }
  return std::nullopt;
}

TEST_F(HostTest, TheFirstFreePortOfTheRange) {
  struct Row {
    int taken;
    std::optional<int> listening;  // offset from the first port
  };
  // The three cases are the first port free, only the last one free, and none free.
  for (const Row& row : std::vector<Row>{{0, 0}, {10, 10}, {11, std::nullopt}}) {
    boost::asio::io_context io;
    std::vector<boost::asio::ip::tcp::acceptor> block;
    const auto first = TakeFreeBlock(io, 11, block);
    ASSERT_TRUE(first);
    // Erasing a listener closes it and frees its port. With taken = 10 the listeners on first to
    // first + 9 stay, so the host has to end up on first + 10; with taken = 11 nothing is freed.
    block.erase(block.begin() + row.taken, block.end());
    auto options = BaseOptions();
    options.first_port = *first;
    options.port_count = 11;
    StartHost(std::move(options));
    if (row.listening) {
      EXPECT_EQ(host->Port(), *first + *row.listening) << row.taken;
      EXPECT_TRUE(Logged("MCP host listening on 127.0.0.1:" + std::to_string(*host->Port())));
    } else {
      EXPECT_FALSE(host->Port()) << row.taken;
      EXPECT_TRUE(
          Logged("MCP host could not bind any port in 28120-28130; MCP is unavailable this run."));
      // A change with nobody to tell costs nothing.
      desk->ReportBrightness(10);
      EXPECT_EQ(clock.PendingTimers(), 0U);
    }
    core::BlockOn(runtime.GetExecutor(), host->DisposeAsync());
    host.reset();
  }
}

TEST_F(HostTest, HandshakeVariants) {
  StartHost();
  // Built by the same helper the host's code offers, so it could not reveal an error in that
  // helper. The "plain" row therefore spells out the whole head as fixed text.
  const std::string sample = McpHandshake::SwitchingProtocols(RawWsClient::kSampleKey);
  // Has no Host line and no closing blank line: each row puts its own request line and Host in
  // front and adds the last line break.
  const std::string upgrade =
      "Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Version: 13\r\n"
      "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n";
  struct Row {
    std::string name;
    std::string request;
    std::string response;  // the whole head; empty: nothing at all
    std::string logged;    // empty: nothing
  };
  // Most refused rows differ from a valid request in one respect, so the logged reason points at
  // it. The POST with only a key also lacks Host and Upgrade, yet is refused for its method, which
  // shows that the method is judged first. Forty base64 characters decode to 40 / 4 * 3 = 30
  // bytes, so that key is well formed and only its length is wrong. The rows with an Origin and a
  // foreign Host are complete upgrades otherwise.
  const std::vector<Row> rows = {
      {"plain", RawWsClient::UpgradeRequest("Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ=="),
       "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: "
       "Upgrade\r\nSec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n\r\n",
       ""},
      {"lower case, padded",
       RawWsClient::UpgradeRequest("  sec-websocket-key  :  dGhlIHNhbXBsZSBub25jZQ==  "), sample,
       ""},
      {"localhost with a port", "GET / HTTP/1.1\r\nHost: localhost:28120\r\n" + upgrade + "\r\n",
       sample, ""},
      {"IPv6 loopback", "GET / HTTP/1.1\r\nHost: [::1]:28120\r\n" + upgrade + "\r\n", sample, ""},
      {"a POST with a key", "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\n" + upgrade + "\r\n",
       std::string(McpHandshake::kMethodNotAllowed),
       "MCP connection rejected: the method POST is not GET."},
      {"a POST with only a key",
       "POST / HTTP/1.1\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n",
       std::string(McpHandshake::kMethodNotAllowed),
       "MCP connection rejected: the method POST is not GET."},
      {"a GET with only a key",
       "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n",
       std::string(McpHandshake::kBadRequest), "MCP connection rejected: not a WebSocket upgrade."},
      {"no key", RawWsClient::UpgradeRequest(""), std::string(McpHandshake::kBadRequest),
       "MCP connection rejected: not a WebSocket upgrade."},
      {"empty key", RawWsClient::UpgradeRequest("Sec-WebSocket-Key:"),
       std::string(McpHandshake::kBadRequest),
       "MCP connection rejected: Sec-WebSocket-Key is not 16 bytes in base64."},
      {"a key of 30 bytes",
       RawWsClient::UpgradeRequest("Sec-WebSocket-Key: " + std::string(40, 'k')),
       std::string(McpHandshake::kBadRequest),
       "MCP connection rejected: Sec-WebSocket-Key is not 16 bytes in base64."},
      {"version 8",
       "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
       "Sec-WebSocket-Version: 8\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n",
       std::string(McpHandshake::kUpgradeRequired),
       "MCP connection rejected: Sec-WebSocket-Version \"8\" is not 13."},
      {"HTTP/1.0", "GET / HTTP/1.0\r\nHost: 127.0.0.1\r\n" + upgrade + "\r\n",
       std::string(McpHandshake::kBadRequest),
       "MCP connection rejected: HTTP/1.0 is older than HTTP/1.1."},
      {"a page's origin",
       RawWsClient::UpgradeRequest("Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==",
                                   "Origin: http://example.com\r\n"),
       std::string(McpHandshake::kForbidden),
       "MCP connection rejected: Origin \"http://example.com\" is not allowed."},
      {"a name of the page's own",
       "GET / HTTP/1.1\r\nHost: rebound.example:28120\r\n" + upgrade + "\r\n",
       std::string(McpHandshake::kForbidden),
       "MCP connection rejected: Host \"rebound.example:28120\" is not a loopback name."},
  };
  // A new connection for each row, because a refused one is closed and an accepted one has become
  // a session.
  for (const Row& row : rows) {
    RawWsClient client(Port());
    ASSERT_TRUE(client.SendRaw(row.request)) << row.name;
    EXPECT_EQ(client.ReadResponseHead(), row.response) << row.name;
    if (row.response.starts_with("HTTP/1.1 101")) {
      // The session is open: it answers.
      ASSERT_TRUE(client.SendText(Tools("t1"))) << row.name;
      const auto answer = client.ReadMessage();
      EXPECT_EQ(answer, McpWire::BuildToolList("t1", LightTools::All())) << row.name;
    } else {
      // The client waits for the connection to end as well: a refusal is an answer followed by a
      // close, not an answer on a connection that stays open.
      EXPECT_TRUE(client.WaitForEnd()) << row.name;
      EXPECT_TRUE(Logged(row.logged)) << row.name;
    }
  }
  // A peer that leaves before its request ends is answered nothing.
  {
    // The client is destroyed at the end of the block, with the request's blank line never sent;
    // that is how the peer leaves early.
    RawWsClient client(Port());
    ASSERT_TRUE(client.SendRaw("GET / HTTP/1.1\r\n"));
  }
  EXPECT_TRUE(Logged("MCP connection rejected: it closed before its request."));
}

TEST_F(HostTest, AHeaderBlockThatFillsTheBufferIsRefused) {
  StartHost();
  RawWsClient client(Port());
  std::string request = RawWsClient::UpgradeRequest("Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==");
  // Cuts off the final line break, which ended the header block, and keeps the one that ends the
  // last header, so filler lines can follow.
  request.resize(request.size() - 2);  // no blank line yet
  while (request.size() < McpHandshake::kBufferBytes + 100) request += "X-Filler: 0123456789\r\n";
  // Each filler line adds 22 bytes, so the request ends up 100 to 121 bytes longer than the
  // buffer. The buffer is therefore full before any end of the headers could be found.
  ASSERT_TRUE(client.SendRaw(request));
  EXPECT_EQ(client.ReadResponseHead(), McpHandshake::kHeadersTooLarge);
  EXPECT_TRUE(Logged("MCP connection rejected: the headers do not end within 8192 bytes."));
}

TEST_F(HostTest, AnotherUsersConnectionIsClosed) {
  if (geteuid() != 0) GTEST_SKIP() << "switching to another user needs root";
  StartHost();
  const std::uint16_t port = Port();
  // Built before the fork, because the child must not allocate memory.
  const std::string request =
      RawWsClient::UpgradeRequest("Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==");
  // Only the calling thread exists in the child. A lock that one of the runtime's threads held at
  // this moment, such as the heap's, would stay locked there for good, which is why the child
  // keeps to system calls and leaves with _exit, without running destructors or the test
  // framework's exit code.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  // The group is changed before the user, since a process that has given up root may no longer
  // change its group. Exit codes tell the failures apart: 3 for the switch of user, 4 for the
  // connection, 1 for a byte received or a timeout.
  if (child == 0) {
    // Only system calls from here on: 0 when the host closed without answering.
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Bounds the wait for a host that neither answers nor closes: after 5 seconds recv fails with
    // an error other than ECONNRESET and the child exits with 1.
    timeval limit{5, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) _exit(4);
    // A failed send means that the host had already closed, which is the result wanted.
    // MSG_NOSIGNAL matters: without it a SIGPIPE could kill the child, and WIFEXITED would then be
    // false in the parent.
    if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) < 0) _exit(0);
    char byte = 0;
    const ssize_t n = recv(fd, &byte, 1, 0);
    // Closing a socket that still has unread data resets the connection, so a host that closes
    // without reading the request may show up as ECONNRESET and not as an orderly end. Both count
    // as closed.
    _exit(n == 0 || (n < 0 && errno == ECONNRESET) ? 0 : 1);
  }
  int status = 0;
  // Asks without blocking, so a child that hangs fails the assertion instead of stalling the test
  // run. A successful call also reaps the child.
  ASSERT_TRUE(Eventually([&] { return waitpid(child, &status, WNOHANG) == child; }));
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(Logged("MCP connection rejected: the peer belongs to another user."));
  // The host's own user is still let in.
  auto own = OpenClient();
}

// Fills `fds` with connected sockets that never send a byte, -1 for one that could not connect.
// System calls only, so that a forked child may call it.
void OpenIdle(std::uint16_t port, std::vector<int>& fds) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  for (int& fd : fds) {
    // If socket() fails it returns -1 itself, so the connect is skipped and the entry already has
    // the value that marks a failure.
    fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      close(fd);
      fd = -1;
    }
  }
}

std::size_t CountConnected(const std::vector<int>& fds) {
  return static_cast<std::size_t>(
      std::count_if(fds.begin(), fds.end(), [](int fd) { return fd >= 0; }));
}

// Room for this many descriptors in this process; false when the hard limit is lower.
bool RoomForDescriptors(rlim_t wanted) {
  // Raises the soft limit when the hard limit allows it. The raise holds for the rest of the
  // process, not just for the calling test.
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_max < wanted) return false;
  if (limit.rlim_cur >= wanted) return true;
  limit.rlim_cur = wanted;
  return setrlimit(RLIMIT_NOFILE, &limit) == 0;
}

// Counts exact matches. Logged() can only tell that a line was written at least once, whereas the
// flood test needs to know how often.
std::size_t CountLines(const std::vector<std::string>& log, std::mutex& mu,
                       const std::string& line) {
  std::lock_guard lock(mu);
  return static_cast<std::size_t>(std::count(log.begin(), log.end(), line));
}

// 2,000 connections that never send a byte, from the host's own user or from another: the host
// holds at most 16 of its own user's waiting and none of the other's, and a client that sends its
// request is answered beside them, long before any handshake limit (the clock never moves).
TEST_F(HostTest, AFloodOfIdleConnectionsLeavesAGoodClientAnswered) {
  constexpr int kFlood = 2000;
  // With the host's own user flooding, both ends of each connection are descriptors of this
  // process: 2 * 2000 = 4000. The remaining 2000 leave room for everything else.
  if (!RoomForDescriptors(3 * kFlood)) GTEST_SKIP() << "too few descriptors allowed";
  StartHost();
  const std::uint16_t port = Port();
  struct Row {
    std::string name;
    bool other_user;
  };
  for (const Row& row : std::vector<Row>{{"own user", false}, {"another user", true}}) {
    if (row.other_user && geteuid() != 0) {
      std::printf("skipped \"%s\": switching to another user needs root\n", row.name.c_str());
      continue;
    }
    // Given its full size before the fork, so that the child can fill its copy without allocating.
    std::vector<int> fds(kFlood, -1);
    pid_t child = -1;
    // The pipe is used in both directions of time: the child's byte tells that its connections
    // stand, and later the parent's closing of the read end tells the child to go.
    int done[2] = {-1, -1};
    if (!row.other_user) {
      OpenIdle(port, fds);
      ASSERT_EQ(CountConnected(fds), static_cast<std::size_t>(kFlood)) << row.name;
    } else {
      ASSERT_EQ(pipe(done), 0);
      child = fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        // Only system calls from here on; holds its connections until the pipe closes.
        close(done[0]);
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
        OpenIdle(port, fds);
        char ready = 'y';
        // One failed connection is enough to turn the answer into 'n'.
        for (int fd : fds) ready = fd < 0 ? 'n' : ready;
        if (write(done[1], &ready, 1) != 1) _exit(4);
        // The write end reports an error once no process holds the read end open any more. This
        // works only because the child closed its own copy of the read end at the start. The 60
        // seconds bound the child's life if the parent never gets that far.
        pollfd gone{done[1], POLLERR | POLLHUP, 0};
        poll(&gone, 1, 60000);
        _exit(0);
      }
      // Without this the parent would itself keep the pipe open for writing. As it is, a child
      // that exits early closes the last write end, the poll below returns at once, and the read
      // gets 0 bytes and fails the assertion.
      close(done[1]);
      pollfd ready_fd{done[0], POLLIN, 0};
      ASSERT_EQ(poll(&ready_fd, 1, 30000), 1) << row.name;
      char ready = 0;
      ASSERT_EQ(read(done[0], &ready, 1), 1);
      EXPECT_EQ(ready, 'y') << row.name;
    }

    // Opened while all the idle connections are still held by their owner, so the answer shows
    // that the flood does not keep a new client out.
    auto good = OpenClient();
    good->SendText(Tools(row.name));
    EXPECT_EQ(RequestIdOf(good->ReadMessage().value_or("{}")), row.name);

    if (row.other_user) {
      EXPECT_TRUE(Eventually([&] {
        return CountLines(log, log_mu,
                          "MCP connection rejected: the peer belongs to another user.") >= kFlood;
      }));
      // Closes the last read end, which wakes the child from its poll and lets it exit with 0.
      close(done[0]);
      int status = 0;
      ASSERT_TRUE(Eventually([&] { return waitpid(child, &status, WNOHANG) == child; }));
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << row.name;
    } else {
      // Each connection beyond the sixteenth waiting one cuts the oldest, so 2000 idle connections
      // cause at least 2000 - 16 = 1984 cuts. The good client's own handshake may cut one more,
      // hence the comparison with >=.
      EXPECT_TRUE(Eventually([&] {
        return CountLines(log, log_mu,
                          "MCP connection dropped: 16 handshakes were waiting already.") >=
               kFlood - 16;
      }));
      for (int fd : fds) close(fd);
    }
  }
}

TEST_F(HostTest, ConnectionsBeyondTheLimitAreRefused) {
  auto options = BaseOptions();
  options.max_connections = 2;
  StartHost(std::move(options));
  auto first = OpenClient();
  auto second = OpenClient();
  {
    RawWsClient third(Port());
    ASSERT_TRUE(third.SendRaw(
        RawWsClient::UpgradeRequest("Sec-WebSocket-Key: " + std::string(RawWsClient::kSampleKey))));
    EXPECT_EQ(third.ReadResponseHead(), "");
    EXPECT_TRUE(Logged("MCP connection rejected: 2 connections are open already."));
  }
  // A session that ends gives its place back.
  second.reset();
  std::unique_ptr<RawWsClient> again;
  // The host notices the end of the second session in its own time, and attempts made before that
  // are refused. Each attempt needs a new client, because a refused connection is closed.
  EXPECT_TRUE(Eventually([&] {
    again = std::make_unique<RawWsClient>(Port());
    return again->Open();
  }));
  // The session opened first has been left alone through the refusal and the change of places.
  first->SendText(Tools("first"));
  EXPECT_EQ(RequestIdOf(first->ReadMessage().value_or("{}")), "first");
}

TEST_F(HostTest, AHandshakeThatNeverEndsIsCutAfterTenSeconds) {
  StartHost();
  RawWsClient client(Port(), 10s);
  ASSERT_TRUE(client.SendRaw("GET / HTTP/1.1\r\n"));
  // The limit's timer, 10 s after the connection was taken.
  ASSERT_TRUE(Eventually([&] { return clock.NextDue() == clock.Now() + 10s; }));
  clock.Advance(9999ms);
  clock.Advance(1ms);
  EXPECT_TRUE(client.WaitForEnd());
  EXPECT_TRUE(Logged("MCP connection rejected: no handshake within 10 seconds."));
}

TEST_F(HostTest, AClientsCloseIsAnsweredWithItsCode) {
  StartHost();
  // One code from the protocol's own range and one from the range left to applications, 4000 to
  // 4999: the host echoes what it was sent and does not put a standard code in its place.
  for (std::uint16_t code : {std::uint16_t{1000}, std::uint16_t{4001}}) {
    auto client = OpenClient();
    ASSERT_TRUE(client->SendClose(code, "bye"));
    // No message comes, because the next thing the host sends is its Close, which the client then
    // keeps for LastClose().
    EXPECT_FALSE(client->ReadMessage());
    ASSERT_TRUE(client->LastClose()) << code;
    EXPECT_EQ(client->LastClose()->CloseCode(), code);
    EXPECT_TRUE(client->WaitForEnd());
  }
}

TEST_F(HostTest, AMessageOverTheLimitEndsOnlyItsSession) {
  StartHost();
  auto other = OpenClient();
  struct Row {
    std::size_t bytes;
    bool refused;
  };
  // The two sides of the limit: 16,777,216 bytes are accepted and one byte more is refused.
  for (const Row& row : std::vector<Row>{{McpSocketHost::kMaxMessageBytes, false},
                                         {McpSocketHost::kMaxMessageBytes + 1, true}}) {
    auto big = OpenClient();
    big->SendText(std::string(row.bytes, ' '));
    if (row.refused) {
      EXPECT_FALSE(big->ReadMessage());
      ASSERT_TRUE(big->LastClose());
      EXPECT_EQ(big->LastClose()->CloseCode(), 1009);
    } else {
      // Blank text parses as nothing; the session goes on.
      big->SendText(Tools("after"));
      EXPECT_EQ(RequestIdOf(big->ReadMessage().value_or("{}")), "after");
    }
    // The session beside it is asked after both rows, using the row's size as the id so that the
    // answers cannot be mixed up.
    other->SendText(Tools(std::to_string(row.bytes)));
    EXPECT_EQ(RequestIdOf(other->ReadMessage().value_or("{}")), std::to_string(row.bytes));
  }
}

// The standard close: the Close 1009 reaches a client that is still sending, because the host
// reads on until the client's own Close; another session goes on meanwhile.
TEST_F(HostTest, AnOversizedMessageEndsWithAClose1009TheClientReads) {
  StartHost();
  auto other = OpenClient();
  // One MiB over the limit, so in small frames the client still has about 256 of its 4352 frames
  // to send when the limit is passed.
  const std::size_t total = std::size_t{17} << 20;
  struct Row {
    std::string name;
    std::size_t frame_bytes;
  };
  for (const Row& row : std::vector<Row>{{"one frame", total}, {"4 KiB frames", 4096}}) {
    auto big = OpenClient();
    big->SetLimit(20s);
    bool sent = true;
    for (std::size_t at = 0; at < total && sent; at += row.frame_bytes) {
      const std::size_t n = std::min(row.frame_bytes, total - at);
      // The first frame has opcode 1 for text and the later ones opcode 0 for continuation; only
      // the frame that reaches total is marked final. In the "one frame" row the loop runs once
      // and that frame is both first and final.
      sent = big->SendFrame(at == 0 ? 1 : 0, std::string(n, ' '), at + n == total);
    }
    EXPECT_TRUE(sent) << row.name << ": the host stopped reading before the message ended";
    EXPECT_FALSE(big->ReadMessage()) << row.name;
    ASSERT_TRUE(big->LastClose()) << row.name;
    EXPECT_EQ(big->LastClose()->CloseCode(), 1009) << row.name;
    // The client's own Close completes the exchange; only then does the test expect the connection
    // to end.
    ASSERT_TRUE(big->SendClose(1009)) << row.name;
    EXPECT_TRUE(big->WaitForEnd()) << row.name;
    other->SendText(Tools(row.name));
    EXPECT_EQ(RequestIdOf(other->ReadMessage().value_or("{}")), row.name);
  }
  EXPECT_TRUE(Logged("MCP session closed: a message is over 16 MiB."));
}

// Messages over 64 KiB draw on one allowance for all sessions; here it holds one at a time. Two
// sessions start one each: one of them is refused with 1009, the other is read to its end, and
// once it has been answered the allowance serves the next.
TEST_F(HostTest, LargeMessagesShareOneAllowance) {
  auto options = BaseOptions();
  // Exactly one share. A message over 64 KiB holds a full 16 MiB whatever its size, so the default
  // of 64 MiB would serve four at once and neither client would be refused.
  options.large_message_allowance = McpSocketHost::kMaxMessageBytes;
  StartHost(std::move(options));
  // Stops inside the "pad" string. The text sent last closes the string and both objects, which
  // makes the whole a valid request with the id "big".
  const std::string head = R"({"event":"getMcpTools","payload":{"requestId":"big","pad":")";
  // 100 KiB is over the 64 KiB at which a message starts to draw on the allowance, and far below
  // the 16 MiB limit for a single message.
  const std::string pad(std::size_t{100} << 10, 'x');
  std::vector<std::unique_ptr<RawWsClient>> clients;
  for (int i = 0; i < 2; ++i) {
    clients.push_back(OpenClient());
    // The message is left unfinished, so the session that gets the share keeps it while the other
    // one asks for its own.
    ASSERT_TRUE(clients.back()->SendFrame(1, head + pad, false));
  }
  int refused = -1;
  // Which session gets the share depends on how the host's loops are scheduled, so both are looked
  // at in turn. Two waits of 20 ms in each of 250 rounds bound this at about 10 seconds.
  for (int round = 0; round < 250 && refused < 0; ++round) {
    for (int i = 0; i < 2 && refused < 0; ++i) {
      clients[static_cast<std::size_t>(i)]->SetLimit(20ms);
      if (auto frame = clients[static_cast<std::size_t>(i)]->ReadFrame()) {
        // Neither message is complete, so there is nothing to answer, and the virtual clock stands
        // still, so no keep-alive falls due. The frame read can therefore only be the refusal.
        ASSERT_EQ(frame->CloseCode(), 1009);
        refused = i;
      }
    }
  }
  ASSERT_GE(refused, 0) << "neither large message was refused";
  auto& loser = *clients[static_cast<std::size_t>(refused)];
  auto& winner = *clients[static_cast<std::size_t>(1 - refused)];
  loser.SetLimit(5s);
  // Ends the refused session properly before the other one goes on.
  ASSERT_TRUE(loser.SendClose(1009));
  EXPECT_TRUE(loser.WaitForEnd());
  EXPECT_TRUE(Logged("MCP session closed: messages over 64 KiB hold 16 MiB already."));

  winner.SetLimit(5s);
  ASSERT_TRUE(winner.SendFrame(0, R"("}})", true));
  EXPECT_EQ(RequestIdOf(winner.ReadMessage().value_or("{}")), "big");
  // Read after the large one was acted on, so its share has gone back by now.
  winner.SendText(Tools("small"));
  EXPECT_EQ(RequestIdOf(winner.ReadMessage().value_or("{}")), "small");
  // A new large message gets through only if the winner's share was returned after its message was
  // handled.
  auto next = OpenClient();
  next->SendText(head + pad + R"("}})");
  EXPECT_EQ(RequestIdOf(next->ReadMessage().value_or("{}")), "big");
}

TEST_F(HostTest, SplitAndBinaryMessagesAreWholeMessages) {
  StartHost();
  auto client = OpenClient();
  const std::string text = Tools("split");
  // Cut after 10 and after 15 characters, in the middle of the JSON, so that no piece could be
  // parsed by itself.
  client->SendFrame(1, text.substr(0, 10), false);
  client->SendFrame(0, text.substr(10, 5), false);
  client->SendFrame(0, text.substr(15), true);
  EXPECT_EQ(RequestIdOf(client->ReadMessage().value_or("{}")), "split");
  // Opcode 2 marks a binary message; its bytes are read as the same JSON text.
  client->SendFrame(2, Tools("binary"));
  EXPECT_EQ(RequestIdOf(client->ReadMessage().value_or("{}")), "binary");
}

TEST_F(HostTest, RequestsWithoutIdsGetNoAnswer) {
  StartHost();
  auto client = OpenClient();
  // A request without an id has nothing an answer could refer to. The messages of a session are
  // read in order, so if any of these were answered, that answer would be read below in place of
  // "last".
  for (const std::string& message : {
           std::string(R"({"event":"getMcpTools","payload":{}})"),
           std::string(R"({"event":"invokeMcpTool","payload":{"requestId":"x"}})"),
           std::string(R"({"event":"invokeMcpTool","payload":{"toolId":"lights_list"}})"),
           std::string(R"({"event":"registerMcpClient","payload":{}})"),
           std::string(R"({"event":"mcpToolsChanged","payload":{}})"),
           std::string("not json"),
       }) {
    client->SendText(message);
  }
  client->SendText(Tools("last"));
  EXPECT_EQ(RequestIdOf(client->ReadMessage().value_or("{}")), "last");
}

TEST_F(HostTest, TheNinthLongCallWaitsAndHoldsUpItsSessionOnly) {
  StartHost();
  effects.Close();
  auto client = OpenClient();
  auto other = OpenClient();
  // The options keep the default of 8 long calls, so p9 has to wait for a free place. While it
  // waits, the session reads nothing further, and the tool list request sent after it stays
  // unread.
  for (int i = 1; i <= 9; ++i) client->SendText(Play("p" + std::to_string(i)));
  client->SendText(Tools("tools"));
  ASSERT_TRUE(Eventually([&] { return effects.Calls() == 8; }));
  // The other session is not held up.
  other->SendText(Tools("other"));
  EXPECT_EQ(RequestIdOf(other->ReadMessage().value_or("{}")), "other");
  // Checked again after a full exchange with the other session, which gave the ninth call time to
  // start if nothing held it back.
  EXPECT_EQ(effects.Calls(), 8U);
  effects.ReleaseOne();
  // p1 answers; the ninth starts, then the tool list is read and answered.
  std::set<std::string> answered;
  // The answer to p1 and the tool list are sent independently of each other once a place is free,
  // so they are compared as a set, without regard to order.
  for (int i = 0; i < 2; ++i) answered.insert(RequestIdOf(client->ReadMessage().value_or("{}")));
  EXPECT_EQ(answered, (std::set<std::string>{"p1", "tools"}));
  // Wait for the ninth before releasing the rest: 9 started less 1 released leaves the 8 gates
  // that the loop below takes. Releasing too early could find the queue empty.
  EXPECT_TRUE(Eventually([&] { return effects.Calls() == 9; }));
  for (int i = 0; i < 8; ++i) effects.ReleaseOne();
  std::set<std::string> rest;
  for (int i = 0; i < 8; ++i) rest.insert(RequestIdOf(client->ReadMessage().value_or("{}")));
  EXPECT_EQ(rest.size(), 8U);
  EXPECT_FALSE(rest.contains("p1"));
}

TEST_F(HostTest, CallsAreTheAgentsUntilTheSessionSubscribes) {
  StartHost();
  auto client = OpenClient();
  client->SendText(Play("before"));
  // The answer is awaited before subscribing, so the first play is certain to have run under the
  // session's earlier source.
  EXPECT_EQ(RequestIdOf(client->ReadMessage().value_or("{}")), "before");
  client->SendText(kSubscribe);
  ASSERT_TRUE(client->ReadMessage());  // the first lights list
  client->SendText(Play("after"));
  EXPECT_EQ(RequestIdOf(client->ReadMessage().value_or("{}")), "after");
  // Both calls are the same but for their ids; only the subscription between them changes the
  // source they are made under.
  EXPECT_EQ(effects.Sources(),
            (std::vector<core::LightChangeSource>{core::LightChangeSource::Mcp,
                                                  core::LightChangeSource::StreamDeck}));
}

// The work handed to run_on_ui may run at once or later on a thread of its own (an app's UI
// thread): either way every call is answered once, with its result, in the session's name.
TEST_F(HostTest, CallsAreAnsweredHoweverRunOnUiRunsTheWork) {
  // Declared outside the loop so that it outlives the host whose work is posted to it.
  boost::asio::thread_pool ui(1);
  struct Row {
    const char* name;
    std::function<void(std::function<void()>)> run_on_ui;
  };
  const std::vector<Row> rows{
      {"at once", [](std::function<void()> work) { work(); }},
      {"later on another thread",
       [&ui](std::function<void()> work) { boost::asio::post(ui, std::move(work)); }},
  };
  for (const Row& row : rows) {
    auto options = BaseOptions();
    options.run_on_ui = row.run_on_ui;
    StartHost(std::move(options));
    auto client = OpenClient();
    client->SendText(Invoke("list", "lights_list", "{}"));
    client->SendText(Play("play"));
    client->SendText(Invoke("list2", "lights_list", "{}"));
    // Built on the test's thread. Nothing changes the light during this test, so the text equals
    // what the host builds on whichever thread runs the work.
    const std::string list = McpWire::BuildInvokeResult("list", true, service->BuildLightsListJson());
    EXPECT_EQ(client->ReadMessage(), list) << row.name;
    std::set<std::string> answered;
    // The play is a long-running call and does not hold up the list request behind it, so either
    // may be answered first.
    for (int i = 0; i < 2; ++i) answered.insert(RequestIdOf(client->ReadMessage().value_or("{}")));
    EXPECT_EQ(answered, (std::set<std::string>{"play", "list2"})) << row.name;
    core::BlockOn(runtime.GetExecutor(), host->DisposeAsync());
    host.reset();
  }
  // One play from each row, neither session having subscribed. LightChangeContext::Source() takes
  // no argument, so it returns the session's source only if that was put in place where the work
  // actually runs, on the pool's thread in the second row.
  EXPECT_EQ(effects.Sources(), (std::vector<core::LightChangeSource>{
                                   core::LightChangeSource::Mcp, core::LightChangeSource::Mcp}));
  // Both hosts are disposed of by now, so no new work can arrive while the pool finishes.
  ui.join();
}

TEST_F(HostTest, AFailingToolAnswersAnInternalError) {
  // Set before the host starts, when no call can be reading the flag yet.
  effects.fail = true;
  StartHost();
  auto client = OpenClient();
  client->SendText(Play("boom"));
  // The client is told the exception's message only; the type of the exception goes to the log.
  EXPECT_EQ(client->ReadMessage(),
            McpWire::BuildInvokeResult("boom", false,
                                       "Internal error executing effects_play: the effect broke"));
  EXPECT_TRUE(Logged("MCP tool 'effects_play' threw: std::runtime_error: the effect broke"));
}

TEST_F(HostTest, NothingIsControlledOrShownBeforeOnboarding) {
  may_control = false;
  StartHost();
  auto client = OpenClient();
  client->SendText(Play("early"));
  EXPECT_EQ(client->ReadMessage(),
            McpWire::BuildInvokeResult("early", false,
                                       "Finish setting up Lumora before controlling lights."));
  // The refusal comes before the effects are reached, so it is not merely a failed play.
  EXPECT_EQ(effects.Calls(), 0U);
  client->SendText(Tools("tools"));
  EXPECT_EQ(RequestIdOf(client->ReadMessage().value_or("{}")), "tools");
  client->SendText(kSubscribe);
  // A subscription is accepted all the same and answered with an empty list, so the client is not
  // left waiting and learns nothing about the lights.
  EXPECT_EQ(client->ReadMessage(), McpWire::BuildLightsChanged(R"({"lights":[]})"));
  may_control = true;
  // Changing the flag tells the host nothing. The subscriber gets the real list only because an
  // update is requested here.
  host->OnLightsChanged();
  EXPECT_EQ(client->ReadMessage(), McpWire::BuildLightsChanged(service->BuildLightsListJson()));
}

TEST_F(HostTest, LightUpdatesAreCoalescedToOneInAHundredMilliseconds) {
  StartHost();
  auto client = OpenClient();
  client->SendText(kSubscribe);
  ASSERT_TRUE(client->ReadMessage());
  // Evaluated at each call, so it describes the lights as they are at that moment and has to be
  // called before the next change.
  const auto list = [&] { return McpWire::BuildLightsChanged(service->BuildLightsListJson()); };

  // After a quiet spell the first goes out at once; the second 100 ms after it.
  desk->ReportBrightness(20);
  EXPECT_EQ(client->ReadMessage(), list());
  clock.Advance(10ms);
  desk->ReportBrightness(30);
  // The first update went out at time T and this change came at T + 10 ms, so the next one is due
  // at T + 100 ms, 90 ms from now. Waiting for the timer makes sure that the host has seen the
  // change before the clock moves.
  ASSERT_TRUE(Eventually([&] { return clock.NextDue() == clock.Now() + 90ms; }));
  // Now at T + 99 ms, one millisecond before the update is due.
  clock.Advance(89ms);
  // Real time, not the virtual clock: how long the test waits to be convinced that no message
  // comes. It is set back to 5 seconds before a message is expected again.
  client->SetLimit(150ms);
  EXPECT_FALSE(client->ReadMessage());
  clock.Advance(1ms);
  client->SetLimit(5s);
  EXPECT_EQ(client->ReadMessage(), list());  // the later state

  // Fifty changes within 100 ms after a quiet spell: the first at once, then one more.
  clock.Advance(500ms);
  desk->ReportBrightness(40);
  EXPECT_EQ(client->ReadMessage(), list());
  // The other 49 changes, one per millisecond, all fall within 49 ms of the first one, inside a
  // single period. The last sets the brightness to 40 + 49 = 89.
  for (int i = 1; i < 50; ++i) {
    clock.Advance(1ms);
    desk->ReportBrightness(40 + i);
  }
  const std::string last = list();
  ASSERT_TRUE(Eventually([&] { return clock.NextDue() < clock.Now() + 100ms; }));
  // The timer seen may be another one while the changes still reach the host on a loaded
  // machine; then the coalesced message comes one more period later.
  std::optional<std::string> got;
  client->SetLimit(1s);
  for (int step = 0; step < 5 && !got; ++step) {
    clock.Advance(100ms);
    got = client->ReadMessage();
  }
  // The single message that follows carries the final state, brightness 89, and none of the states
  // between.
  EXPECT_EQ(got, last);
  // The burst leaves nothing behind it: two messages in all for fifty changes.
  client->SetLimit(200ms);
  EXPECT_FALSE(client->ReadMessage());
}

TEST_F(HostTest, ArgumentErrorsNameTheParameter) {
  struct Row {
    std::string name;
    std::function<void(McpSocketHost::Options&)> spoil;
    bool no_service = false;
  };
  const std::vector<Row> rows = {
      {"toolService", [](auto&) {}, true},
      {"runOnUi", [](auto& o) { o.run_on_ui = nullptr; }},
      {"maxConcurrentLongCalls", [](auto& o) { o.max_concurrent_long_calls = 0; }},
      {"clock", [](auto& o) { o.clock = nullptr; }},
  };
  for (const Row& row : rows) {
    auto options = BaseOptions();
    // Exactly one thing is spoilt in an otherwise valid set, so the parameter named in the error
    // can only be that one. The host is never started, since the constructor itself makes these
    // checks.
    row.spoil(options);
    try {
      McpSocketHost bad(row.no_service ? nullptr : service.get(), std::move(options));
      ADD_FAILURE() << row.name;
    } catch (const core::ArgumentError& e) {
      EXPECT_EQ(e.ParamName(), row.name);
    }
  }
}

TEST_F(HostTest, AFailedAcceptIsRetried) {
  StartHost();
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  // Every descriptor under the limit is taken but one, and the client's socket takes that: the
  // host's accept then has none.
  int highest = 0;
  // fcntl fails for a number that is not open, so the loop ends with the highest descriptor in
  // use.
  for (int fd = 0; fd < 65536 && fd < static_cast<int>(saved.rlim_cur); ++fd) {
    if (fcntl(fd, F_GETFD) != -1) highest = fd;
  }
  rlimit tight = saved;
  // The limit is one more than the highest number allowed. If the highest in use is 20, the limit
  // becomes 22 and number 21 is still free, so at least one filler can be opened below.
  tight.rlim_cur = static_cast<rlim_t>(highest + 2);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
  std::vector<int> fillers;
  // Takes the free number at the top and any gaps lower down, until open fails.
  for (int i = 0; i < 65536; ++i) {
    const int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (fd < 0) break;
    fillers.push_back(fd);
  }
  std::unique_ptr<RawWsClient> client;
  if (!fillers.empty()) {
    // Frees one number for the client's socket. The kernel completes the connection by itself, so
    // the client connects although the host cannot accept it yet.
    close(fillers.back());
    fillers.pop_back();
    // A failure here must not leave the test while the limit is still tight, so it is caught and
    // reported by the assertion on client further down.
    try {
      client = std::make_unique<RawWsClient>(Port());
    } catch (const std::exception&) {
    }
  }
  // Has to be looked for before the limit is restored, since afterwards an accept could succeed.
  // The result is only asserted once the limit is back, so that a failure does not leave the
  // process short of descriptors for later tests.
  const bool failed = client && LoggedStart("MCP accept failed: ");
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
  for (int fd : fillers) close(fd);
  ASSERT_TRUE(client);
  ASSERT_TRUE(failed);
  // The host waits 100 ms on its clock before it tries again and does not spin on the error.
  ASSERT_TRUE(Eventually([&] { return clock.NextDue() == clock.Now() + 100ms; }));
  clock.Advance(100ms);
  // The same connection is still waiting in the listener's queue, so the retry accepts it and the
  // client need not connect again.
  ASSERT_TRUE(
      client->SendRaw(RawWsClient::UpgradeRequest("Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==")));
  EXPECT_TRUE(client->ReadResponseHead().starts_with("HTTP/1.1 101 "));
}

TEST_F(HostTest, ASecondDisposalReturnsAtOnce) {
  StartHost();
  auto client = OpenClient();
  core::BlockOn(runtime.GetExecutor(), host->DisposeAsync());
  // The first disposal ends the open session too, and the client sees its connection close.
  EXPECT_TRUE(client->WaitForEnd());
  // Must return although there is nothing left to wait for; TearDown then disposes of the same
  // host once more.
  core::BlockOn(runtime.GetExecutor(), host->DisposeAsync());
}

}  // namespace
}  // namespace lumora::agent
