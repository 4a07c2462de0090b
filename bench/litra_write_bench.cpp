// A Litra write as the app makes it: from lm_light_set_double in the loaded library to the fake
// Beam LX of mock pairing taking the brightness report, seen through the test hook the engine
// calls for every report the fake takes. None of this computer's HID devices is listed.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/lights/litra/mock_litra_test_hook.h"

namespace {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::int32_t kBrightness = 22;
constexpr char kBeam[] = "litra-c903-MOCKBEAMLX01";

// The last brightness command the fake took: its lumens and when.
std::atomic<std::int32_t> taken_lumens{-1};
std::atomic<std::int64_t> taken_at{0};

}  // namespace

// Exported from this program (see CMakeLists.txt), where the engine looks it up.
extern "C" __attribute__((visibility("default"))) void lumora_test_mock_litra_report(
    const uint8_t* report, size_t length, int32_t lumens, int32_t, int32_t, int32_t) {
  // The light feature sits at index 6; function 4 sets the brightness.
  if (length < 6 || report[2] != 6 || (report[3] >> 4) != 4) return;
  taken_at.store(Clock::now().time_since_epoch().count(), std::memory_order_relaxed);
  taken_lumens.store(lumens, std::memory_order_release);
}
static_assert(
    std::is_same_v<decltype(&lumora_test_mock_litra_report), lumora_mock_litra_test_hook>);

namespace {

struct Engine {
  void (*set_double)(std::int32_t, std::int32_t, double) = nullptr;
  std::int32_t (*count)() = nullptr;
  char* (*get_string)(std::int32_t, std::int32_t) = nullptr;
  void (*string_free)(char*) = nullptr;
};

// One engine for the whole process: the engine's facade is process-wide.
struct Fixture {
  Engine engine;
  std::int32_t handle = -1;

  Fixture() {
    const fs::path folder =
        fs::temp_directory_path() / fmt::format("lumora-litra-write-bench-{}", ::getpid());
    fs::remove_all(folder);
    ::setenv("LUMORA_SETTINGS_PATH", (folder / "settings.json").c_str(), 1);
    ::setenv("LUMORA_LITRA_TEST_NO_HID", "1", 1);
    void* lib = ::dlopen(LUMORA_NATIVE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (lib == nullptr) return;
    auto sym = [&](const char* name) { return ::dlsym(lib, name); };
    engine.set_double = reinterpret_cast<decltype(engine.set_double)>(sym("lm_light_set_double"));
    engine.count = reinterpret_cast<decltype(engine.count)>(sym("lm_light_count"));
    engine.get_string = reinterpret_cast<decltype(engine.get_string)>(sym("lm_light_get_string"));
    engine.string_free = reinterpret_cast<decltype(engine.string_free)>(sym("lm_string_free"));
    auto mock_pairing = reinterpret_cast<void (*)(std::int32_t)>(sym("lm_mock_pairing_set"));
    auto start = reinterpret_cast<void (*)()>(sym("lm_start_litra"));
    if (!engine.set_double || !engine.count || !engine.get_string || !engine.string_free ||
        !mock_pairing || !start) {
      return;
    }
    mock_pairing(1);
    start();
    const auto limit = Clock::now() + std::chrono::seconds(10);
    while (engine.count() < 2 && Clock::now() < limit) {
    }
    for (std::int32_t h = 0; h < engine.count(); ++h) {
      char* id = engine.get_string(h, 0);
      if (id != nullptr && std::string(id) == kBeam) handle = h;
      engine.string_free(id);
    }
  }

  static Fixture& Instance() {
    static Fixture fixture;
    return fixture;
  }
};

void BM_LitraWriteFromC(benchmark::State& state) {
  Fixture& f = Fixture::Instance();
  if (f.handle < 0) {
    state.SkipWithError("the fake Beam LX never appeared");
    return;
  }
  std::vector<double> us;
  double percent = 10;
  for (auto _ : state) {
    // Every write differs from the last, so none is coalesced: 10 % is 67 lm, 90 % is 363 lm.
    percent = percent == 10 ? 90 : 10;
    const std::int32_t lumens = percent == 10 ? 67 : 363;
    const auto begin = Clock::now();
    f.engine.set_double(f.handle, kBrightness, percent);
    const auto limit = begin + std::chrono::seconds(5);
    while (taken_lumens.load(std::memory_order_acquire) != lumens) {
      if (Clock::now() > limit) {
        state.SkipWithError("a write never arrived");
        return;
      }
    }
    const Clock::time_point at{Clock::duration(taken_at.load(std::memory_order_relaxed))};
    us.push_back(std::chrono::duration<double, std::micro>(at - begin).count());
  }
  std::sort(us.begin(), us.end());
  state.counters["median_us"] = us[us.size() / 2];
  state.counters["p99_us"] =
      us[static_cast<std::size_t>(0.99 * static_cast<double>(us.size() - 1))];
}
BENCHMARK(BM_LitraWriteFromC)->Iterations(2000)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace
