// An Elgato write as the app makes it: from lm_light_set_double in the loaded library to the fake
// light receiving the PUT, beside two small libcurl clients that reuse one handle and make the
// same PUT to the same fake, write by write in turn: one from the caller's thread, and the fair
// reference, which hands the value once to a worker thread that makes the PUT (the engine's
// writes leave the caller's thread once too).
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <dlfcn.h>
#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "bench/posted_thread.h"
#include "engine/base/runtime/stage_trace.h"
#include "testing/elgato/fake_elgato_light.h"

namespace {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using lumora::testing::FakeElgatoLight;

constexpr std::int32_t kBrightness = 22;

constexpr int kStages = static_cast<int>(lumora::core::trace::Stage::kCount);
// Named as the stages of engine/base/runtime/stage_trace.h, in order.
constexpr const char* kStageNames[kStages] = {"handed_off", "apply_start", "light_staged",
                                              "writer_wake", "send_start", "http_submit",
                                              "http_start", "http_written"};

struct Engine {
  void (*set_double)(std::int32_t, std::int32_t, double) = nullptr;
  std::int32_t (*count)() = nullptr;
  // Only a stage-trace build of the engine has it.
  void (*take_stages)(std::int64_t (*)[kStages]) = nullptr;
};

void Report(benchmark::State& state, const std::string& prefix, std::vector<double>& us) {
  if (us.empty()) return;
  std::sort(us.begin(), us.end());
  state.counters[prefix + "median_us"] = us[us.size() / 2];
  state.counters[prefix + "p99_us"] =
      us[static_cast<std::size_t>(0.99 * static_cast<double>(us.size() - 1))];
}

// One fake and one engine for the whole process: the engine's facade is process-wide.
struct Fixture {
  FakeElgatoLight fake{"127.0.0.31"};
  Engine engine;
  bool ready = false;

