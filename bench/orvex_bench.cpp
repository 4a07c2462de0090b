// A screen view as the app reports it: lm_orvex_screen_view in the loaded library, timed on the
// caller's thread and from the call to the fake backend receiving the POST, beside a libcurl
// client that reuses one handle and makes the same POST to the same fake in the same run.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <dlfcn.h>
#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "testing/orvex/fake_orvex_backend.h"

namespace {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using lumora::testing::FakeOrvexBackend;

// Bounds each wait for a POST to reach the fake, so a lost request ends a run with an error, not a
// hang.
constexpr auto kArrivalLimit = std::chrono::seconds(5);

// Sorts the caller's vector in place. With no samples it sets no counters, since both indexes
// below need at least one.
void Report(benchmark::State& state, std::vector<double>& us) {
  if (us.empty()) return;
  std::sort(us.begin(), us.end());
  state.counters["median_us"] = us[us.size() / 2];
  // The index truncates: 500 samples give 0.99 * 499 = 494.01, so element 494. A single sample
  // gives 0.
  state.counters["p99_us"] =
      us[static_cast<std::size_t>(0.99 * static_cast<double>(us.size() - 1))];
}

// One fake and one engine for the whole process: the engine's facade is process-wide.
struct Fixture {
  // Built before the constructor body runs, which writes this backend's URL into the settings
  // file.
  FakeOrvexBackend backend{"127.0.0.44"};
  void (*screen_view)(const char*) = nullptr;
  // Stays false on every early return of the constructor, when screen_view may still be null, so
  // check it before calling through the pointer.
  bool ready = false;

  Fixture() {
    const fs::path folder =
        fs::temp_directory_path() / fmt::format("lumora-orvex-bench-{}", ::getpid());
    fs::remove_all(folder);
    fs::create_directories(folder);
    // The temporary stream closes at the end of this statement, so the settings are on disk before
    // the library loads. Doubled braces are fmt's escape for literal ones.
    std::ofstream(folder / "settings.json") << fmt::format(
        R"({{"Orvex_Server": "{}", "Privacy_Analytics": "True"}})", backend.BaseUrl());
    ::setenv("LUMORA_SETTINGS_PATH", (folder / "settings.json").c_str(), 1);
    // The handle is not closed, which keeps the function pointers taken from it valid for the
    // whole run.
    void* lib = ::dlopen(LUMORA_NATIVE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (lib == nullptr) return;
    auto configure =
        reinterpret_cast<void (*)(std::int32_t, const char*, const char*, const char*, const char*,
                                  const char*)>(::dlsym(lib, "lm_orvex_configure"));
    screen_view = reinterpret_cast<void (*)(const char*)>(::dlsym(lib, "lm_orvex_screen_view"));
    if (configure == nullptr || screen_view == nullptr) return;
    configure(3, "en", "Debian 12", "Bench", "bench-1", "X64");
    // One view before timing: the client's first connection is made here.
    screen_view("warm-up");
    ready = backend.WaitForRequests(1, kArrivalLimit);
  }

  static Fixture& Instance() {
    static Fixture fixture;
    return fixture;
  }
};

void BM_ScreenViewOnCallersThread(benchmark::State& state) {
  Fixture& f = Fixture::Instance();
  if (!f.ready) {
    state.SkipWithError("the engine did not reach the fake backend");
    return;
  }
  std::vector<double> call_us;
  std::vector<double> arrival_us;
  for (auto _ : state) {
    // The count runs on across the warm-up and both benchmarks, so each wait is relative to it:
    // after the warm-up alone it is 1, and the wait is for 2.
    const std::size_t before = f.backend.Server().RequestCount();
    const auto begin = Clock::now();
    f.screen_view("settings");
    // Taken before the wait, so call_us holds only what the caller's thread spends in the call.
    const auto returned = Clock::now();
    // Each view arrives before the next is made, so the figures do not include a queue.
    if (!f.backend.WaitForRequests(before + 1, kArrivalLimit)) {
      state.SkipWithError("a screen view never arrived");
      return;
    }
    call_us.push_back(std::chrono::duration<double, std::micro>(returned - begin).count());
    // Uses the time the fake stamped on the request, which leaves out the delay in waking this
    // thread. With one view in flight, the newest request is this one.
    arrival_us.push_back(
        std::chrono::duration<double, std::micro>(f.backend.Requests().back().received - begin)
            .count());
  }
  Report(state, call_us);
  std::sort(arrival_us.begin(), arrival_us.end());
  // Not empty here: the iteration count is fixed at 500 and a failed pass returns earlier.
  state.counters["arrival_median_us"] = arrival_us[arrival_us.size() / 2];
  state.counters["arrival_p99_us"] =
      arrival_us[static_cast<std::size_t>(0.99 * static_cast<double>(arrival_us.size() - 1))];
}
BENCHMARK(BM_ScreenViewOnCallersThread)
    ->Iterations(500)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

// libcurl treats any return other than the full length as a write error, and without a callback it
// would print the response to stdout.
size_t Discard(char*, size_t size, size_t n, void*) { return size * n; }

void BM_ReusedCurlHandlePost(benchmark::State& state) {
  // Only the fake is needed here, so ready is not consulted.
  Fixture& f = Fixture::Instance();
  CURL* curl = curl_easy_init();
  const std::string url = f.backend.BaseUrl() + "/orvex/app_events";
  curl_slist* headers = nullptr;
  for (const char* h : {"User-Agent: lumora-2.0.0-1-3", "Qf-Instance: bench", "Qf-Language: en",
                        "Qf-Consent: 1", "Content-Type: application/json; charset=utf-8"}) {
    headers = curl_slist_append(headers, h);
  }
  const std::string body =
      R"({"id":"0f8fad5b-d9cb-469f-a165-70867728950e","type":"screen.viewed",)"
      R"("date_created":"2024-05-06T07:08:09.1234567Z","data":{"uid":"settings"}})";
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  // libcurl keeps this pointer without copying the text, so body must outlive the last transfer.
  // The header list is also borrowed and is freed after the loop.
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Discard);
  std::vector<double> us;
  for (auto _ : state) {
    const std::size_t before = f.backend.Server().RequestCount();
    const auto begin = Clock::now();
    // The first pass also opens the connection. As one slow sample of 500 it can sort to index
    // 499, past the 494 read for p99.
    if (curl_easy_perform(curl) != CURLE_OK ||
        !f.backend.WaitForRequests(before + 1, kArrivalLimit)) {
      state.SkipWithError("the POST failed");
      // Leaves the loop without returning, so the list and handle are still freed.
      break;
    }
    us.push_back(
        std::chrono::duration<double, std::micro>(f.backend.Requests().back().received - begin)
            .count());
  }
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  Report(state, us);
}
BENCHMARK(BM_ReusedCurlHandlePost)->Iterations(500)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace
