// The Razer write path under a 120 Hz brightness drag: the fake light acknowledges every frame
// after 5 ms, so at most one frame per round trip can go out and only the newest value should.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <boost/asio/use_future.hpp>
#include <chrono>
#include <thread>

#include "engine/base/runtime/runtime.h"
#include "engine/base/runtime/spawn.h"
#include "engine/lights/razer/razer_connection.h"
#include "testing/razer/fake_razer_light.h"

namespace {

using namespace std::chrono_literals;
using lumora::razer::RazerConnection;
using lumora::razer::RazerDevice;
using lumora::razer::RazerProtocol;

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void BM_RazerBrightnessDrag120Hz(benchmark::State& state) {
  lumora::testing::FakeRazerLight fake({.address = "127.0.34.91"});
  fake.SetAckDelay(5ms);
  lumora::core::Runtime rt(1);
  lumora::core::SystemClock clock;
  for (auto _ : state) {
    RazerConnection connection(RazerDevice{"Bench", boost::asio::ip::make_address("127.0.34.91")},
                               rt.GetExecutor(), clock,
                               RazerConnection::Options{.tag = "razer-bench"});
    connection.Start();
    fake.WaitForFrames(2, 5s);
    const std::size_t before = fake.Frames().size();
    const double cpu0 = CpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    int sent = 0;
    for (auto next = start; next < start + 5s; next += std::chrono::microseconds(8333)) {
      std::this_thread::sleep_until(next);
      connection.RequestBrightness(1 + sent % 99);
      ++sent;
    }
    const int last = 1 + (sent - 1) % 99;
    const auto last_at = std::chrono::steady_clock::now();
    const auto wanted = RazerProtocol::Brightness(last);
    while (fake.Frames().back() != wanted && std::chrono::steady_clock::now() < last_at + 5s) {
      std::this_thread::sleep_for(100us);
    }
    const auto latency = std::chrono::steady_clock::now() - last_at;
    const double cpu = CpuSeconds() - cpu0;
    const auto frames = fake.Frames();
    const double elapsed = std::chrono::duration<double>(last_at - start).count();
    state.counters["requests"] = sent;
    state.counters["frames"] = static_cast<double>(frames.size() - before);
    // One frame per 5 ms acknowledgement, never more than one per request.
    state.counters["ideal_frames"] = std::min(static_cast<double>(sent), elapsed / 0.005);
    state.counters["last_value_latency_ms"] =
        std::chrono::duration<double, std::milli>(latency).count();
    state.counters["cpu_percent_of_one_core"] = 100 * cpu / elapsed;
    auto disposed =
        lumora::core::Spawn(rt.GetExecutor(), connection.DisposeAsync(), boost::asio::use_future);
    disposed.wait_for(10s);
  }
}
BENCHMARK(BM_RazerBrightnessDrag120Hz)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
