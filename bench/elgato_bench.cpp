// Elgato network lights: coalescing of a slider stream against a slow light, and the latency of
// one write next to the same PUT made by the curl program.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "engine/base/runtime/runtime.h"
#include "engine/lights/elgato/elgato_key_light_client.h"
#include "engine/lights/elgato/elgato_light.h"
#include "engine/lights/elgato/elgato_light_writer.h"
#include "engine/net/http/curl_http_client_factory.h"
#include "testing/elgato/fake_elgato_light.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using lumora::elgato::ElgatoKeyLightClient;
using lumora::elgato::ElgatoLight;
using lumora::elgato::ElgatoLightWriter;

std::chrono::nanoseconds ProcessCpu() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}

double Ms(std::chrono::nanoseconds d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

struct Rig {
  explicit Rig(const std::string& address) : fake(address) {
    writer = ElgatoLightWriter::Create(std::make_shared<ElgatoKeyLightClient>(http, fake.BaseUri()),
                                       runtime.GetExecutor());
    // Real time: the benchmark measures the slider against a real HTTP peer.
    light = std::make_shared<ElgatoLight>(
        ElgatoLight::Init{.id = "bench", .name = "bench", .writer = writer, .is_on = true},
        lumora::core::SystemClock::Instance());
  }
  ~Rig() { lumora::core::BlockOn(runtime.GetExecutor(), writer->DisposeAsync()); }

  lumora::core::Runtime runtime{2};
  lumora::testing::FakeElgatoLight fake;
  // Made the way the engine makes its clients.
  std::shared_ptr<lumora::http::IHttpClient> http =
      lumora::http::CurlHttpClientFactory().Make({.timeout = 5s});
  std::shared_ptr<ElgatoLightWriter> writer;
  std::shared_ptr<ElgatoLight> light;
};

// 120 brightness writes a second for 5 seconds against a light that takes 20 ms per request.
void BM_SliderStreamCoalescing(benchmark::State& state) {
  for (auto _ : state) {
    Rig rig("127.0.0.91");
    rig.fake.SetDelay(20ms);
    const auto cpu_before = ProcessCpu();
    const auto fake_before = rig.fake.Server().ServerCpuTime();
    const auto start = Clock::now();
    const int writes = 600;
    Clock::time_point last_write;
    int last_value = 0;
    for (int i = 0; i < writes; ++i) {
      std::this_thread::sleep_until(start + std::chrono::microseconds(1'000'000 * i / 120));
      last_value = 1 + (i * 7) % 99;
      last_write = Clock::now();
      lumora::core::BlockOn(rig.runtime.GetExecutor(),
                            rig.light->SetBrightnessAsync(last_value, {}));
    }
    lumora::core::BlockOn(rig.runtime.GetExecutor(), rig.writer->WaitForIdleAsync());
    const auto cpu = ProcessCpu() - cpu_before - (rig.fake.Server().ServerCpuTime() - fake_before);
    const auto puts = rig.fake.Puts();
    const std::string needle = "\"brightness\":" + std::to_string(last_value) + "}";
    std::chrono::nanoseconds latency{-1};
    for (const auto& put : puts) {
      if (put.received >= last_write && put.body.find(needle) != std::string::npos) {
        latency = put.received - last_write;
        break;
      }
    }
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    state.counters["writes"] = writes;
    state.counters["requests"] = static_cast<double>(puts.size());
    state.counters["ideal_requests"] = elapsed / 0.020;
    state.counters["last_value_ms"] = Ms(latency);
    state.counters["engine_cpu_ms"] = Ms(cpu);
  }
}
BENCHMARK(BM_SliderStreamCoalescing)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

std::chrono::nanoseconds Median(std::vector<std::chrono::nanoseconds> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// One write through the light to the fake receiving its PUT, beside curl's PUT of the same body.
void BM_WriteLatencyAgainstCurl(benchmark::State& state) {
  for (auto _ : state) {
    Rig rig("127.0.0.92");
    const int rounds = 40;
    std::vector<std::chrono::nanoseconds> engine;
    std::vector<std::chrono::nanoseconds> curl;
    const std::string url = rig.fake.BaseUri() + "lights";
    for (int i = 0; i < rounds; ++i) {
      const std::size_t before = rig.fake.Puts().size();
      const auto t0 = Clock::now();
      lumora::core::BlockOn(rig.runtime.GetExecutor(),
                            rig.light->SetBrightnessAsync(10 + i % 80, {}));
      rig.fake.WaitForPuts(before + 1, 2s);
      engine.push_back(rig.fake.Puts().back().received - t0);
      lumora::core::BlockOn(rig.runtime.GetExecutor(), rig.writer->WaitForIdleAsync());

      const std::string body =
          ElgatoKeyLightClient::SetBody(std::nullopt, 10 + i % 80, std::nullopt);
      std::vector<std::string> args = {"curl",   "-s",  "-o", "/dev/null",
                                       "-X",     "PUT", "-H", "Content-Type: application/json",
                                       "--data", body,  url};
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      const std::size_t before_curl = rig.fake.Puts().size();
      const auto t1 = Clock::now();
      pid_t pid = 0;
      if (posix_spawnp(&pid, "curl", nullptr, nullptr, argv.data(), environ) != 0) {
        state.SkipWithError("curl not found");
        return;
      }
      rig.fake.WaitForPuts(before_curl + 1, 2s);
      curl.push_back(rig.fake.Puts().back().received - t1);
      int status = 0;
      waitpid(pid, &status, 0);
    }
    const auto e = Median(engine);
    const auto c = Median(curl);
    state.counters["engine_ms"] = Ms(e);
    state.counters["curl_ms"] = Ms(c);
    state.counters["ratio"] = Ms(e) / Ms(c);
  }
}
BENCHMARK(BM_WriteLatencyAgainstCurl)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
