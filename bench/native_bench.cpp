// The facade's write path as the C interface drives it: lm_light_set_double on a mock light of
// the built library, bound by name as the app binds it, until its last change callback has run,
// back to back and at 60 Hz beside a bare thread hand-off; and a group drag at 60 writes a second
// over 50 mock lights beside a reference that stores fifty values and raises fifty callbacks.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/model/mock_pairing_mode.h"
#include "engine/native/capi/native_engine.h"
#include "bench/posted_thread.h"
#include "testing/native/native_binding.h"

namespace {

using lumora::capi::LightHandles;
using lumora::capi::NativeEngine;
using Clock = std::chrono::steady_clock;

constexpr std::int32_t kBrightness = 22;
constexpr std::int32_t kSwatch = 41;

// Each on a cache line of its own, so that the waiting thread's reads of one do not slow the
// engine's increments of another.
alignas(64) std::atomic<long> total_callbacks{0};
alignas(64) std::atomic<long> swatch_callbacks{0};
alignas(64) std::atomic<long> member_brightness_callbacks{0};

void OnChange(std::int32_t handle, std::int32_t key) {
  total_callbacks.fetch_add(1, std::memory_order_relaxed);
  if (key == kSwatch) swatch_callbacks.fetch_add(1, std::memory_order_release);
  if (key == kBrightness && (handle & LightHandles::kGroupBit) == 0) {
    member_brightness_callbacks.fetch_add(1, std::memory_order_release);
  }
}

// One engine per process, on a settings file of its own, with the four mock lights.
NativeEngine& Engine() {
  static NativeEngine* engine = [] {
    const auto folder = std::filesystem::temp_directory_path() /
                        ("lumora-native-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    auto environment = [](std::string_view name) -> std::optional<std::string> {
      if (name == "LUMORA_MOCK_LIGHTS" || name == "LUMORA_UITEST_NO_REAL_LIGHTS") return "1";
      return std::nullopt;
    };
    auto* e = new NativeEngine(folder / "settings.json", environment);
    e->Facade().StartDiscovery();
    e->Callbacks().SetChange(&OnChange);
    return e;
  }();
  return *engine;
}

bool WaitUntil(const std::atomic<long>& counter, long target, std::chrono::seconds limit) {
  const auto until = Clock::now() + limit;
  while (counter.load(std::memory_order_acquire) < target) {
    if (Clock::now() > until) return false;
    std::this_thread::yield();
  }
  return true;
}

// CPU time of the clock, in microseconds: the whole process's, or the calling thread's.
double CpuMicros(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  return static_cast<double>(ts.tv_sec) * 1e6 + static_cast<double>(ts.tv_nsec) / 1e3;
}

double Percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const auto index = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1));
  return values[index];
}

// The built library, loaded and bound as the app does, with the four mock lights on a settings
// file of its own; its change callback counts the swatch announcements.
std::atomic<long> c_swatch_callbacks{0};

void OnLibraryChange(std::int32_t, std::int32_t key) {
  if (key == kSwatch) c_swatch_callbacks.fetch_add(1, std::memory_order_release);
}

