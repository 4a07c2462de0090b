// The agent-bridge integrations' blocking work, which runs on the installer's queue: merging
// Lumora's entry into a 1 MiB Claude Desktop configuration of 500 servers (in memory, and the
// whole write with its backup, flush and rename), and one `claude --version` run of the fake
// Claude Code tool found on the widened search path, beside spawning /bin/true alone.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QTemporaryDir>
#include <fstream>
#include <string>

#include "app/integrations/claude_code_registrar.h"
#include "app/integrations/config_json.h"
#include "app/integrations/integration_log.h"
#include "app/integrations/integration_paths.h"
#include "app/integrations/mcp_client_config_writer.h"

extern char** environ;

namespace {

using namespace lumora::app;

constexpr int kServers = 500;
constexpr size_t kFileBytes = 1 << 20;

// 500 servers with arguments, an environment and numbers, padded to 1 MiB.
std::string largeConfig() {
  std::string text = R"({"globalShortcut": "Ctrl+Space", "mcpServers": {)";
  const size_t perServer = kFileBytes / kServers;
  for (int i = 0; i < kServers; ++i) {
    if (i > 0) text += ", ";
    const std::string n = std::to_string(i);
    std::string server = R"("server-)" + n + R"(": {"command": "/opt/tools/server-)" + n +
                         R"(", "args": ["--port", ")" + std::to_string(9000 + i) +
                         R"(", "--verbose"], "timeout": 12345678901234567890, "ratio": 0.1, )" +
                         R"("env": {"TOKEN": ")";
    const size_t used = server.size() + 4;
    server.append(perServer > used ? perServer - used : 0, 'x');
    server += R"("}})";
    text += server;
  }
  return text + "}}";
}

void quiet() {
  setIntegrationLogSinkForTests([](const std::string&) {});
}

void BM_MergeEntryInMemory(benchmark::State& state) {
  const std::string file = largeConfig();
  for (auto _ : state) {
    std::optional<config_json::Value> top = config_json::parse(file);
    config_json::Value servers = *top->find("mcpServers");
    config_json::Value entry = config_json::Value::object();
    entry.set("command", config_json::Value::string("/home/u/.local/bin/lumora-mcp"));
    servers.set("lumora", std::move(entry));
    top->set("mcpServers", std::move(servers));
    benchmark::DoNotOptimize(config_json::write(*top));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(file.size()));
}
BENCHMARK(BM_MergeEntryInMemory)->Unit(benchmark::kMillisecond);

// The whole install: read, parse, merge, backup (one per second; the others are skipped as the
// writer skips them), prune, write, flush and rename.
void BM_InstallIntoLargeConfig(benchmark::State& state) {
  quiet();
  QTemporaryDir dir;
  const IntegrationPaths paths =
      IntegrationPaths::under(dir.path().toStdString(), dir.path().toStdString() + "/lumora-mcp");
  QDir().mkpath(QString::fromStdString(paths.claudeDesktopFolder()));
  std::ofstream(paths.claudeDesktopConfig()) << largeConfig();
  for (auto _ : state) {
    if (!MCPClientConfigWriter::installIntoClaudeDesktop(paths, paths.launcherPath())) {
      state.SkipWithError("the install failed");
    }
  }
  setIntegrationLogSinkForTests({});
}
BENCHMARK(BM_InstallIntoLargeConfig)->Unit(benchmark::kMillisecond);

void BM_ClaudeVersionRun(benchmark::State& state) {
  quiet();
  QTemporaryDir dir;
  const std::string home = dir.path().toStdString();
  QDir().mkpath(QString::fromStdString(home + "/.local/bin"));
  QDir().mkpath(QString::fromStdString(home + "/empty"));
  ::symlink(LUMORA_FAKE_CLAUDE, (home + "/.local/bin/claude").c_str());
  const ClaudeCodeRegistrar::Environment env{{"HOME", home}, {"PATH", home + "/empty"}};
  const ClaudeRunOptions options{.fixedFolders = {}};
  for (auto _ : state) {
    if (ClaudeCodeRegistrar::runInstalledClaude({"--version"}, env, options) !=
        ClaudeCodeRegistrar::Run::succeeded) {
      state.SkipWithError("the fake claude did not answer");
    }
  }
  setIntegrationLogSinkForTests({});
}
BENCHMARK(BM_ClaudeVersionRun)->Unit(benchmark::kMillisecond);

void BM_SpawnBinTrue(benchmark::State& state) {
  char program[] = "/bin/true";
  char* argv[] = {program, nullptr};
  for (auto _ : state) {
    pid_t pid = 0;
    if (::posix_spawn(&pid, program, nullptr, nullptr, argv, environ) != 0) {
      state.SkipWithError("spawn failed");
      break;
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
  }
}
BENCHMARK(BM_SpawnBinTrue)->Unit(benchmark::kMillisecond);

}  // namespace
