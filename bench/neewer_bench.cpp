// Neewer lights: a slider stream at 120 Hz for 5 s through the real writer, the engine's
// Bluetooth bridge and link, to a simulated light behind the fake host: how many frames reach
// the light against the ideal of one batch per 100 ms, how long the last value takes to arrive,
// and the engine's CPU time. And the classification of a newly seen name, worst case over the
// catalogue.
#include <benchmark/benchmark.h>
#include <time.h>

#include <chrono>
#include <string>
#include <thread>

#include "engine/base/runtime/runtime.h"
#include "engine/lights/neewer/neewer_light_writer.h"
#include "engine/lights/neewer/neewer_model.h"
#include "engine/net/ble/ble_bridge.h"
#include "testing/ble/fake_ble_host.h"
#include "testing/ble/simulated_neewer_light.h"

namespace {

using namespace std::chrono_literals;
using lumora::core::BlockOn;
using lumora::neewer::NeewerLightWriter;
using lumora::neewer::NeewerModel;
using lumora::neewer::NeewerProtocol;
using Clock = std::chrono::steady_clock;

std::chrono::nanoseconds ProcessCpu() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}

double Ms(std::chrono::nanoseconds d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

void BM_SliderStreamAt120Hz(benchmark::State& state) {
  for (auto _ : state) {
    lumora::core::Runtime runtime(2, 1);
    auto& clock = lumora::core::SystemClock::Instance();
    auto bridge = lumora::net::BleBridge::Create(runtime.GetExecutor(), clock);
    auto previous = lumora::net::BleBridge::Install(bridge);
    {
      lumora::testing::FakeBleHost host(clock);
      lumora::testing::SimulatedNeewerLight light(host, "A1B2C3D4E5F6", "NEEWER-RGB176");
      light.Install();
      auto link = BlockOn(runtime.GetExecutor(), bridge->ConnectNeewerAsync("A1B2C3D4E5F6"));
      auto writer = std::make_shared<NeewerLightWriter>(
          NeewerLightWriter::Options{
              .link = link, .brightness = 0, .kelvin = 4400, .protocol = NeewerProtocol::Split},
          runtime.MakeStrand(), clock);

      const int requests = 600;  // 5 s at 120 Hz
      const auto cpu_before = ProcessCpu();
      const auto start = Clock::now();
      int last_value = 0;
      lumora::core::TimePoint last_request{};
      for (int i = 0; i < requests; ++i) {
        std::this_thread::sleep_until(start + std::chrono::microseconds(1'000'000 * i / 120));
        last_value = 1 + (i * 7) % 99;
        last_request = clock.Now();
        writer->RequestBrightness(last_value);
      }
      BlockOn(runtime.GetExecutor(), writer->WaitForIdleAsync());
      host.Drain();
      const auto idle_at = Clock::now();
      const auto elapsed = idle_at - start;
      const auto cpu = ProcessCpu() - cpu_before;

      int frames = 0;
      std::optional<lumora::core::TimePoint> last_arrival;
      for (const auto& w : host.Writes()) {
        if (!w.accepted || w.bytes.size() != 5 || w.bytes[1] != 0x82) continue;
        ++frames;
        if (w.bytes[3] == last_value) last_arrival = w.at;
      }
      state.counters["frames"] = frames;
      state.counters["ideal_frames"] = Ms(elapsed) / 100.0;
      // From the last request to the host taking the frame that carries its value.
      state.counters["last_value_latency_ms"] =
          last_arrival ? Ms(*last_arrival - last_request) : -1.0;
      state.counters["engine_cpu_ms"] = Ms(cpu);
      state.counters["engine_cpu_pct"] = 100.0 * Ms(cpu) / Ms(elapsed);

      BlockOn(runtime.GetExecutor(), writer->DisposeAsync());
      link->Dispose();
      host.Drain();
    }
    lumora::net::BleBridge::Install(previous);
  }
}
BENCHMARK(BM_SliderStreamAt120Hz)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// A name that matches no catalogue model and no rule walks every model and every rule.
void BM_FromNameWorstCase(benchmark::State& state) {
  const std::optional<std::string> name = std::string("NEEWER-Unknown Light 9000");
  for (auto _ : state) benchmark::DoNotOptimize(NeewerModel::FromName(name));
}
BENCHMARK(BM_FromNameWorstCase)->Unit(benchmark::kMicrosecond);

// The slowest catalogue name, found once, then timed alone.
void BM_FromNameSlowestCatalogueName(benchmark::State& state) {
  std::string slowest;
  double worst = 0;
  for (const auto& m : NeewerModel::Models()) {
    if (!m.Name) continue;
    const std::optional<std::string> name = "NEEWER-" + *m.Name;
    const auto t0 = Clock::now();
    for (int i = 0; i < 200; ++i) benchmark::DoNotOptimize(NeewerModel::FromName(name));
    const double took = Ms(Clock::now() - t0);
    if (took > worst) {
      worst = took;
      slowest = *name;
    }
  }
  const std::optional<std::string> name = slowest;
  for (auto _ : state) benchmark::DoNotOptimize(NeewerModel::FromName(name));
  state.SetLabel(slowest);
}
BENCHMARK(BM_FromNameSlowestCatalogueName)->Unit(benchmark::kMicrosecond);

}  // namespace
