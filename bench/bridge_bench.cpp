// Round trip of one tools/call through the real lumora-mcp program to the fake engine and back:
// the agent's line in, the engine's answer out as a tool result. Reports the median and the
// 99th percentile over the calls.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "testing/mcp/child_process.h"
#include "testing/mcp/fake_mcp_engine.h"

namespace {

using namespace std::chrono_literals;
using lumora::testing::ChildProcess;
using lumora::testing::FakeMcpEngine;

// Starts the bridge as a child process pointed at a fake engine, then sends it one request line
// per iteration and blocks until the reply line arrives. Samples are taken by hand around the
// write and the read, so building the request and checking the reply are left out of the median
// and p99. A missing or unsuccessful reply ends the loop, and the child's input is closed before
// the counters are computed.
void BM_ToolCallRoundTrip(benchmark::State& state) {
  FakeMcpEngine engine;
  const std::string port = std::to_string(engine.Port());
  // The range has the same port at both ends, so 40000 becomes "40000-40000" and the bridge has
  // one port to try.
  ChildProcess bridge(LUMORA_MCP_PATH, {"LUMORA_MCP_TEST_PORTS=" + port + "-" + port,
                                        "LUMORA_MCP_APP_PATH=/nonexistent/lumora"});
  // Waiting for the tool list request keeps start-up and connecting out of the first sample.
  const bool connected = engine.WaitForReceived(
      [](const std::vector<std::string>& got) {
        return std::any_of(got.begin(), got.end(), [](const std::string& m) {
          return m.find("getMcpTools") != std::string::npos;
        });
      },
      10s);
  if (!connected) {
    state.SkipWithError("the bridge did not connect to the fake engine");
    return;
  }

  std::vector<double> micros;
  micros.reserve(static_cast<std::size_t>(state.max_iterations));
  long id = 0;
  for (auto _ : state) {
    // Ids count up from 1, and the newline ends the message, since the exchange is one line each
    // way.
    const std::string call = R"({"jsonrpc":"2.0","id":)" + std::to_string(++id) +
                             R"(,"method":"tools/call","params":{"name":"lights_list",)"
                             R"("arguments":{"id":"light-1","brightness":42}}})"
                             "\n";
    const auto start = std::chrono::steady_clock::now();
    bridge.Write(call);
    const auto reply = bridge.ReadLine(10s);
    const auto end = std::chrono::steady_clock::now();
    // An empty reply means ten seconds passed without a line, so it is tested before the text is
    // searched.
    if (!reply || reply->find("\"isError\":false") == std::string::npos) {
      state.SkipWithError("a call got no successful result");
      break;
    }
    micros.push_back(std::chrono::duration<double, std::micro>(end - start).count());
  }
  bridge.CloseInput();
  bridge.Wait(5s);
  if (micros.empty()) return;
  std::sort(micros.begin(), micros.end());
  state.counters["median_us"] = micros[micros.size() / 2];
  state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
}

BENCHMARK(BM_ToolCallRoundTrip)->Iterations(1000)->Unit(benchmark::kMicrosecond);

}  // namespace
