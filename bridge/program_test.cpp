// The whole bridge in-process over pipes, against the scripted fake engine on loopback.
#include "bridge/program.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <boost/json.hpp>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include "testing/mcp/fake_mcp_engine.h"
#include "testing/mcp/fd_line_reader.h"
#include "testing/mcp/refused_port.h"
#include "testing/virtual_clock.h"

namespace lumora::bridge {
namespace {

using namespace std::chrono_literals;
using ::testing::Contains;
using testing::FakeMcpEngine;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// One run of RunBridge on a thread of its own, talking over two pipes, on virtual time.
class BridgeRun {
 public:
  // `out_pipe_bytes`: the capacity of the pipe the bridge writes to; 0 keeps the default.
  explicit BridgeRun(BridgeOptions options, int out_pipe_bytes = 0) {
    // Index 0 is the read end and 1 the write end: the test keeps in[1] and out[0], the bridge
    // gets the others. With O_CLOEXEC a program launched by the bridge does not inherit them; an
    // inherited write end would hold back end of input.
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) std::abort();
    if (out_pipe_bytes > 0 && ::fcntl(out[0], F_SETPIPE_SZ, out_pipe_bytes) < 0) std::abort();
    in_fd_ = in[1];
    out_fd_ = out[0];
    reader_ = testing::FdLineReader(out_fd_);
    // Started last, once the descriptors and the reader are set, since the bridge runs from here
    // on.
    thread_ =
        std::thread([this, options = std::move(options), in_read = in[0], out_write = out[1]] {
          // The write end is closed after RunBridge returns, so the reader sees end of output and
          // does not have to wait for its limit.
          status_ = RunBridge(options, in_read, out_write, log_, clock_);
          ::close(out_write);
        });
  }
  // Input is closed before joining, because the bridge runs until end of input and the join would
  // otherwise never return. The joinable check covers a test that has already called Finish.
  ~BridgeRun() {
    CloseInput();
    if (thread_.joinable()) thread_.join();
    ::close(out_fd_);
  }

  // Adds the final newline itself. The text may hold several lines, which then reach the pipe in
  // one write.
  void Send(const std::string& text) {
    const std::string line = text + "\n";
    ASSERT_EQ(::write(in_fd_, line.data(), line.size()), static_cast<ssize_t>(line.size()));
  }
  std::optional<std::string> Next(std::chrono::milliseconds limit = 10s) {
    return reader_.ReadLine(limit);
  }
  // The next line parsed; fails the test when none comes.
  boost::json::object NextJson(std::chrono::milliseconds limit = 10s) {
    const auto line = Next(limit);
    // The empty object returned here makes a later at("result") throw, so the test stops there as
    // well.
    if (!line) {
      ADD_FAILURE() << "no line from the bridge";
      return {};
    }
    return boost::json::parse(*line).as_object();
  }
  // Waits until the bridge's output pipe holds `bytes` unread, at most `limit`.
  bool WaitForUnread(int bytes, std::chrono::milliseconds limit = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int unread = 0;
    while (std::chrono::steady_clock::now() < deadline) {
      // FIONREAD reports the waiting bytes without taking any, so the pipe stays as full as it
      // was.
      if (::ioctl(out_fd_, FIONREAD, &unread) == 0 && unread >= bytes) return true;
      std::this_thread::sleep_for(5ms);
    }
    return false;
  }
  testing::VirtualClock& Clock() { return clock_; }
  // Lets the bridge's pause between two scans pass once it waits in it, beside `other_timers`
  // time limits of calls.
  void PassScanPause(std::size_t other_timers) {
    // Waits for the timers to be set before moving the clock; an advance made too early would pass
    // before the pause begins, and the pause would then not end. With one call waiting, the count
    // is 2: its time limit and the pause.
    ASSERT_TRUE(clock_.WaitForTimers(other_timers + 1));
    clock_.Advance(kScanPause);
  }
  static constexpr std::chrono::milliseconds kScanPause{10};

