// lumora-mcp: the MCP server that AI agents start. It speaks JSON-RPC on standard input and
// output and forwards tool calls to the running app's engine.
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>

#include "bridge/log.h"
#include "bridge/program.h"
#include "engine/base/runtime/clock.h"

namespace {

// "FIRST-LAST": the ports to scan in place of the engine's; for tests only.
void ApplyTestPorts(lumora::bridge::BridgeOptions& options, const char* value) {
  const std::string text(value);
  const auto dash = text.find('-');
  if (dash == std::string::npos) return;
  const int first = std::atoi(text.substr(0, dash).c_str());
  const int last = std::atoi(text.substr(dash + 1).c_str());
  if (first <= 0 || last < first || last > 65535) return;
  options.scan.first_port = static_cast<std::uint16_t>(first);
  options.scan.port_count = last - first + 1;
}

}  // namespace

int main() {
  // A closed pipe to the agent is an error of the write, not the end of the process.
  std::signal(SIGPIPE, SIG_IGN);

  lumora::bridge::BridgeOptions options;
  if (const char* ports = std::getenv("LUMORA_MCP_TEST_PORTS")) ApplyTestPorts(options, ports);
  if (const char* app = std::getenv("LUMORA_MCP_APP_PATH"); app != nullptr && *app != '\0') {
    options.app_path = app;
  }
  const lumora::bridge::Log log;
  lumora::core::SystemClock clock;
  return lumora::bridge::RunBridge(std::move(options), STDIN_FILENO, STDOUT_FILENO, log, clock);
}
