// amaran lights: a brightness stream at 120 Hz for 5 s through the real writer and the amaran
// proxy client, over the engine's Bluetooth bridge, to a simulated Telink lamp behind the fake
// host: bursts sent against the ideal of one per 0.1 s write interval, how long the last value
// takes to reach the lamp, and the engine's CPU time. And the start of the provider over 100
// saved lights, half of them on one account mesh: the time until all are listed.
#include <benchmark/benchmark.h>
#include <time.h>

#include <chrono>
#include <string>
#include <thread>

#include "engine/base/runtime/runtime.h"
#include "engine/lights/amaran/amaran_light_provider.h"
#include "engine/lights/amaran/amaran_light_writer.h"
#include "engine/net/ble/ble_bridge.h"
#include "engine/net/ble/ble_mesh_transport.h"
#include "engine/net/credentials/in_memory_credential_store.h"
#include "engine/net/mesh/hex_util.h"
#include "testing/ble/fake_ble_host.h"
#include "testing/ble/mesh/sim_mesh_node.h"
#include "testing/ble/mesh/sim_telink_lamp.h"
#include "testing/in_memory_settings.h"

namespace {

using namespace std::chrono_literals;
using lumora::core::BlockOn;
using namespace lumora::amaran;
using Clock = std::chrono::steady_clock;

// Node and client are built from the same three keys; with different ones the node could not
// decrypt what the client sends.
const lumora::mesh::Bytes kNetKey =
    lumora::mesh::HexUtil::ToBytes("7dd7364cd842ad18c17c2b820c84c3d6");
const lumora::mesh::Bytes kAppKey =
    lumora::mesh::HexUtil::ToBytes("63964771734fbd76e3b40519d1d94a48");
const lumora::mesh::Bytes kDevKey =
    lumora::mesh::HexUtil::ToBytes("9d6dd0e96eb25dc19a40ed9914f8f03f");

// Sums the CPU time of all threads, so the simulated lamp and host are included along with the
// engine.
std::chrono::nanoseconds ProcessCpu() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}