  void CloseInput() {
    // The descriptor is reset to -1, so Finish followed by the destructor closes it only once and
    // cannot hit a number that has been reused.
    if (in_fd_ >= 0) ::close(in_fd_);
    in_fd_ = -1;
  }
  // The status is read after the join, which makes the bridge thread's write to it visible. Call
  // it once per run: a second join on the same thread would throw.
  int Finish() {
    CloseInput();
    thread_.join();
    return status_;
  }
  // Returns a copy taken under the lock, because the bridge thread may append at the same time.
  std::vector<std::string> Log() {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  // Looks at the whole log since the start, so a line written before the call counts too. Wait for
  // a prefix that cannot have appeared earlier in the test.
  bool WaitForLog(const std::string& prefix, std::chrono::milliseconds limit = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      for (const auto& line : Log()) {
        if (line.starts_with(prefix)) return true;
      }
      std::this_thread::sleep_for(5ms);
    }
    return false;
  }

 private:
  testing::VirtualClock clock_;
  std::mutex mutex_;
  std::vector<std::string> lines_;
  // Written as bridge::Log because the method Log hides the type inside this class. The mutex and
  // the lines are declared earlier, so they exist before the logger that uses them and outlive it.
  bridge::Log log_{[this](std::string_view line) {
    std::lock_guard lock(mutex_);
    lines_.emplace_back(line);
  }};
  int in_fd_ = -1;
  int out_fd_ = -1;
  testing::FdLineReader reader_{-1};
  std::thread thread_;
  int status_ = -1;
};

// One port to scan and a constant pause, so advancing the clock by kScanPause passes exactly one
// pause. The app path does not exist, so a launch attempt fails and starts nothing unless a test
// sets its own path.
BridgeOptions OptionsFor(std::uint16_t port) {
  BridgeOptions options;
  options.scan.first_port = port;
  options.scan.port_count = 1;
  options.scan.port_limit = 1s;
  options.backoff = [](int) -> std::chrono::steady_clock::duration {
    return BridgeRun::kScanPause;
  };
  options.call_limit = 10s;
  options.app_path = "/nonexistent/lumora";
  return options;
}

// A port with nothing on it now, for an engine that a test starts later.
std::uint16_t FreePort() {
  // The reservation ends when the function returns, which leaves the port for the engine to bind.
  const testing::RefusedPort reserved;
  return reserved.Port();
}

// id and arguments are inserted as raw JSON: "5" gives the number 5, while R"("c-1")" gives a
// string. The name is placed between quotes without escaping.
std::string Call(const std::string& id, const std::string& name,
                 const std::string& arguments = "{}") {
  return R"({"jsonrpc":"2.0","id":)" + id + R"(,"method":"tools/call","params":{"name":")" + name +
         R"(","arguments":)" + arguments + "}}";
}

// Joins the names in list order, so comparing the result checks order as well as content. A reply
// without a result makes at() throw.
std::string ToolNames(const boost::json::object& reply) {
  std::string names;
  for (const auto& tool : reply.at("result").at("tools").as_array()) {
    if (!names.empty()) names += ",";
    names += tool.at("name").as_string();
  }
  return names;
}

std::string ResultText(const boost::json::object& reply) {
  return std::string(reply.at("result").at("content").at(0).at("text").as_string());
}

bool IsError(const boost::json::object& reply) {
  return reply.at("result").at("isError").as_bool();
}

// The engine has been asked to run a tool.
bool Invoked(const std::vector<std::string>& received) {
  return std::any_of(received.begin(), received.end(), [](const std::string& message) {
    return message.find("invokeMcpTool") != std::string::npos;
  });
}

// The engine has been asked to run a tool `n` times.
auto InvokedTimes(std::ptrdiff_t n) {
  // True only while the count is exactly n, counted since the engine started. A test that sends a
  // second call therefore waits for 2, not for 1 again.
  return [n](const std::vector<std::string>& received) {
    return std::count_if(received.begin(), received.end(), [](const std::string& message) {
             return message.find("invokeMcpTool") != std::string::npos;
           }) == n;
  };
}

constexpr const char* kFallbackNames =
    "lights_list,lights_set,scenes_list,scenes_apply,scenes_toggle,presets_list,presets_apply,"
    "effects_list,effects_play";

// tools/list until the answer names `names`, at most a few seconds; virtual time passes by a
// scan pause each time, so that a bridge waiting to scan again does.
bool ListBecomes(BridgeRun& bridge, const std::string& names) {
  // 200 rounds of 10 ms make about two seconds of sleep, and as much virtual time, which stays
  // below the 10 s call limit. Each round takes the next output line as its answer, so read any
  // pending notification first: it has no "result" and ToolNames would throw.
  for (int i = 0; i < 200; ++i) {
    bridge.Send(R"({"jsonrpc":"2.0","id":"list","method":"tools/list"})");
    if (ToolNames(bridge.NextJson()) == names) return true;
    bridge.Clock().Advance(BridgeRun::kScanPause);
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

// Follows the list through three states: the fallback before any engine runs, the engine's own
// list after connecting, and that same list after the engine has gone.
TEST(Program, ToolListIsTheFallbackUntilTheEngineAnswersAndStaysAfterItQuits) {
  const std::uint16_t port = FreePort();
  BridgeRun bridge(OptionsFor(port));
  bridge.Send(R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})");
  EXPECT_EQ(ToolNames(bridge.NextJson()), kFallbackNames);

  auto engine = std::make_unique<FakeMcpEngine>(port);
  EXPECT_TRUE(ListBecomes(bridge, "lights_list,extra_tool"));
  const auto received = engine->Received();
  // Guards the indexing below. The order matters: the connect handler registers first and asks for
  // the tools only after that send.
  ASSERT_GE(received.size(), 2u);
  EXPECT_EQ(received[0], R"({"event":"registerMcpClient"})");
  EXPECT_THAT(received[1], StartsWith(R"({"event":"getMcpTools","payload":{"requestId":")"));

  engine.reset();  // the app quits
  // Its next scan found nothing and it waits out the pause: the bridge knows the app is gone.
  ASSERT_TRUE(bridge.Clock().WaitForTimers(1));
  bridge.Send(R"({"jsonrpc":"2.0","id":2,"method":"tools/list"})");
  EXPECT_EQ(ToolNames(bridge.NextJson()), "lights_list,extra_tool");
}

// Sends three kinds of change in turn: a readable list, a payload without a list, and a list that
// cannot be parsed.
TEST(Program, ToolsChangedReplacesTheListAndTellsTheAgent) {
  FakeMcpEngine engine;
  BridgeRun bridge(OptionsFor(engine.Port()));
  ASSERT_TRUE(ListBecomes(bridge, "lights_list,extra_tool"));
  const std::string notification =
      R"({"jsonrpc":"2.0","method":"notifications/tools/list_changed"})";

  engine.SendToolsChanged(R"({"tools":[{"id":"n","name":"new_tool","description":"d"}]})");
  // Read before the list is polled, because ListBecomes would take the notification for its reply.
  EXPECT_EQ(bridge.Next(), notification);
  ASSERT_TRUE(ListBecomes(bridge, "new_tool"));

  engine.SendToolsChanged("{}");  // no list: told all the same, the list stays
  EXPECT_EQ(bridge.Next(), notification);
  engine.SendToolsChanged(R"({"tools":5})");  // unreadable: not told, the list stays
  ASSERT_TRUE(bridge.WaitForLog("Error processing WebSocket message: "));
  // Also shows that the agent was not told: a stray notification would arrive ahead of the list
  // reply and fail in ToolNames.
  EXPECT_TRUE(ListBecomes(bridge, "new_tool"));
}

TEST(Program, ToolCallIsForwardedWithTheEngineIdAndArgumentsAsReceived) {
  FakeMcpEngine engine;
  BridgeRun bridge(OptionsFor(engine.Port()));
  // The engine's list must be in place first, because the fallback has no extra_tool and names the
  // lights tool by another id.
  ASSERT_TRUE(ListBecomes(bridge, "lights_list,extra_tool"));

  bridge.Send(Call(R"("c-1")", "lights_list", R"({"level":1.50,"name":"a<b"})"));
  const auto reply = bridge.NextJson();
  EXPECT_EQ(reply.at("id"), "c-1");
  EXPECT_FALSE(IsError(reply));
  EXPECT_THAT(ResultText(reply), StartsWith("ran engine.lights "));
  EXPECT_THAT(engine.Received(),
              Contains(HasSubstr(
                  R"("toolId":"engine.lights","arguments":{"level":1.50,"name":"a\u003Cb"}})")));

  bridge.Send(Call("2", "extra_tool", "[1]"));  // arguments that are not an object stay home
  EXPECT_EQ(ResultText(bridge.NextJson()), "ran engine.extra");
  // The fallback does list scenes_toggle, so this shows that the engine's list replaces it and is
  // not merged with it.
  bridge.Send(Call("3", "scenes_toggle"));  // not in the engine's list
  EXPECT_EQ(ResultText(bridge.NextJson()), "Unknown tool: scenes_toggle");
}

// One answer from the engine and the tool result expected for it. The case name becomes part of
// the test name, so it must be unique and made of letters and digits only.
struct AnswerCase {
  const char* name;
  const char* members;  // of the engine's payload after "requestId"
  bool is_error;
  const char* text;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name on failure; without
// it the struct would be shown as raw bytes.
void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }

class ProgramAnswerTest : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(ProgramAnswerTest, EngineAnswerBecomesOneToolResult) {
  const AnswerCase& c = GetParam();
  FakeMcpEngine engine;
  FakeMcpEngine::Script script;
  script.invoke_reply = [&](const std::string&, const std::string&) { return c.members; };
  engine.SetScript(script);
  BridgeRun bridge(OptionsFor(engine.Port()));
  // Sent without waiting for the engine's list: lights_list is in both lists, so the call is known
  // whichever one is current.
  bridge.Send(Call("1", "lights_list"));
  const auto reply = bridge.NextJson();
  EXPECT_EQ(reply.at("id"), 1);
  EXPECT_EQ(IsError(reply), c.is_error);
  EXPECT_EQ(ResultText(reply), c.text);
}

// "isError" is the reverse of "success", and an unreadable answer counts as an error. In
// NullMessage a null message becomes empty text while the call still succeeds.
INSTANTIATE_TEST_SUITE_P(
    Answers, ProgramAnswerTest,
    ::testing::Values(
        AnswerCase{"Success", R"("success":true,"message":"[{\"id\":\"a\"}]")", false,
                   R"([{"id":"a"}])"},
        AnswerCase{"Failure", R"("success":false,"message":"Unknown tool: x")", true,
                   "Unknown tool: x"},
        AnswerCase{"NullMessage", R"("success":true,"message":null)", false, ""},
        // Answered, where a reply would otherwise never come.
        AnswerCase{"NoSuccess", R"("message":"m")", true,
                   "Lumora sent an answer the bridge cannot read: the answer has no \"success\""},
        AnswerCase{"SuccessAsText", R"("success":"true","message":"m")", true,
                   "Lumora sent an answer the bridge cannot read: \"success\" must be a Boolean, "
                   "not a string"}),
    [](const auto& info) { return std::string(info.param.name); });

// A call made with no engine running must survive until one appears, and is then sent once the
// next scan connects.
TEST(Program, CallBeforeTheEngineRunsWaitsAndGoesOutWithTheFallbackId) {
  const std::uint16_t port = FreePort();
  BridgeRun bridge(OptionsFor(port));
  bridge.Send(Call("9", "scenes_toggle", R"({"id":"scene-1"})"));
  // This line shows that the call found no connection and tried a launch, so the engine started
  // next is certainly later than the call.
  ASSERT_TRUE(bridge.WaitForLog("Failed to launch Lumora (ignored): "));
  FakeMcpEngine engine(port);
  // One other timer is expected: the time limit of the waiting call.
  bridge.PassScanPause(1);
  const auto reply = bridge.NextJson();
  EXPECT_EQ(reply.at("id"), 9);
  EXPECT_EQ(ResultText(reply), R"(ran scenes_toggle {"id":"scene-1"})");
}

TEST(Program, CancellationMatchesTheRawIdAndEndsTheWait) {
  FakeMcpEngine engine;
  // A silent engine takes the invocation but gives no answer, so the call stays open until it is
  // cancelled or reaches its limit.
  engine.SetScript({.silent = true});
  BridgeRun bridge(OptionsFor(engine.Port()));
  bridge.Send(Call("5", "lights_list"));
  ASSERT_TRUE(engine.WaitForReceived(InvokedTimes(1), 5s));

  // The request was sent with the number 5. This notice names the string, whose key includes the
  // quotes, so no entry matches.
  bridge.Send(R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":"5"}})");
  // Lines are handled in order: once the ping is answered, the notice has been handled.
  bridge.Send(R"({"jsonrpc":"2.0","id":"p1","method":"ping"})");
  EXPECT_EQ(bridge.NextJson().at("id"), "p1");
  // The call outlived the notice: it ends at its time limit with a result, which a cancelled
  // call never gets.
  bridge.Clock().Advance(10s);
  const auto reply = bridge.NextJson();
  EXPECT_EQ(reply.at("id"), 5);
  EXPECT_EQ(ResultText(reply), Program::kNoAnswerText) << "the string \"5\" is not the number 5";
  EXPECT_THAT(bridge.Log(), ::testing::Not(Contains(StartsWith("Tool call"))));

  // The same id can be used again because the first call removed its entry when it ended.
  bridge.Send(Call("5", "lights_list"));
  ASSERT_TRUE(engine.WaitForReceived(InvokedTimes(2), 5s));
  bridge.Send(
      R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":5,"reason":"x"}})");
  ASSERT_TRUE(bridge.WaitForLog("Tool call 5 cancelled by the client"));
  // Finishing first means that all output has been written, so the missing line below is a real
  // absence and not a late one.
  EXPECT_EQ(bridge.Finish(), 0);
  EXPECT_EQ(bridge.Next(), std::nullopt) << "a cancelled call gets no result";
}

TEST(Program, EndOfInputCancelsEveryWaitingCall) {
  FakeMcpEngine engine;
  engine.SetScript({.silent = true});
  BridgeRun bridge(OptionsFor(engine.Port()));
  bridge.Send(Call("1", "lights_list"));
  bridge.Send(Call(R"("two")", "lights_list"));
  // Both calls must be waiting at the engine before the input closes; otherwise the cancellation
  // might come before the wait it is meant to end.
  ASSERT_TRUE(engine.WaitForReceived(InvokedTimes(2), 5s));
  // End of input is a normal end, so the status is 0 even though calls were cut short.
  EXPECT_EQ(bridge.Finish(), 0);
  EXPECT_EQ(bridge.Next(1s), std::nullopt);
  EXPECT_THAT(bridge.Log(), Contains("Tool call 1 cancelled by the client"));
  // The log shows the raw key, so a string id keeps its quotes.
  EXPECT_THAT(bridge.Log(), Contains("Tool call \"two\" cancelled by the client"));
}

TEST(Program, NoEngineWithinTheLimitGivesTheDidNotAnswerResultAndOneLaunch) {
  const testing::RefusedPort no_engine;
  // The process id in the name keeps test runs in parallel from sharing the file, and a leftover
  // file is removed before the launch.
  const auto record = std::filesystem::temp_directory_path() /
                      ("lumora-launch-" + std::to_string(::getpid()) + ".txt");
  std::filesystem::remove(record);
  ::setenv("LUMORA_RECORD_ARGS_FILE", record.c_str(), 1);
  // Options are built and the bridge started after the environment variable is set, so the
  // launched helper inherits it.
  BridgeOptions options = OptionsFor(no_engine.Port());
  options.call_limit = 300ms;
  options.app_path = LUMORA_RECORD_ARGS_PATH;
  BridgeRun bridge(options);
  for (const char* id : {"1", "2", "3"}) bridge.Send(Call(id, "lights_list"));
  ASSERT_TRUE(bridge.Clock().WaitForTimers(4));  // three time limits and the scan pause
  // Advancing by the full limit ends all three calls at once. Their results may come in any order,
  // which is why the ids are gathered in a set.
  bridge.Clock().Advance(300ms);
  std::set<std::int64_t> ids;
  for (int i = 0; i < 3; ++i) {
    const auto line = bridge.Next();
    ASSERT_TRUE(line);
    EXPECT_THAT(*line, HasSubstr(R"("text":"Lumora did not answer \u2014 is the app running? )"
                                 R"(Start Lumora and try again."}],"isError":true})"));
    ids.insert(boost::json::parse(*line).at("id").as_int64());
  }
  EXPECT_EQ(ids, (std::set<std::int64_t>{1, 2, 3}));
  // All three calls found no connection before any virtual time had passed, and together they may
  // cause only one launch.
  const auto log = bridge.Log();
  EXPECT_EQ(std::count(log.begin(), log.end(),
                       std::string("Requested Lumora launch via ") + LUMORA_RECORD_ARGS_PATH +
                           " --on-demand"),
            1);
  std::string recorded;
  // The helper is a separate process and writes in its own time, so the file is polled for up to
  // 500 times 10 ms, about five seconds.
  for (int i = 0; i < 500 && recorded.empty(); ++i) {
    std::ifstream file(record);
    std::stringstream text;
    text << file.rdbuf();
    recorded = text.str();
    if (recorded.empty()) std::this_thread::sleep_for(10ms);
  }
  EXPECT_EQ(recorded, "--on-demand\n");
  std::filesystem::remove(record);
}

