// The agent socket: lights_set on a mock light from the agent's line through the real lumora-mcp
// and the engine's socket to the light and back, beside the same bridge's round trip to the
// scripted fake engine; and the fan-out of 1000 light changes in a second over 50 lights to 10
// subscribers, with the messages each gets and the process CPU per broadcast; and the memory
// that twenty sessions sending 15 MiB messages at once make the process hold.
#include <benchmark/benchmark.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/agent/light_controller_directory.h"
#include "engine/agent/light_mcp_tool_service.h"
#include "engine/agent/mcp_socket_host.h"
#include "engine/base/runtime/clock.h"
#include "engine/base/runtime/runtime.h"
#include "engine/core/model/settings_light_group_store.h"
#include "engine/native/capi/native_engine.h"
#include "testing/fake_lights.h"
#include "testing/in_memory_settings.h"
#include "testing/mcp/child_process.h"
#include "testing/mcp/fake_mcp_engine.h"
#include "testing/ws/raw_ws_client.h"

namespace {

using namespace std::chrono_literals;
using lumora::testing::ChildProcess;
using Clock = std::chrono::steady_clock;

// Binding to port 0 makes the system pick an unused port, which is read back from the bound
// acceptor. The acceptor closes on return, which frees the number for the engine to bind.
std::uint16_t FreePort() {
  boost::asio::io_context io;
  boost::asio::ip::tcp::acceptor acceptor(io, {boost::asio::ip::make_address_v4("127.0.0.1"), 0});
  return acceptor.local_endpoint().port();
}

// The whole request has to stay on one line, since the newline at the end is what marks it as
// complete. `std::to_string` writes six decimals, so a brightness of 50 goes out as 50.000000,
// still a valid JSON number.
std::string LightsSetLine(long id, double brightness) {
  return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) +
         R"(,"method":"tools/call","params":{"name":"lights_set","arguments":{"id":"mock-rgbww",)"
         R"("brightness":)" +
         std::to_string(brightness) + "}}}\n";
}

// Times `calls` lights_set lines through the bridge; false when one failed.
bool TimeCalls(benchmark::State& state, ChildProcess& bridge, long& id) {
  std::vector<double> micros;
  micros.reserve(static_cast<std::size_t>(state.max_iterations));
  for (auto _ : state) {
    // The caller's counter goes on from here, so an id used while connecting is not used again on
    // the same bridge.
    ++id;
    // Brightness runs from 20 to 79 and differs from one call to the next: id 59 gives 79, id 60
    // gives 20, id 61 gives 21. The line is built before the clock starts, so formatting it is not
    // timed.
    const std::string call = LightsSetLine(id, 20 + static_cast<double>(id % 60));
    const auto start = Clock::now();
    bridge.Write(call);
    const auto reply = bridge.ReadLine(10s);
    const auto end = Clock::now();
    // No reply within 10 s and a reply without the success flag count alike as a failure.
    // Returning here also skips the statistics below, which index into the samples and need at
    // least one.
    if (!reply || reply->find("\"isError\":false") == std::string::npos) {
      state.SkipWithError("a call got no successful result");
      return false;
    }
    micros.push_back(std::chrono::duration<double, std::micro>(end - start).count());
  }
  std::sort(micros.begin(), micros.end());
  // Of 1000 sorted samples the median is the one at index 500 and the p99 the one at index 990.
  state.counters["median_us"] = micros[micros.size() / 2];
  state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
  return true;
}

