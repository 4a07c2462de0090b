// Elgato network lights: coalescing of a slider stream against a slow light, and the latency of
// one write, each beside a minimal libcurl program doing the same with one reused handle.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/base/runtime/runtime.h"
#include "engine/lights/elgato/elgato_key_light_client.h"
#include "engine/lights/elgato/elgato_light.h"
#include "engine/lights/elgato/elgato_light_writer.h"
#include "engine/net/http/curl_http_client_factory.h"
#include "testing/elgato/fake_elgato_light.h"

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
  // Where the app's writes run, one after another, as the C interface fires them.
  lumora::core::Executor applies = runtime.MakeStrand();
  lumora::testing::FakeElgatoLight fake;
  // Made the way the engine makes its clients: on the engine's pool.
  std::shared_ptr<lumora::http::IHttpClient> http =
      lumora::http::CurlHttpClientFactory(runtime.GetExecutor()).Make({.timeout = 5s});
  std::shared_ptr<ElgatoLightWriter> writer;
  std::shared_ptr<ElgatoLight> light;
};

// 120 brightness writes a second for 5 seconds against a light that takes 20 ms per request,
// each fired and forgotten on one strand as the C interface fires the app's writes.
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
      lumora::core::SpawnDetached(rig.applies, rig.light->SetBrightnessAsync(last_value, {}),
                                  "slider write");
    }
    // Behind the last write on its strand, so the wait sees that write.
    lumora::core::BlockOn(rig.applies, rig.writer->WaitForIdleAsync());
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

// The reference: one libcurl easy handle, reused for every PUT, as a small C program would.
class ReusedCurlHandle {
 public:
  explicit ReusedCurlHandle(const std::string& url) : easy_(curl_easy_init()) {
    headers_ = curl_slist_append(headers_, "Content-Type: application/json");
    curl_easy_setopt(easy_, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy_, CURLOPT_CUSTOMREQUEST, "PUT");
    curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, headers_);
    curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &Discard);
  }
  ~ReusedCurlHandle() {
    curl_easy_cleanup(easy_);
    curl_slist_free_all(headers_);
  }
  ReusedCurlHandle(const ReusedCurlHandle&) = delete;
  ReusedCurlHandle& operator=(const ReusedCurlHandle&) = delete;

  void Put(const std::string& body) {
    curl_easy_setopt(easy_, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    curl_easy_setopt(easy_, CURLOPT_COPYPOSTFIELDS, body.c_str());
    curl_easy_perform(easy_);
  }

 private:
  static size_t Discard(char*, size_t size, size_t count, void*) { return size * count; }
  CURL* easy_;
  curl_slist* headers_ = nullptr;
};

// The coalescing reference: a loop that always sends the newest value over one reused handle.
void BM_SliderStreamMinimalCurlLoop(benchmark::State& state) {
  for (auto _ : state) {
    lumora::testing::FakeElgatoLight fake("127.0.0.93");
    fake.SetDelay(20ms);
    std::mutex mu;
    std::condition_variable cv;
    int newest = -1;
    bool done = false;
    std::thread sender([&] {
      ReusedCurlHandle curl(fake.BaseUri() + "lights");
      int sent = -1;
      for (;;) {
        int value = 0;
        {
          std::unique_lock lock(mu);
          cv.wait(lock, [&] { return done || newest != sent; });
          if (newest == sent) return;
          value = newest;
        }
        curl.Put(ElgatoKeyLightClient::SetBody(std::nullopt, value, std::nullopt));
        sent = value;
      }
    });
    const auto cpu_before = ProcessCpu();
    const auto fake_before = fake.Server().ServerCpuTime();
    const auto start = Clock::now();
    const int writes = 600;
    for (int i = 0; i < writes; ++i) {
      std::this_thread::sleep_until(start + std::chrono::microseconds(1'000'000 * i / 120));
      {
        std::lock_guard lock(mu);
        newest = 1 + (i * 7) % 99;
      }
      cv.notify_one();
    }
    {
      std::lock_guard lock(mu);
      done = true;
    }
    cv.notify_one();
    sender.join();
    const auto cpu = ProcessCpu() - cpu_before - (fake.Server().ServerCpuTime() - fake_before);
    state.counters["requests"] = static_cast<double>(fake.Puts().size());
    state.counters["loop_cpu_ms"] = Ms(cpu);
  }
}
BENCHMARK(BM_SliderStreamMinimalCurlLoop)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

std::chrono::nanoseconds Percentile(std::vector<std::chrono::nanoseconds> v, double p) {
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

// One write through the light to the fake receiving its PUT, beside the same PUT over a reused
// libcurl handle, alternating so both see the same machine.
void BM_WriteLatencyAgainstCurl(benchmark::State& state) {
  for (auto _ : state) {
    Rig rig("127.0.0.92");
    ReusedCurlHandle reference(rig.fake.BaseUri() + "lights");
    const int rounds = 200;
    std::vector<std::chrono::nanoseconds> engine;
    std::vector<std::chrono::nanoseconds> curl;
    for (int i = 0; i < rounds; ++i) {
      const int value = 10 + i % 80;
      const std::size_t before = rig.fake.Puts().size();
      const auto t0 = Clock::now();
      lumora::core::BlockOn(rig.runtime.GetExecutor(), rig.light->SetBrightnessAsync(value, {}));
      rig.fake.WaitForPuts(before + 1, 2s);
      engine.push_back(rig.fake.Puts().back().received - t0);
      lumora::core::BlockOn(rig.runtime.GetExecutor(), rig.writer->WaitForIdleAsync());

      const std::size_t before_curl = rig.fake.Puts().size();
      const auto t1 = Clock::now();
      reference.Put(ElgatoKeyLightClient::SetBody(std::nullopt, value, std::nullopt));
      rig.fake.WaitForPuts(before_curl + 1, 2s);
      curl.push_back(rig.fake.Puts().back().received - t1);
    }
    state.counters["engine_median_ms"] = Ms(Percentile(engine, 0.5));
    state.counters["engine_p99_ms"] = Ms(Percentile(engine, 0.99));
    state.counters["curl_median_ms"] = Ms(Percentile(curl, 0.5));
    state.counters["curl_p99_ms"] = Ms(Percentile(curl, 0.99));
    state.counters["median_ratio"] = Ms(Percentile(engine, 0.5)) / Ms(Percentile(curl, 0.5));
    state.counters["p99_ratio"] = Ms(Percentile(engine, 0.99)) / Ms(Percentile(curl, 0.99));
  }
}
BENCHMARK(BM_WriteLatencyAgainstCurl)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