// A call whose engine goes away keeps waiting until its own limit and is not sent a second time to
// the engine that takes over the port.
TEST(Program, EngineThatQuitsMidCallIsNotAskedAgainAfterReconnecting) {
  const std::uint16_t port = FreePort();
  auto engine = std::make_unique<FakeMcpEngine>(port);
  engine->SetScript({.silent = true});
  BridgeOptions options = OptionsFor(port);
  options.call_limit = 1500ms;
  BridgeRun bridge(options);
  // Taken before the call is sent. Virtual time stands still until the test moves it, so the limit
  // falls at start plus 1500 ms.
  const core::TimePoint start = bridge.Clock().Now();
  bridge.Send(Call("1", "lights_list"));
  ASSERT_TRUE(engine->WaitForReceived(Invoked, 5s));
  // The first engine must be gone before the next one can take the same port.
  engine.reset();
  FakeMcpEngine restarted(port);
  // A scan between the two engines leaves the bridge waiting out its pause.
  for (int i = 0; i < 50 && !restarted.WaitForConnections(1, 100ms); ++i) {
    // At most 50 rounds of 10 ms use up 500 ms, so the call is still well short of its 1500 ms
    // limit afterwards.
    bridge.Clock().Advance(BridgeRun::kScanPause);
  }
  ASSERT_TRUE(restarted.WaitForConnections(1, 5s));
  // Just short of its limit the call still waits: a ping sent now is answered first.
  bridge.Clock().AdvanceTo(start + 1500ms - 1ms);
  bridge.Send(R"({"jsonrpc":"2.0","id":"p1","method":"ping"})");
  EXPECT_EQ(bridge.NextJson().at("id"), "p1") << "the call waits for its answer until its limit";
  // The last millisecond brings the clock from 1499 ms to 1500 ms, where the limit ends the call.
  bridge.Clock().Advance(1ms);
  EXPECT_EQ(ResultText(bridge.NextJson()), Program::kNoAnswerText);
  for (const auto& message : restarted.Received())
    EXPECT_THAT(message, ::testing::Not(HasSubstr("invokeMcpTool")));
}