// Engine and bridge are separate processes that meet only through a port, so both are given the
// same one. Calls repeated until the first success warm up the path untimed; then the timed loop
// uses the same bridge and the same light.
void BM_LightsSetThroughTheEngine(benchmark::State& state) {
  const std::uint16_t port = FreePort();
  // A range of a single port, such as 40123-40123, leaves neither side another port to choose.
  const std::string ports = std::to_string(port) + "-" + std::to_string(port);
  // The process id keeps the settings of two runs at the same time apart.
  const auto folder =
      std::filesystem::temp_directory_path() / ("lumora-agent-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  // The engine reads its environment through this function, so other names look unset whatever the
  // shell holds. `ports` is captured by value because the engine, being static, outlives this
  // call.
  auto environment = [ports](std::string_view name) -> std::optional<std::string> {
    if (name == "LUMORA_MOCK_LIGHTS" || name == "LUMORA_UITEST_NO_REAL_LIGHTS") return "1";
    if (name == "LUMORA_MCP_TEST_PORTS") return ports;
    return std::nullopt;
  };
  // Kept for the process: the engine is never torn down, as in the app.
  static auto* engine = new lumora::capi::NativeEngine(folder / "settings.json", environment);
  // The mock lights and the setting are in place before the socket starts, so a first call that
  // gets through can already find mock-rgbww.
  engine->Facade().SeedMockLights();
  engine->Facade().SetSettingBool("Onboarding_Finished", true);
  engine->Facade().StartMcp();

  ChildProcess bridge(LUMORA_MCP_PATH, {"LUMORA_MCP_TEST_PORTS=" + ports,
                                        "LUMORA_MCP_APP_PATH=/nonexistent/lumora"});
  long id = 0;
  bool connected = false;
  // Calls may fail until the bridge has found the engine, so failures are retried here. 250 tries
  // with 20 ms between them give at least 5 s, plus whatever time the replies take.
  for (int i = 0; i < 250 && !connected; ++i) {
    bridge.Write(LightsSetLine(++id, 50));
    const auto reply = bridge.ReadLine(10s);
    connected = reply && reply->find("\"isError\":false") != std::string::npos;
    if (!connected) std::this_thread::sleep_for(20ms);
  }
  if (!connected) {
    state.SkipWithError("the bridge did not reach the engine");
    return;
  }
  // The result can be ignored: a failure is already recorded in the state, and the bridge is shut
  // down the same way in both cases.
  TimeCalls(state, bridge, id);
  // Closing the input comes before the wait, so that the bridge sees the end of the agent's stream
  // instead of waiting for another line.
  bridge.CloseInput();
  bridge.Wait(5s);
}
BENCHMARK(BM_LightsSetThroughTheEngine)->Iterations(1000)->Unit(benchmark::kMicrosecond);

// Uses the same bridge program and the same timing loop as the real engine's benchmark, so the
// difference between the two results is the engine's own share.
void BM_LightsSetThroughTheFakeEngine(benchmark::State& state) {
  lumora::testing::FakeMcpEngine fake;
  lumora::testing::FakeMcpEngine::Script script;
  // The script is set before the bridge starts, because the bridge asks for the tools as it
  // connects; lights_set is the tool the timed lines call.
  script.tools_json = R"([{"id":"lights_set","name":"lights_set","description":"Set a light"}])";
  fake.SetScript(script);
  const std::string port = std::to_string(fake.Port());
  ChildProcess bridge(LUMORA_MCP_PATH, {"LUMORA_MCP_TEST_PORTS=" + port + "-" + port,
                                        "LUMORA_MCP_APP_PATH=/nonexistent/lumora"});
  // The bridge's request for the tools is the sign that it has connected. No call is made before
  // the timed loop, so the first timed line has id 1.
  const bool connected = fake.WaitForReceived(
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
  long id = 0;
  TimeCalls(state, bridge, id);
  bridge.CloseInput();
  bridge.Wait(5s);
}
BENCHMARK(BM_LightsSetThroughTheFakeEngine)->Iterations(1000)->Unit(benchmark::kMicrosecond);

// A scene source with nothing in it, so that the fan-out carries the lights' changes without any
// from scenes.
struct NoScenes final : lumora::agent::IAgentScenes {
  // A member because `ActiveChanged` returns a reference, which has to stay valid as long as the
  // object does.
  lumora::core::Event<> changed;
  std::vector<lumora::scenes::SceneDefinition> Snapshot() const override { return {}; }
  std::optional<std::string> ActiveSceneId() const override { return std::nullopt; }
  lumora::core::Event<>& ActiveChanged() override { return changed; }
  lumora::core::Task<lumora::scenes::SceneApplyReport> RequestAsync(
      std::string, std::vector<std::shared_ptr<lumora::core::ILightController>>, bool,
      lumora::core::CancellationToken) override {
    co_return lumora::scenes::SceneApplyReport{};
  }
};
// With an empty catalogue there is no preset to evaluate or apply; the remaining methods return
// fixed results to complete the interface.
struct NoPresets final : lumora::agent::IAgentPresets {
  std::vector<lumora::scenes::PresetDefinition> Catalogue() const override { return {}; }
  std::optional<std::string> ShowingPresetIdFor(
      const lumora::core::ILightController*) const override {
    return std::nullopt;
  }
  lumora::scenes::PresetFit Evaluate(const lumora::scenes::PresetDefinition&,
                                     const lumora::core::ILightController*) const override {
    return lumora::scenes::PresetFit::Fits();
  }
  lumora::core::Task<lumora::core::ApplyResult> ApplyAsync(
      lumora::scenes::PresetDefinition, std::shared_ptr<lumora::core::ILightController>,
      lumora::core::CancellationToken) override {
    co_return lumora::core::ApplyResult{};
  }
};
// Refuses every light in `CanPlay` and grades no effects, so effects add nothing to what is
// measured.
struct NoEffects final : lumora::agent::IAgentEffects {
  bool CanPlay(const std::shared_ptr<lumora::core::ILightController>&) const override {
    return false;
  }
  std::vector<std::pair<std::string, bool>> Grade(
      const std::shared_ptr<lumora::core::ILightController>&) const override {
    return {};
  }
  lumora::core::Task<std::vector<lumora::scenes::LightEffectPlayResult>> PlayAsync(
      std::shared_ptr<lumora::core::ILightController>, std::string,
      std::optional<lumora::util::Color>, lumora::core::CancellationToken) override {
    co_return std::vector<lumora::scenes::LightEffectPlayResult>{};
  }
};

// CPU time of the whole process, summed over its threads, so the host, the test clients and the
// paced changes all count. 2 s and 500000 ns give 2000500 µs. Only differences between two
// readings are used.
double ProcessCpuMicros() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e6 + static_cast<double>(ts.tv_nsec) / 1e3;
}

// Runs the same 1000 changes first with no subscriber and then with ten, and takes the difference
// in CPU time as the cost of broadcasting. The host, its clients and the reader threads share this
// process, hence the baseline.
void BM_FanOut(benchmark::State& state) {
  using namespace lumora;
  // Declared first so that it is destroyed last: the host below works on its executor.
  core::Runtime runtime;
  auto settings = std::make_shared<testing::InMemorySettingsService>();
  core::LightManager lights{[](std::string_view) {}};
  core::LightGroupService groups{std::make_shared<core::SettingsLightGroupStore>(settings),
                                 &lights};
  std::vector<std::shared_ptr<testing::FakeLight>> fakes;
  for (int i = 0; i < 50; ++i) {
    fakes.push_back(std::make_shared<testing::FakeLight>("light-" + std::to_string(i)));
    lights.Add(fakes.back());
  }
  // The service gets these by address, so they are declared before it and destroyed after it.
  NoScenes scenes;
  NoPresets presets;
  NoEffects effects;
  agent::LightControllerDirectory directory(&lights, &groups);
  agent::LightMcpToolService service(&directory, &scenes, &presets, &effects);
  agent::McpSocketHost::Options options;
  // There is no UI loop here, so the work runs at once on the thread that hands it over.
  options.run_on_ui = [](std::function<void()> work) { work(); };
  // Port 0 lets the system choose; the clients ask the host which port it got.
  options.first_port = 0;
  options.port_count = 1;
  options.executor = runtime.GetExecutor();
  options.clock = &core::SystemClock::Instance();
  agent::McpSocketHost host(&service, std::move(options));
  host.Start();

  // 1000 changes paced over one second.
  const auto run_changes = [&fakes] {
    const auto start = Clock::now();
    for (int change = 0; change < 1000; ++change) {
      // The changes go round the 50 lights, so one light changes every 50 ms. Its values never
      // repeat back to back, which makes each report a real change: light 0 gets 1, then 51, then
      // 2 at change 100.
      fakes[static_cast<std::size_t>(change % 50)]->ReportBrightness(1 + change % 99);
      // The deadlines count from the start, not from the previous step, so a late wake-up is
      // caught up instead of adding to the total: change 999 ends at 1000000 µs.
      std::this_thread::sleep_until(start + std::chrono::microseconds(1000 * (change + 1)));
    }
  };
  // The same changes with nobody subscribed: what they cost without any broadcast.
  const double quiet_before = ProcessCpuMicros();
  run_changes();
  const double quiet_cpu = ProcessCpuMicros() - quiet_before;

  constexpr int kSubscribers = 10;
  std::vector<std::unique_ptr<testing::RawWsClient>> clients;
  for (int i = 0; i < kSubscribers; ++i) {
    clients.push_back(std::make_unique<testing::RawWsClient>(*host.Port()));
    clients.back()->Open();
    clients.back()->SendText(R"({"event":"subscribeLights","payload":{}})");
    clients.back()->ReadMessage();  // the list on subscribing
    // From here 300 ms of silence makes `ReadMessage` return nothing, which is how the readers
    // below end. It has to be longer than the pauses between messages, or a reader would stop
    // while changes are still coming.
    clients.back()->SetLimit(300ms);
  }
  double messages_max = 0;
  double cpu_per_broadcast = 0;
  for (auto _ : state) {
    // Sized before the threads start and written by each reader only in its own slot, so it needs
    // no lock; it is read after the joins.
    std::vector<int> received(kSubscribers, 0);
    std::vector<std::thread> readers;
    for (int i = 0; i < kSubscribers; ++i) {
      readers.emplace_back([&, i] {
        while (clients[static_cast<std::size_t>(i)]->ReadMessage())
          ++received[static_cast<std::size_t>(i)];
      });
    }
    const double cpu_before = ProcessCpuMicros();
    run_changes();
    // The readers stop after their 300 ms of silence, so messages still under way after the last
    // change are counted, along with their CPU time.
    for (auto& r : readers) r.join();
    // Less the changes' own cost; the readers' share stays in.
    const double cpu = ProcessCpuMicros() - cpu_before - quiet_cpu;
    // The fullest count among the subscribers stands for the number of broadcasts. 50000 µs over
    // 250 messages, for example, would give 200 µs per broadcast.
    const int most = *std::max_element(received.begin(), received.end());
    messages_max = std::max(messages_max, static_cast<double>(most));
    cpu_per_broadcast = most > 0 ? cpu / most : 0;
    // This and the CPU per broadcast come from the last iteration, while the maximum is kept over
    // all of them.
    state.counters["min_messages"] = *std::min_element(received.begin(), received.end());
  }
  state.counters["max_messages"] = messages_max;
  state.counters["cpu_us_per_broadcast"] = cpu_per_broadcast;
  state.counters["quiet_cpu_us"] = quiet_cpu;
  // Waits until the host has shut down, while the service, the lights and the runtime it uses
  // still exist.
  lumora::core::BlockOn(runtime.GetExecutor(), host.DisposeAsync());
}
BENCHMARK(BM_FanOut)->Iterations(3)->Unit(benchmark::kMillisecond);

// A field of /proc/self/status in MiB ("VmRSS", "VmHWM"), or -1.
double StatusMiB(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // The colon is part of the prefix, so a longer field name does not match. `std::stod` skips
    // the blanks and stops before the unit: "VmRSS: 20480 kB" gives 20.
    if (line.rfind(field + ":", 0) == 0) return std::stod(line.substr(field.size() + 1)) / 1024.0;
  }
  return -1;
}