double Ms(std::chrono::nanoseconds d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

// A request goes from the writer through the proxy client and its link to the bridge, and from
// there over the fake host and the node to the lamp. Requests come faster than the writer sends,
// so the lamp should see far fewer bursts than 600 but still end on the last value.
void BM_BrightnessStreamAt120Hz(benchmark::State& state) {
  for (auto _ : state) {
    lumora::core::Runtime runtime(2, 1);
    auto& clock = lumora::core::SystemClock::Instance();
    auto bridge = lumora::net::BleBridge::Create(runtime.GetExecutor(), clock);
    // Installing swaps the process-wide bridge and returns the one before it, which is put back at
    // the end. The inner block destroys the host, the node and the writer before that happens.
    auto previous = lumora::net::BleBridge::Install(bridge);
    {
      lumora::testing::FakeBleHost host(clock);
      lumora::testing::SimMeshNode node(
          host, "A4C1385A3C11",
          lumora::testing::SimMeshNode::Keys{kNetKey, kAppKey, kDevKey, 2, 0});
      node.Install();
      // The lamp starts at intensity 0, a value that is never requested, so it cannot match before
      // something has arrived.
      lumora::testing::SimTelinkLamp lamp(node, {true, 0, false, 5600, 0, 0, 0});
      lumora::net::BleMeshTransport transport(bridge);
      auto link = BlockOn(runtime.GetExecutor(), transport.ConnectProxyAsync("A4C1385A3C11"));
      auto client = std::make_shared<AmaranProxyClient>(
          link, std::make_shared<lumora::mesh::MeshMessageCodec::Session>(kNetKey, kAppKey, 1, 0),
          0, AmaranProxyClient::kTtl, kDevKey, nullptr, "amaran-bench", clock,
          runtime.GetExecutor());
      // The writer asks this function for its client, and the captured pointer keeps the client
      // alive for as long as the writer holds the function.
      AmaranLightWriter writer([client]() -> AmaranLightWriter::Client { return client; }, 2,
                               "amaran-bench", clock, runtime.MakeStrand());

      const int requests = 600;  // 5 s at 120 Hz
      const auto cpu_before = ProcessCpu();
      const auto start = Clock::now();
      int last_value = 0;
      Clock::time_point last_request{};
      for (int i = 0; i < requests; ++i) {
        // Deadlines count from the start, so delays do not add up: request 120 is due at 1 s and
        // the last, 599, at about 4.99 s. The product is an int and fits up to i = 2147, which
        // limits how far `requests` can be raised.
        std::this_thread::sleep_until(start + std::chrono::microseconds(1'000'000 * i / 120));
        // Values stay within 1 to 999 and neighbours differ. The last is 198 (599 * 7 = 4193, 4193
        // % 999 = 197), and no earlier request has that value, so an older burst cannot be
        // mistaken for it.
        last_value = 1 + (i * 7) % 999;
        // Taken just before the request, so the latency includes any time the value waits in the
        // writer.
        last_request = Clock::now();
        writer.RequestBrightness(last_value);
      }
      Clock::time_point arrived{};
      // Looks about once per millisecond, which is also the resolution of the latency, and gives
      // up after at least 2 s.
      for (int i = 0; i < 2000 && lamp.Current().intensity != last_value; ++i) {
        std::this_thread::sleep_for(1ms);
      }
      arrived = Clock::now();
      const auto elapsed = arrived - start;
      const auto cpu = ProcessCpu() - cpu_before;
      state.counters["bursts"] = static_cast<double>(lamp.Frames().size());
      // One burst per 100 ms of elapsed time: 5.0 s give an ideal of 50.
      state.counters["ideal_bursts"] = Ms(elapsed) / 100.0;
      // -1 marks a last value that did not arrive in time.
      state.counters["last_value_latency_ms"] =
          lamp.Current().intensity == last_value ? Ms(arrived - last_request) : -1.0;
      state.counters["engine_cpu_ms"] = Ms(cpu);
      // Several threads can run at once, so this can exceed 100.
      state.counters["engine_cpu_pct"] = 100.0 * Ms(cpu) / Ms(elapsed);

      // Shut down from the top: the writer uses the client and the client uses the link, so each
      // goes before what it depends on. The host is drained last.
      BlockOn(runtime.GetExecutor(), writer.DisposeAsync());
      BlockOn(runtime.GetExecutor(), client->DisposeAsync());
      link->Dispose();
      host.Drain();
    }
    lumora::net::BleBridge::Install(previous);
  }
}
BENCHMARK(BM_BrightnessStreamAt120Hz)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// A transport without a radio: no scanner, and null links that complete at once, so no Bluetooth
// delay enters the start time.
class NoTransport final : public lumora::net::IMeshTransport {
 public:
  std::shared_ptr<lumora::net::IMeshScanner> CreateScanner() override { return nullptr; }
  lumora::core::Task<std::shared_ptr<lumora::net::IGattProxyLink>> ConnectForProvisioningAsync(
      std::string) override {
    co_return nullptr;
  }
  lumora::core::Task<std::shared_ptr<lumora::net::IGattProxyLink>> ConnectProxyAsync(
      std::string) override {
    co_return nullptr;
  }
};

// Each iteration fills a new store and starts a new provider on it. The timer is paused while the
// records are saved and while the provider is disposed.
void BM_StartWithHundredSavedLights(benchmark::State& state) {
  lumora::core::Runtime runtime(2, 1);
  auto& clock = lumora::core::SystemClock::Instance();
  for (auto _ : state) {
    state.PauseTiming();
    auto settings = std::make_shared<lumora::testing::InMemorySettingsService>();
    auto store = std::make_shared<SettingsAmaranLightStore>(
        *settings, std::make_shared<lumora::net::InMemoryCredentialStore>());
    for (int i = 0; i < 100; ++i) {
      // Id, Bluetooth address and unicast address differ for each light, the last running from 2
      // to 101. Even numbers get source address 1 and odd ones 0x0400, 50 lights each.
      AmaranLightRecord r{.Id = "amaran-" + std::to_string(i),
                          .Name = "Lamp " + std::to_string(i),
                          .BluetoothAddress = 0xA4C1385A0000u + i,
                          .NetKey = kNetKey,
                          .AppKey = kAppKey,
                          .DeviceKey = kDevKey,
                          .Unicast = static_cast<std::uint16_t>(2 + i),
                          .MinKelvin = 2500,
                          .MaxKelvin = 7500,
                          .SourceAddress = static_cast<std::uint16_t>(i % 2 == 0 ? 1 : 0x0400),
                          .ProductCode = "40085"};
      store->Save(r);
    }
    lumora::core::LightManager lights;
    // No demand: nothing is scanned while the lights are listed.
    auto activity = std::make_shared<lumora::core::LightLinkActivity>(clock);
    AmaranLightProvider provider(lights, store, nullptr, settings, std::make_shared<NoTransport>(),
                                 nullptr, clock, runtime.GetExecutor(), {.activity = activity});
    state.ResumeTiming();
    BlockOn(runtime.GetExecutor(), provider.StartAsync());
    // The start counts only if all lights are listed by the time it completes; otherwise the time
    // would describe unfinished work.
    if (lights.Snapshot()->size() != 100) state.SkipWithError("not every light was listed");
    state.PauseTiming();
    // Waits for the provider to stop while the light manager and the settings it was given still
    // exist.
    BlockOn(runtime.GetExecutor(), provider.DisposeAsync());
    state.ResumeTiming();
  }
}
BENCHMARK(BM_StartWithHundredSavedLights)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
