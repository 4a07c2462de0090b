/*
 * Forks a child for each scenario, so that an engine's environment, threads and global state end
 * with that process. The child optionally enters its own network namespace, makes a temporary
 * folder, sets the environment, loads the library and runs the body. Its exit code is the one
 * result that comes back: the parent polls for it, kills the child at the time limit, and turns a
 * signal or a non-zero code into a failure of the calling test. The change recorder gathers the
 * engine's callbacks inside the child, under one mutex, and lets a body wait for them.
 */
#include "testing/native/native_scenario.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

#include "testing/native/own_network.h"

namespace lumora::testing {
namespace {

// Cleared in the child before the scenario's own values are set, so a variable from the shell that
// started the tests can't change a result.
constexpr const char* kEngineVariables[] = {
    "LUMORA_SETTINGS_PATH",
    "LUMORA_MOCK_LIGHTS",
    "LUMORA_MOCK_UNREACHABLE",
    "LUMORA_UITEST_NO_REAL_LIGHTS",
    "LUMORA_SHOWCASE",
    "LUMORA_ELGATO_TEST_INTERVAL_MS",
    "LUMORA_LITRA_TEST_NO_HID",
    "LUMORA_WLED_TEST_INTERVAL_MS",
    "LUMORA_ELGATO_USB_TEST_NO_HID",
    "LUMORA_TEST_CA_FILE",
};

// A loopback port that refuses connections for the child's life: bound, never listening.
int ClosedLoopbackPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return 9;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // The port is still 0 here, so the kernel picks a free one and getsockname reads it back. While
  // the socket is held, no other process can take the port and start to answer on it.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    return 9;
  }
  return ntohs(address.sin_port);  // the socket stays open until the child leaves
}

// No scenario reaches the built-in backend or error-report service: its settings point both at
// a closed port, unless they already name one (a second launch on the same file).
void PointBackendAtClosedPort(const std::filesystem::path& settings) {
  std::string text;
  if (std::ifstream in(settings); in) {
    // A settings file that doesn't exist yet leaves the text empty, and the loop below then
    // creates the object.
    text.assign(std::istreambuf_iterator<char>(in), {});
  }
  const std::string closed = "127.0.0.1:" + std::to_string(ClosedLoopbackPort());
  const std::pair<const char*, std::string> entries[] = {
      {"Orvex_Server", "http://" + closed},
      {"Sentry_Dsn", "http://00000000000000000000000000000000@" + closed + "/7"},
  };
  for (const auto& [key, value] : entries) {
    // A plain text search for the quoted key, so a value that the scenario or an earlier launch
    // wrote is kept.
    if (text.find("\"" + std::string(key) + "\"") != std::string::npos) continue;
    const std::string entry = "\"" + std::string(key) + "\": \"" + value + "\"";
    const std::size_t open = text.find('{');
    if (open == std::string::npos) {
      text = "{" + entry + "}";
    } else {
      // Decides on the comma: "{}" becomes {"Orvex_Server": "..."}, and the second entry then goes
      // in front of it, followed by a comma, because the object is no longer empty.
      const std::size_t next = text.find_first_not_of(" \t\r\n", open + 1);
      const bool empty = next == std::string::npos || text[next] == '}';
      text.insert(open + 1, empty ? entry : entry + ",");
    }
  }
  std::ofstream(settings, std::ios::trunc) << text;
}

// Exit codes: 0 passed, 1 failed assertions, 2 no temporary folder, 3 an exception, 4 no network
// namespace. It must not return, or the child would carry on with the parent's test run.
[[noreturn]] void RunChild(const ScenarioEnvironment& environment,
                           const std::function<void(ScenarioContext&)>& body, bool own_network) {
  // Before anything of the engine runs: a thread keeps the namespace it started in.
  if (own_network) {
    if (const std::string problem = OwnNetwork(); !problem.empty()) {
      std::fprintf(stderr, "no network namespace of its own: %s\n", problem.c_str());
      std::_Exit(4);
    }
  }
  char pattern[] = "/tmp/lumora-native-XXXXXX";
  // mkdtemp writes the chosen name into its argument, so the pattern has to be a writable array.
  const char* made = ::mkdtemp(pattern);
  if (made == nullptr) {
    std::perror("mkdtemp");
    std::_Exit(2);
  }
  const std::filesystem::path folder = made;
  for (const char* name : kEngineVariables) ::unsetenv(name);
  ::setenv("LUMORA_SETTINGS_PATH", (folder / "settings.json").c_str(), 1);
  // Applied last, so the scenario's values win over the defaults above, the settings path
  // included. An entry without a value unsets its variable.
  for (const auto& [name, value] : environment) {
    if (value) {
      ::setenv(name.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name.c_str());
    }
  }
  // Read back from the environment because the scenario may have named another file. If it unset
  // the variable, nothing is written.
  if (const char* settings = ::getenv("LUMORA_SETTINGS_PATH")) PointBackendAtClosedPort(settings);
  int code = 0;
  try {
    std::vector<std::string> missing;
    NativeBinding lib = NativeBinding::Load(NativeLibraryPath(), missing);
    EXPECT_TRUE(missing.empty()) << "unbound: " << ::testing::PrintToString(missing);
    // The body doesn't run with unbound functions, as it could call through one; the expectation
    // above has already marked the failure.
    if (missing.empty()) {
      ScenarioContext context{lib, folder};
      body(context);
    }
    // The child's assertion results live in its own memory, so they have to be carried over in the
    // exit code.
    code = ::testing::Test::HasFailure() ? 1 : 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "scenario threw: %s\n", e.what());
    code = 3;
  }
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  // _Exit doesn't flush the stdio buffers; without these two calls the failure messages could be
  // lost.
  std::fflush(stdout);
  std::fflush(stderr);
  // The engine's threads are still running: leave without running static destructors.
  std::_Exit(code);
}

}  // namespace

namespace {

void RunScenarioIn(const ScenarioEnvironment& environment,
                   const std::function<void(ScenarioContext&)>& body, std::chrono::seconds limit,
                   bool own_network) {
  // Output still buffered at the fork would be copied into the child and printed twice.
  std::fflush(stdout);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0) << "fork failed";
  if (child == 0) RunChild(environment, body, own_network);

  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  for (;;) {
    // WNOHANG returns 0 while the child runs, which leaves this loop free to check the time limit
    // every 10 ms.
    const pid_t done = ::waitpid(child, &status, WNOHANG);
    if (done == child) break;
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      // The child has been killed and reaped by now, so none is left behind as a zombie.
      FAIL() << "scenario did not finish within " << limit.count() << " s";
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // A crash in the engine ends the child by a signal and has no exit code to read, so it is told
  // apart first.
  ASSERT_TRUE(WIFEXITED(status)) << "scenario died with signal "
                                 << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 0) << "scenario failed (see its output above)";
}

}  // namespace

void RunScenario(const ScenarioEnvironment& environment,
                 const std::function<void(ScenarioContext&)>& body, std::chrono::seconds limit) {
  RunScenarioIn(environment, body, limit, false);
}

void RunScenarioInOwnNetwork(const ScenarioEnvironment& environment,
                             const std::function<void(ScenarioContext&)>& body,
                             std::chrono::seconds limit) {
  RunScenarioIn(environment, body, limit, true);
}

bool CanOwnNetwork(std::string& why) {
  std::fflush(stdout);
  const pid_t child = ::fork();
  if (child < 0) {
    why = "fork failed";
    return false;
  }
  // Tried in a child that exits at once, because entering a namespace would otherwise stick to the
  // test process itself.
  if (child == 0) std::_Exit(OwnNetwork().empty() ? 0 : 1);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
  why = "this process may not make a network namespace (it needs root)";
  return false;
}

// Copies the text before handing the pointer back to the library, which owns the allocation. The
// pointer must not be used afterwards.
std::string Take(NativeBinding& lib, char* text) {
  if (text == nullptr) return "<null>";
  std::string out(text);
  lib.lm_string_free(text);
  return out;
}

ChangeRecorder& ChangeRecorder::Instance() {
  static ChangeRecorder recorder;
  return recorder;
}

void ChangeRecorder::OnChange(int32_t handle, int32_t key) {
  auto& r = Instance();
  {
    std::lock_guard lock(r.mu_);
    r.calls_.emplace_back(handle, key);
  }
  // Notified after the lock is released, so a woken waiter doesn't run straight into a held mutex.
  r.cv_.notify_all();
}

void ChangeRecorder::OnLightsChanged() {
  auto& r = Instance();
  {
    std::lock_guard lock(r.mu_);
    ++r.lights_changed_;
  }
  r.cv_.notify_all();
}

void ChangeRecorder::Clear() {
  std::lock_guard lock(mu_);
  calls_.clear();
  lights_changed_ = 0;
}

std::vector<std::pair<int32_t, int32_t>> ChangeRecorder::Calls() const {
  std::lock_guard lock(mu_);
  // Returns a copy made under the lock, so the caller can go through it while callbacks keep
  // arriving.
  return calls_;
}

std::vector<int32_t> ChangeRecorder::KeysFor(int32_t handle) const {
  std::lock_guard lock(mu_);
  std::vector<int32_t> keys;
  for (const auto& [h, k] : calls_) {
    if (h == handle) keys.push_back(k);
  }
  return keys;
}

int ChangeRecorder::LightsChangedCount() const {
  std::lock_guard lock(mu_);
  return lights_changed_;
}

// The count is the total since the last Clear, not the number of new calls. To wait for one more,
// read the count first and pass it plus one. Returns at once if enough have arrived already.
bool ChangeRecorder::WaitForLightsChanged(int count, std::chrono::milliseconds limit) {
  std::unique_lock lock(mu_);
  return cv_.wait_for(lock, limit, [&] { return lights_changed_ >= count; });
}

// The condition runs with the mutex held, so it must look at the vector it is given; calling Calls
// or KeysFor from it would deadlock. At the time limit the result is whatever the condition says
// then.
bool ChangeRecorder::WaitFor(
    const std::function<bool(const std::vector<std::pair<int32_t, int32_t>>&)>& done,
    std::chrono::milliseconds limit) {
  std::unique_lock lock(mu_);
  return cv_.wait_for(lock, limit, [&] { return done(calls_); });
}

}  // namespace lumora::testing
