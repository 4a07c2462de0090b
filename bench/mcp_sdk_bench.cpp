// The agent path as an agent's user has it: the MCP SDK's own client (Node) calls lights_set
// through lumora-mcp and the engine with mock lights, beside the same client against a trivial
// SDK server, in one run, quiet and with another process writing to the same disk with dsync.
// Needs node and npm; the SDK is installed into the build tree on first use.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/native/capi/native_engine.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
constexpr std::size_t kCalls = 1000;
constexpr std::size_t kRounds = 5;

std::uint16_t FreePort() {
  boost::asio::io_context io;
  boost::asio::ip::tcp::acceptor acceptor(io, {boost::asio::ip::make_address_v4("127.0.0.1"), 0});
  return acceptor.local_endpoint().port();
}

std::string Quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Runs a shell line and returns its standard output, or nothing when it failed.
std::optional<std::string> Output(const std::string& line) {
  FILE* pipe = ::popen(line.c_str(), "r");
  if (pipe == nullptr) return std::nullopt;
  std::string out;
  char buffer[4096];
  while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
  return ::pclose(pipe) == 0 ? std::optional(out) : std::nullopt;
}

bool SdkInstalled() {
  static const bool installed = [] {
    const fs::path dir = LUMORA_MCP_SDK_DIR;
    if (fs::exists(dir / "node_modules/@modelcontextprotocol/sdk")) return true;
    return Output("command -v node >/dev/null && timeout 180 npm install --silent --no-audit "
                  "--no-fund --prefix " +
                  Quoted(dir) + " @modelcontextprotocol/sdk@1.32.3 >/dev/null 2>&1")
        .has_value();
  }();
  return installed;
}

// Another process writing to `folder`'s disk with a sync after every block, until destroyed.
class DsyncLoad {
 public:
  explicit DsyncLoad(const fs::path& folder) {
    const std::string loop = "while :; do dd if=/dev/zero of=" + Quoted(folder / "load") +
                             " bs=4k count=64 oflag=dsync 2>/dev/null; done";
    const char* argv[] = {"/bin/sh", "-c", loop.c_str(), nullptr};
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    if (posix_spawn(&pid_, "/bin/sh", nullptr, &attr, const_cast<char**>(argv), environ) != 0)
      pid_ = -1;
    posix_spawnattr_destroy(&attr);
  }
  ~DsyncLoad() {
    if (pid_ <= 0) return;
    ::kill(-pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  DsyncLoad(const DsyncLoad&) = delete;
  DsyncLoad& operator=(const DsyncLoad&) = delete;

 private:
  pid_t pid_ = -1;
};

// Sorted per-call microseconds of `kCalls` calls from the SDK client to `server`.
std::vector<double> TimeSdkCalls(const std::string& server) {
  const fs::path dir = LUMORA_MCP_SDK_DIR;
  const auto out = Output("node " + Quoted(dir / "client.mjs") + " " + std::to_string(kCalls) +
                          " " + server);
  std::vector<double> micros;
  if (!out) return micros;
  std::istringstream in(*out);
  for (double m = 0; in >> m;) micros.push_back(m);
  return micros;
}

double Median(const std::vector<double>& sorted) { return sorted[sorted.size() / 2]; }
double P99(const std::vector<double>& sorted) {
  return sorted[std::min(sorted.size() - 1, sorted.size() * 99 / 100)];
}

// Starts the engine with mock lights and its agent socket once, and returns its settings folder:
// on the build's disk, not a tmpfs, since the saves are what the load slows.
const fs::path& EngineFolder() {
  static const fs::path folder = [] {
    const fs::path dir = fs::current_path() / "mcp_sdk_bench_settings";
    std::error_code ignored;
    fs::remove_all(dir, ignored);
    fs::create_directories(dir);
    const std::uint16_t port = FreePort();
    const std::string ports = std::to_string(port) + "-" + std::to_string(port);
    auto environment = [ports](std::string_view name) -> std::optional<std::string> {
      if (name == "LUMORA_MOCK_LIGHTS" || name == "LUMORA_UITEST_NO_REAL_LIGHTS") return "1";
      if (name == "LUMORA_MCP_TEST_PORTS") return ports;
      return std::nullopt;
    };
    // Kept for the process: the engine is never torn down, as in the app.
    auto* engine = new lumora::capi::NativeEngine(dir / "settings.json", environment);
    engine->Facade().SeedMockLights();
    engine->Facade().SetSettingBool("Onboarding_Finished", true);
    engine->Facade().StartMcp();
    ::setenv("LUMORA_MCP_TEST_PORTS", ports.c_str(), 1);
    ::setenv("LUMORA_MCP_APP_PATH", "/nonexistent/lumora", 1);
    return dir;
  }();
  return folder;
}

// Arg 0: a quiet disk; 1: a dsync writer on the settings' disk.
void BM_SdkClientLightsSet(benchmark::State& state) {
  if (!SdkInstalled()) {
    state.SkipWithError("node, npm or the MCP SDK is missing");
    return;
  }
  const fs::path& folder = EngineFolder();
  std::optional<DsyncLoad> load;
  if (state.range(0) == 1) load.emplace(folder);
  std::vector<double> ours;
  std::vector<double> trivial;
  // Rounds taken in turn, so a slow spell of the machine falls on both sides alike.
  for (auto _ : state) {
    for (std::size_t round = 0; round < kRounds; ++round) {
      const auto t =
          TimeSdkCalls("node " + Quoted(fs::path(LUMORA_MCP_SDK_DIR) / "trivial_server.mjs"));
      const auto o = TimeSdkCalls(Quoted(LUMORA_MCP_PATH));
      trivial.insert(trivial.end(), t.begin(), t.end());
      ours.insert(ours.end(), o.begin(), o.end());
    }
  }
  load.reset();
  std::sort(ours.begin(), ours.end());
  std::sort(trivial.begin(), trivial.end());
  if (ours.size() != kCalls * kRounds || trivial.size() != kCalls * kRounds) {
    state.SkipWithError("a client run failed");
  } else {
    state.counters["median_us"] = Median(ours);
    state.counters["p99_us"] = P99(ours);
    state.counters["trivial_median_us"] = Median(trivial);
    state.counters["trivial_p99_us"] = P99(trivial);
    state.counters["median_ratio"] = Median(ours) / Median(trivial);
    state.counters["p99_ratio"] = P99(ours) / P99(trivial);
  }
}
BENCHMARK(BM_SdkClientLightsSet)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
