// Litra lights: a slider stream at 120 Hz for 5 s against a fake Beam LX whose every exchange
// takes 10 ms, through the real writer, paced link and HID layer on the engine's pools: how many
// brightness reports reach the device against the ideal of one per 40 ms, how long the last value
// takes to arrive (ideal: one pacing period), and the engine's CPU time.
#include <benchmark/benchmark.h>
#include <time.h>

#include <chrono>
#include <thread>

#include "engine/base/runtime/runtime.h"
#include "engine/lights/litra/litra_hid.h"
#include "engine/lights/litra/litra_light.h"
#include "engine/lights/litra/litra_light_writer.h"
#include "testing/hid/fake_litra.h"
#include "testing/hid/timed_report_log.h"

namespace {

using namespace std::chrono_literals;
using lumora::core::BlockOn;
using lumora::litra::LitraLight;
using lumora::litra::LitraLightWriter;
using lumora::litra::LitraModel;
using Clock = std::chrono::steady_clock;

// Measures one simulated drag from both ends: the benchmark's own thread sets the brightness on a
// fixed schedule, while the fake's recorder logs the reports that get through the writer and the
// link. Each set is awaited before the next, and the log is read only after the writer has gone
// idle, so a trailing report is counted too. The CPU time is that of the whole process, so it also
// covers the fake and this thread.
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
    lumora::core::Runtime runtime(2, 2);
    lumora::core::SystemClock clock;
    auto devices = std::make_shared<lumora::testing::ScriptedHidDeviceList>();
    lumora::testing::FakeLitra fake;
    lumora::testing::TimedReportLog log(clock);
    fake.PlugInto(*devices, log.Recorder(), 10ms);
    const LitraModel model = *LitraModel::ByProductId(0xC903);
    auto link = lumora::litra::LitraHid::OpenLink({.DevicePath = fake.GetOptions().path},
                                                  {devices, runtime.BlockingExecutor(), &clock});
    auto writer =
        std::make_shared<LitraLightWriter>(link, model, runtime.MakeStrand(), clock, "litra-bench");
    auto light = std::make_shared<LitraLight>(
        LitraLight::Init{.id = "litra-bench",
                         .name = "bench",
                         .writer = writer,
                         .is_on = true,
                         .gate = std::make_shared<lumora::core::ReadbackGate>(
                             clock, lumora::core::ReadbackGate::kDefaultSettleWindow)});

    const int writes = 600;  // 5 s at 120 Hz
    const auto cpu_before = ProcessCpu();
    const auto start = Clock::now();
    int last_value = 0;
    Clock::time_point last_write;
    for (int i = 0; i < writes; ++i) {
      // Deadlines count from the start, not from the previous write, so a slow set does not shift
      // the later ones: i = 1 is due at 8333 us, i = 120 at 1 s.
      std::this_thread::sleep_until(start + std::chrono::microseconds(1'000'000 * i / 120));
      // Stays within 1 to 99 and never gives the same value twice in a row; the last write, i =
      // 599, gives 1 + 4193 % 99 = 36.
      last_value = 1 + (i * 7) % 99;
      last_write = Clock::now();
      BlockOn(runtime.GetExecutor(), light->SetBrightnessAsync(last_value, {}));
    }
    BlockOn(runtime.GetExecutor(), writer->WaitForIdleAsync());
    const auto elapsed = Clock::now() - start;
    const auto cpu = ProcessCpu() - cpu_before;

    const auto expected = LitraLightWriter::BuildBrightness(model, last_value);
    // 6 is the light feature's index; the high nibble of 0x4C is function 4, which sets the
    // brightness.
    const auto reports = log.Matching(6, 0x4C);
    Clock::time_point last_arrival{};
    for (const auto& r : reports) {
      // The last value, 36, also occurs earlier in the stream, at i = 500 for one, so the latest
      // match must win. If the last write never arrived, the latency would come out negative.
      if (r.report[4] == expected[4] && r.report[5] == expected[5]) last_arrival = r.at;
    }
    state.counters["reports"] = static_cast<double>(reports.size());
    state.counters["ideal_reports"] = Ms(elapsed) / 40.0;
    state.counters["last_value_latency_ms"] = Ms(last_arrival - last_write);
    state.counters["engine_cpu_ms"] = Ms(cpu);
    // Share of one core: 50 ms over 5000 ms is 1 %, and several busy threads can exceed 100 %.
    state.counters["engine_cpu_pct"] = 100.0 * Ms(cpu) / Ms(elapsed);

    // The writer goes first because it sends through the link; both disposals run on the runtime,
    // which must still be alive here.
    BlockOn(runtime.GetExecutor(), writer->DisposeAsync());
    BlockOn(runtime.GetExecutor(), link->DisposeAsync());
  }
}
BENCHMARK(BM_SliderStreamAt120Hz)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