lumora::testing::NativeBinding* Library() {
  static lumora::testing::NativeBinding* lib = []() -> lumora::testing::NativeBinding* {
    const auto folder = std::filesystem::temp_directory_path() /
                        ("lumora-native-bench-lib-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    ::setenv("LUMORA_SETTINGS_PATH", (folder / "settings.json").c_str(), 1);
    ::setenv("LUMORA_MOCK_LIGHTS", "1", 1);
    ::setenv("LUMORA_UITEST_NO_REAL_LIGHTS", "1", 1);
    std::vector<std::string> missing;
    auto* bound = new lumora::testing::NativeBinding(
        lumora::testing::NativeBinding::Load(lumora::testing::NativeLibraryPath(), missing));
    if (!missing.empty()) return nullptr;
    bound->lm_start_discovery();
    bound->lm_set_change_callback(&OnLibraryChange);
    return bound;
  }();
  return lib;
}

// From the call of lm_light_set_double to the last change callback of the write (key 41, after
// 22), which the engine posts to its callback thread: back to back, or at a slider's 60 Hz pace,
// where every thread on the way has gone to sleep before the next write.
void BM_LmLightSetDoubleToLastChangeCallback(benchmark::State& state) {
  const bool paced = state.range(0) != 0;
  lumora::testing::NativeBinding* lib = Library();
  if (lib == nullptr) {
    state.SkipWithError("the library did not bind");
    return;
  }
  std::int32_t rgbww = -1;
  for (std::int32_t h = 0; h < lib->lm_light_count() && rgbww < 0; ++h) {
    char* id = lib->lm_light_get_string(h, 0);
    if (std::string(id == nullptr ? "" : id) == "mock-rgbww") rgbww = h;
    lib->lm_string_free(id);
  }
  if (rgbww < 0) {
    state.SkipWithError("no mock light");
    return;
  }
  std::vector<double> micros;
  double value = 10;
  auto next = Clock::now();
  for (auto _ : state) {
    if (paced) {
      std::this_thread::sleep_until(next);
      next += std::chrono::microseconds(16667);
    }
    value = value == 10 ? 90 : 10;
    const long target = c_swatch_callbacks.load() + 1;
    const auto start = Clock::now();
    lib->lm_light_set_double(rgbww, kBrightness, value);
    if (!WaitUntil(c_swatch_callbacks, target, std::chrono::seconds(5))) {
      state.SkipWithError("no change callback within 5 s");
      break;
    }
    micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  state.counters["median_us"] = Percentile(micros, 0.5);
  state.counters["p99_us"] = Percentile(micros, 0.99);
}
BENCHMARK(BM_LmLightSetDoubleToLastChangeCallback)
    ->ArgName("paced60Hz")
    ->Arg(0)
    ->Iterations(20000)
    ->UseRealTime();
BENCHMARK(BM_LmLightSetDoubleToLastChangeCallback)
    ->ArgName("paced60Hz")
    ->Arg(1)
    ->Iterations(300)
    ->UseRealTime();

// The floor for the paced write: waking one sleeping thread through a condition variable at the
// same pace, timed until the woken thread has run.
void BM_BareHandOff60Hz(benchmark::State& state) {
  std::mutex mu;
  std::condition_variable cv;
  long posted = 0;
  bool stop = false;
  alignas(64) std::atomic<long> seen{0};
  std::thread waiter([&] {
    std::unique_lock lock(mu);
    long taken = 0;
    for (;;) {
      cv.wait(lock, [&] { return stop || posted != taken; });
      if (stop) return;
      taken = posted;
      seen.store(taken, std::memory_order_release);
    }
  });
  std::vector<double> micros;
  auto next = Clock::now();
  for (auto _ : state) {
    std::this_thread::sleep_until(next);
    next += std::chrono::microseconds(16667);
    const auto start = Clock::now();
    long target = 0;
    {
      std::lock_guard lock(mu);
      target = ++posted;
    }
    cv.notify_one();
    if (!WaitUntil(seen, target, std::chrono::seconds(5))) {
      state.SkipWithError("the waiter never woke");
      break;
    }
    micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  {
    std::lock_guard lock(mu);
    stop = true;
  }
  cv.notify_one();
  waiter.join();
  state.counters["median_us"] = Percentile(micros, 0.5);
  state.counters["p99_us"] = Percentile(micros, 0.99);
}
BENCHMARK(BM_BareHandOff60Hz)->Iterations(300)->UseRealTime();

// A drag at a slider's 60 Hz: `write` every 1/60 s, timed until `announced` grew by `per_write`;
// the writes' latency and the CPU of every other thread per write (the writing thread only
// writes and waits) go to the counters. Answers the number of writes made.
long DragAt60Hz(benchmark::State& state, const std::atomic<long>& announced, long per_write,
                const std::function<void(double)>& write) {
  std::vector<double> micros;
  double value = 20;
  long writes = 0;
  const double process_cpu_before = CpuMicros(CLOCK_PROCESS_CPUTIME_ID);
  const double own_cpu_before = CpuMicros(CLOCK_THREAD_CPUTIME_ID);
  auto next = Clock::now();
  for (auto _ : state) {
    std::this_thread::sleep_until(next);
    next += std::chrono::microseconds(16667);
    value = value >= 80 ? 20 : value + 1;
    const long target = announced.load() + per_write;
    const auto start = Clock::now();
    write(value);
    if (!WaitUntil(announced, target, std::chrono::seconds(5))) {
      state.SkipWithError("not every change was announced within 5 s");
      break;
    }
    micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    ++writes;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const double cpu = (CpuMicros(CLOCK_PROCESS_CPUTIME_ID) - process_cpu_before) -
                     (CpuMicros(CLOCK_THREAD_CPUTIME_ID) - own_cpu_before);
  state.counters["engine_cpu_us_per_write"] = writes == 0 ? 0 : cpu / static_cast<double>(writes);
  state.counters["median_us"] = Percentile(micros, 0.5);
  state.counters["p99_us"] = Percentile(micros, 0.99);
  return writes;
}

// A slider drag on a group of 50: one brightness write every 1/60 s; time from the write until
// every member announced its brightness, all callbacks (members and group) per write, and the
// engine's CPU time per write: the process's less this thread's, which only writes and waits.
void BM_GroupDrag60Hz(benchmark::State& state) {
  NativeEngine& engine = Engine();
  LightHandles& handles = engine.Handles();
  static const std::int32_t group_handle = [&] {
    auto group = engine.Facade().Groups().CreateGroup("Bench");
    const std::int32_t before = handles.Count();
    for (int i = 0; i < 50; ++i) {
      const std::string id = "bench-light-" + std::to_string(i);
      engine.Facade().Lights().Add(lumora::core::MockPairingMode::Create(
          lumora::core::LightBrand::Elgato, id, "Bench " + id));
      engine.Facade().Groups().AddMember(group->Id(), id);
    }
    // The tables take the new lights and the group in on their own time: a write to a handle
    // they do not hold yet goes nowhere.
    const auto limit = Clock::now() + std::chrono::seconds(5);
    while ((handles.Count() < before + 50 || handles.GroupHandle(group->Id()) < 0) &&
           Clock::now() < limit) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return handles.GroupHandle(group->Id());
  }();
  if (group_handle < 0) {
    state.SkipWithError("the group never got a handle");
    return;
  }
  // The group's making announces too, on the callback thread: counted from once it is quiet.
  long callbacks_before = total_callbacks.load();
  for (int quiet = 0, rounds = 0; quiet < 5 && rounds < 500; ++rounds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const long now = total_callbacks.load();
    quiet = now == callbacks_before ? quiet + 1 : 0;
    callbacks_before = now;
  }
  const long writes = DragAt60Hz(state, member_brightness_callbacks, 50, [&](double value) {
    handles.SetDouble(group_handle, kBrightness, value);
  });
  state.counters["callbacks_per_write"] =
      writes == 0 ? 0 : static_cast<double>(total_callbacks.load() - callbacks_before) / writes;
}
BENCHMARK(BM_GroupDrag60Hz)->Iterations(300)->UseRealTime();

// The floor for the group drag: the write handed to a worker once, which stores fifty values
// (each under its light's lock) and posts fifty change callbacks to a callback thread, at the
// same pace; CPU counted as for the engine.
void BM_GroupDragReference60Hz(benchmark::State& state) {
  struct Light {
    std::mutex mu;
    double brightness = 0;
  };
  std::vector<Light> lights(50);
  alignas(64) std::atomic<long> announced{0};
  lumora::bench::PostedThread callbacks;
  lumora::bench::PostedThread worker;
  DragAt60Hz(state, announced, 50, [&](double value) {
    worker.Post([&, value] {
      for (std::size_t i = 0; i < lights.size(); ++i) {
        {
          std::lock_guard lock(lights[i].mu);
          lights[i].brightness = value;
        }
        callbacks.Post([&announced, handle = static_cast<std::int32_t>(i)] {
          benchmark::DoNotOptimize(handle);
          announced.fetch_add(1, std::memory_order_release);
        });
      }
    });
  });
}
BENCHMARK(BM_GroupDragReference60Hz)->Iterations(300)->UseRealTime();

}  // namespace