TEST(Program, FasterResultIsWrittenFirst) {
  FakeMcpEngine engine;
  engine.SetScript({.delay_by_tool = {{"engine.lights", 300ms}}});
  BridgeRun bridge(OptionsFor(engine.Port()));
  // Needed because extra_tool exists only in the engine's list; before that list arrives, the
  // second call would be answered as unknown.
  ASSERT_TRUE(ListBecomes(bridge, "lights_list,extra_tool"));
  bridge.Send(Call("1", "lights_list"));
  bridge.Send(Call("2", "extra_tool"));
  EXPECT_EQ(bridge.NextJson().at("id"), 2);
  EXPECT_EQ(bridge.NextJson().at("id"), 1);
}

// Calls run as separate tasks but share one output, so each long reply must come out as one
// unbroken line that belongs to its own id.
TEST(Program, FiftyConcurrentCallsGiveFiftyWholeLines) {
  FakeMcpEngine engine;
  FakeMcpEngine::Script script;
  script.invoke_reply = [](const std::string&, const std::string& arguments) {
    // Long answers, so that lines written at the same time would mix if nothing kept them apart.
    const auto n = boost::json::parse(arguments).at("n").as_int64();
    // The letter depends on the call: n = 27 gives 27 % 26 = 1, so 'b'. A body that ended up under
    // the wrong id would nearly always show.
    return R"("success":true,"message":")" + std::string(20000, static_cast<char>('a' + n % 26)) +
           "\"";
  };
  engine.SetScript(script);
  BridgeRun bridge(OptionsFor(engine.Port()));
  std::string burst;
  for (int i = 0; i < 50; ++i) {
    burst += Call(std::to_string(i), "lights_list", R"({"n":)" + std::to_string(i) + "}") + "\n";
  }
  // Send adds the last newline itself; keeping this one would send an extra empty line.
  burst.pop_back();
  bridge.Send(burst);
  std::set<std::int64_t> ids;
  for (int i = 0; i < 50; ++i) {
    const auto line = bridge.Next();
    ASSERT_TRUE(line);
    const auto reply = boost::json::parse(*line).as_object();
    const auto id = reply.at("id").as_int64();
    ids.insert(id);
    EXPECT_EQ(ResultText(reply), std::string(20000, static_cast<char>('a' + id % 26)));
  }
  // A set drops duplicates, so 50 entries from 50 lines mean that each call was answered exactly
  // once.
  EXPECT_EQ(ids.size(), 50u);
}

TEST(Program, AnswersThatFindThePipeFullComeOutWholeAndInOrder) {
  const testing::RefusedPort no_engine;
  // One answer alone overfills the pipe, so the bridge has to write it in pieces and wait for room
  // in between.
  constexpr int kPipeBytes = 4096;  // less than one tool list
  BridgeRun bridge(OptionsFor(no_engine.Port()), kPipeBytes);
  for (int i = 0; i < 8; ++i) {
    bridge.Send(R"({"jsonrpc":"2.0","id":)" + std::to_string(i) + R"(,"method":"tools/list"})");
  }
  // Nothing is read until the pipe is full, so the answers wait for room.
  EXPECT_TRUE(bridge.WaitForUnread(kPipeBytes));
  // The input closes while answers are still pending. The read loop awaits each write before it
  // reads on, so it meets end of input only after the eighth answer.
  bridge.CloseInput();
  // Everything the bridge writes until it ends, so that a fault cannot leave it blocked.
  std::vector<std::string> ids;
  // The bound is above the eight expected lines, so surplus lines end up in ids and fail the
  // comparison.
  for (int i = 0; i < 64; ++i) {
    const auto line = bridge.Next();
    if (!line) break;
    // Stays in place for a line that does not parse or lists other names, so a torn line shows up
    // in the comparison at its position.
    std::string id = "unreadable";
    try {
      const auto reply = boost::json::parse(*line).as_object();
      if (ToolNames(reply) == kFallbackNames) id = boost::json::serialize(reply.at("id"));
    } catch (const std::exception&) {
    }
    ids.push_back(id);
  }
  EXPECT_EQ(ids, (std::vector<std::string>{"0", "1", "2", "3", "4", "5", "6", "7"}));
}

TEST(Program, OversizedLineIsRefusedAndReadingGoesOn) {
  const testing::RefusedPort no_engine;
  BridgeOptions options = OptionsFor(no_engine.Port());
  options.max_line_bytes = 1024;
  BridgeRun bridge(options);
  // With 5000 filler characters the line is far over the 1024-byte limit set above.
  bridge.Send(R"({"jsonrpc":"2.0","id":1,"method":"ping","params":")" + std::string(5000, 'x') +
              "\"}");
  bridge.Send(R"({"jsonrpc":"2.0","id":2,"method":"ping"})");
  // The id is null although the line carried 1, because a refused line is not parsed.
  EXPECT_EQ(bridge.Next(),
            R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"Invalid Request"}})");
  // The next line gets its normal answer, which shows that nothing of the long line was taken for
  // a message of its own.
  EXPECT_EQ(bridge.Next(), R"({"jsonrpc":"2.0","id":2,"result":{}})");
  EXPECT_THAT(bridge.Log(), Contains("Message from agent over 1024 bytes refused"));
}

}  // namespace
}  // namespace lumora::bridge