  Fixture() {
    const fs::path folder =
        fs::temp_directory_path() / fmt::format("lumora-elgato-write-bench-{}", ::getpid());
    fs::remove_all(folder);
    ::setenv("LUMORA_SETTINGS_PATH", (folder / "settings.json").c_str(), 1);
    // Refreshes as rare as the cap allows, so they seldom stand between a write and its PUT.
    ::setenv("LUMORA_ELGATO_TEST_INTERVAL_MS", "5000", 1);
    void* lib = ::dlopen(LUMORA_NATIVE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (lib == nullptr) return;
    auto sym = [&](const char* name) { return ::dlsym(lib, name); };
    engine.set_double = reinterpret_cast<decltype(engine.set_double)>(sym("lm_light_set_double"));
    engine.count = reinterpret_cast<decltype(engine.count)>(sym("lm_light_count"));
    engine.take_stages =
        reinterpret_cast<decltype(engine.take_stages)>(sym("lumora_stage_trace_take"));
    auto use_native = reinterpret_cast<void (*)()>(sym("lm_elgato_use_native_browser"));
    auto begin = reinterpret_cast<void (*)()>(sym("lm_elgato_browse_begin"));
    auto add = reinterpret_cast<void (*)(const char*, const char*, std::int32_t)>(
        sym("lm_elgato_browse_add"));
    auto end = reinterpret_cast<void (*)()>(sym("lm_elgato_browse_end"));
    auto start = reinterpret_cast<void (*)()>(sym("lm_start_elgato"));
    if (!engine.set_double || !engine.count || !use_native || !begin || !add || !end || !start) {
      return;
    }
    const std::string name = fake.GetInfo().display_name;
    use_native();
    begin();
    add(name.c_str(), fake.Address().c_str(), fake.Port());
    end();
    start();
    const auto limit = Clock::now() + std::chrono::seconds(10);
    while (engine.count() < 1 && Clock::now() < limit) {
    }
    ready = engine.count() == 1;
  }

  static Fixture& Instance() {
    static Fixture fixture;
    return fixture;
  }
};

size_t Discard(char*, size_t size, size_t n, void*) { return size * n; }

// One engine write to the fake's receipt, then the same PUT over a reused libcurl handle, in
// turn, so both see the same moment of this shared machine.
void BM_ElgatoWriteFromCBesideReusedCurlHandle(benchmark::State& state) {
  Fixture& f = Fixture::Instance();
  if (!f.ready) {
    state.SkipWithError("the fake light never appeared");
    return;
  }
  CURL* curl = curl_easy_init();
  const std::string url = f.fake.BaseUri() + "lights";
  curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, "PUT");
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Discard);
  std::vector<double> engine;
  std::vector<double> reference;
  std::vector<double> handoff;
  std::vector<double> stages[kStages];
  std::int64_t stamps[kStages] = {};
  lumora::bench::PostedThread worker;
  int value = 10;
  for (auto _ : state) {
    value = value == 10 ? 90 : 10;  // every write differs from the last, so none is coalesced
    // The fake keeps every request, and waiting copies them: only this write's are kept, so the
    // wait costs the same at the last write as at the first.
    f.fake.ClearRequests();
    std::size_t before = 0;
    if (f.engine.take_stages) f.engine.take_stages(&stamps);
    auto begin = Clock::now();
    f.engine.set_double(0, kBrightness, value);
    if (!f.fake.WaitForPuts(before + 1, std::chrono::seconds(5))) {
      state.SkipWithError("a write never arrived");
      break;
    }
    engine.push_back(
        std::chrono::duration<double, std::micro>(f.fake.Puts().back().received - begin).count());
    if (f.engine.take_stages) {
      f.engine.take_stages(&stamps);
      const std::int64_t from =
          std::chrono::duration_cast<std::chrono::nanoseconds>(begin.time_since_epoch()).count();
      for (int i = 0; i < kStages; ++i) {
        if (stamps[i] != 0) stages[i].push_back(static_cast<double>(stamps[i] - from) / 1e3);
      }
    }

    const std::string body =
        fmt::format(R"({{"numberOfLights":1,"lights":[{{"brightness":{}}}]}})", value);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
    f.fake.ClearRequests();
    before = 0;
    begin = Clock::now();
    if (curl_easy_perform(curl) != CURLE_OK ||
        !f.fake.WaitForPuts(before + 1, std::chrono::seconds(5))) {
      state.SkipWithError("the PUT failed");
      break;
    }
    reference.push_back(
        std::chrono::duration<double, std::micro>(f.fake.Puts().back().received - begin).count());

    value = value == 10 ? 90 : 10;
    const std::string handed =
        fmt::format(R"({{"numberOfLights":1,"lights":[{{"brightness":{}}}]}})", value);
    f.fake.ClearRequests();
    before = 0;
    begin = Clock::now();
    worker.Post([curl, &handed] {
      curl_easy_setopt(curl, CURLOPT_POSTFIELDS, handed.c_str());
      curl_easy_perform(curl);
    });
    if (!f.fake.WaitForPuts(before + 1, std::chrono::seconds(5))) {
      state.SkipWithError("the handed-off PUT failed");
      break;
    }
    handoff.push_back(
        std::chrono::duration<double, std::micro>(f.fake.Puts().back().received - begin).count());
    // The worker is done with the handle and the body before the next write uses them.
    std::mutex done_mu;
    std::condition_variable done_cv;
    bool done = false;
    worker.Post([&] {
      std::lock_guard lock(done_mu);
      done = true;
      done_cv.notify_one();
    });
    std::unique_lock lock(done_mu);
    done_cv.wait(lock, [&] { return done; });
  }
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  Report(state, "", engine);
  Report(state, "curl_", reference);
  Report(state, "handoff_", handoff);
  // Each stage's time after the C call began, in a stage-trace build.
  for (int i = 0; i < kStages; ++i) {
    Report(state, fmt::format("stage{}_{}_", i, kStageNames[i]), stages[i]);
  }
  if (!engine.empty() && !reference.empty() && !handoff.empty()) {
    state.counters["median_ratio"] = state.counters["median_us"] / state.counters["curl_median_us"];
    state.counters["p99_ratio"] = state.counters["p99_us"] / state.counters["curl_p99_us"];
    state.counters["handoff_median_ratio"] =
        state.counters["median_us"] / state.counters["handoff_median_us"];
    state.counters["handoff_p99_ratio"] =
        state.counters["p99_us"] / state.counters["handoff_p99_us"];
  }
}
BENCHMARK(BM_ElgatoWriteFromCBesideReusedCurlHandle)
    ->Iterations(500)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