// Twenty sessions each send one 15 MiB message at the same moment, in 64 KiB frames so that the
// senders hold next to nothing: the rise of the process's peak resident memory is what the host
// holds for them. Messages that find the shared allowance used up are refused with 1009.
void BM_TwentyLargeMessages(benchmark::State& state) {
  using namespace lumora;
  core::Runtime runtime;
  auto settings = std::make_shared<testing::InMemorySettingsService>();
  core::LightManager lights{[](std::string_view) {}};
  core::LightGroupService groups{std::make_shared<core::SettingsLightGroupStore>(settings),
                                 &lights};
  NoScenes scenes;
  NoPresets presets;
  NoEffects effects;
  agent::LightControllerDirectory directory(&lights, &groups);
  agent::LightMcpToolService service(&directory, &scenes, &presets, &effects);
  agent::McpSocketHost::Options options;
  options.run_on_ui = [](std::function<void()> work) { work(); };
  options.first_port = 0;
  options.port_count = 1;
  options.executor = runtime.GetExecutor();
  options.clock = &core::SystemClock::Instance();
  agent::McpSocketHost host(&service, std::move(options));
  host.Start();

  constexpr int kSessions = 20;
  constexpr std::size_t kMessage = std::size_t{15} << 20;
  constexpr std::size_t kFrame = std::size_t{64} << 10;
  // Head, filler and tail together form one valid request, with the filler as the text of its
  // "pad" field.
  const std::string head = R"({"event":"getMcpTools","payload":{"requestId":"big","pad":")";
  const std::string tail = R"("}})";
  // All senders read this one buffer, so twenty messages cost the sending side 64 KiB of payload
  // and not 300 MiB.
  const std::string filler(kFrame, 'x');
  double peak_rise = 0;
  int answered = 0;
  int refused = 0;
  for (auto _ : state) {
    std::vector<std::unique_ptr<testing::RawWsClient>> clients;
    for (int i = 0; i < kSessions; ++i) {
      clients.push_back(std::make_unique<testing::RawWsClient>(*host.Port(), 60s));
      clients.back()->Open();
    }
    // On Linux, writing 5 resets the peak to the current resident size. The temporary stream is
    // flushed and closed at the end of the statement, so the reset is done before the baseline is
    // read, and the open sessions are already part of that baseline.
    std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again from here
    const double before = StatusMiB("VmRSS");
    std::atomic<int> ok{0};
    std::atomic<int> closed{0};
    std::vector<std::thread> senders;
    for (int i = 0; i < kSessions; ++i) {
      senders.emplace_back([&, i] {
        auto& client = *clients[static_cast<std::size_t>(i)];
        // A text frame without the final flag opens the message; continuation frames with opcode 0
        // follow, and only the tail is marked final.
        bool sent = client.SendFrame(1, head, false);
        // Head and tail take 59 and 3 bytes, which leaves 15728578 for the filler: 239 full frames
        // and a last one of 65474 bytes, so the message is exactly 15 MiB.
        const std::size_t middle = kMessage - head.size() - tail.size();
        // The host may close the session in the middle of a message, so a failed send ends the
        // loop.
        for (std::size_t at = 0; at < middle && sent; at += kFrame) {
          sent = client.SendFrame(
              0, std::string_view(filler).substr(0, std::min(kFrame, middle - at)), false);
        }
        if (sent) client.SendFrame(0, tail, true);
        // Read even after a failed send, since the host's close frame may already have arrived. A
        // session that ends in another way counts as neither, so the two counts can add up to less
        // than twenty.
        if (client.ReadMessage()) {
          ++ok;
        } else if (client.LastClose() && client.LastClose()->CloseCode() == 1009) {
          ++closed;
          // Answers the host's close frame, which completes the closing handshake.
          client.SendClose(1009);
        }
      });
    }
    for (auto& t : senders) t.join();
    // Read after the joins, so the peak covers the whole exchange, including memory the host has
    // released since.
    peak_rise = StatusMiB("VmHWM") - before;
    answered = ok.load();
    refused = closed.load();
  }
  state.counters["peak_rise_mib"] = peak_rise;
  state.counters["answered"] = answered;
  state.counters["refused_1009"] = refused;
  lumora::core::BlockOn(runtime.GetExecutor(), host.DisposeAsync());
}
BENCHMARK(BM_TwentyLargeMessages)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
