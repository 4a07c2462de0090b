// The desktop app's start, from spawning `lumora` until its build line is in the engine's log
// file, beside a process that binds the engine with the dlopen tests' binder and writes one line
// (median of 20 launches each); and `tones` of a three-tone mock light through the app's wrapper
// beside the same C calls made directly.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/engine/native_lib.h"
#include "testing/native/native_binding.h"

// Each start benchmark makes a fresh folder, points the environment at it, starts the clock and
// then a child that inherits that environment; a poll of the folder's logs finds the awaited line
// and ends the child. The time found is handed over as manual time, so cleaning up does not count.
// The two tone benchmarks run in this process instead and share one fixture, built on first use,
// which keeps loading the engine and finding the light out of their loops.
extern char** environ;

namespace {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

fs::path FreshFolder() {
  // Numbers the folders of this process, so no launch finds the log of an earlier one; with pid
  // 500 the first two end in 500-0 and 500-1.
  static int n = 0;
  fs::path dir = fs::temp_directory_path() /
                 ("lumora-app-bench-" + std::to_string(::getpid()) + "-" + std::to_string(n++));
  // A folder left by an earlier process with the same pid would bring its old log lines along.
  fs::remove_all(dir);
  fs::create_directories(dir / "run");
  // XDG_RUNTIME_DIR has to be open to its owner alone.
  fs::permissions(dir / "run", fs::perms::owner_all);
  return dir;
}

void SetEnvironment(const fs::path& dir) {
  ::setenv("LUMORA_SETTINGS_PATH", (dir / "settings.json").c_str(), 1);
  ::setenv("XDG_RUNTIME_DIR", (dir / "run").c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
  ::setenv("XDG_STATE_HOME", (dir / "state").c_str(), 1);
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  ::setenv("LUMORA_UITEST_NO_REAL_LIGHTS", "1", 1);
  ::setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + (dir / "no-bus").string()).c_str(), 1);
}

// Whether a log file in the folder's Logs holds `text`.
bool LogHas(const fs::path& dir, const std::string& text) {
  // Until the child has made the Logs folder, opening it fails; with the error code the loop is
  // then empty and the answer is false, where the other overload would throw.
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir / "Logs", ec)) {
    std::ifstream in(entry.path());
    std::stringstream all;
    all << in.rdbuf();
    if (all.str().find(text) != std::string::npos) return true;
  }
  return false;
}

// Milliseconds from `start` until the log holds `text` (at most 10 s), then the child is ended.
double WaitAndEnd(pid_t child, const fs::path& dir, const std::string& text,
                  Clock::time_point start) {
  // Stays -1 when the line never came, which the callers test as ms < 0. The child is ended and
  // reaped either way.
  double ms = -1;
  while (Clock::now() - start < std::chrono::seconds(10)) {
    if (LogHas(dir, text)) {
      ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
      break;
    }
    // The pause between polls, plus the reading of the logs, is part of the figure, so a start can
    // read slightly over 200 microseconds long.
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  ::kill(child, SIGTERM);
  int status = 0;
  ::waitpid(child, &status, 0);
  return ms;
}

void BM_AppStartToBuildLine(benchmark::State& state) {
  for (auto _ : state) {
    const fs::path dir = FreshFolder();
    SetEnvironment(dir);
    const char* argv[] = {LUMORA_APP_PATH, "--on-demand", nullptr};
    // Taken before the spawn, so creating the process and loading the program count too.
    const auto start = Clock::now();
    pid_t child = 0;
    if (::posix_spawn(&child, LUMORA_APP_PATH, nullptr, nullptr, const_cast<char**>(argv),
                      environ) != 0) {
      state.SkipWithError("cannot start lumora");
      return;
    }
    const double ms = WaitAndEnd(child, dir, "Kivo Lumora ", start);
    fs::remove_all(dir);
    if (ms < 0) {
      state.SkipWithError("no build line within 10 s");
      return;
    }
    // The library wants seconds: 250 ms is passed as 0.25.
    state.SetIterationTime(ms / 1000.0);
  }
}
// One launch per repetition makes the reported median one over 20 launches; 20 iterations in one
// repetition would give only their mean.
BENCHMARK(BM_AppStartToBuildLine)
    ->Iterations(1)
    ->Repetitions(20)
    ->UseManualTime()
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

void BM_TestBinderStartToLogLine(benchmark::State& state) {
  for (auto _ : state) {
    const fs::path dir = FreshFolder();
    SetEnvironment(dir);
    const auto start = Clock::now();
    const pid_t child = ::fork();
    // The child must not return into the benchmark loop: after its line it pauses until
    // WaitAndEnd's SIGTERM. Being forked without an exec, it starts as a copy of this process, so
    // its time holds no program loading.
    if (child == 0) {
      std::vector<std::string> missing;
      auto lib = lumora::testing::NativeBinding::Load(LUMORA_NATIVE_LIBRARY, missing);
      lib.lm_light_count();
      lib.lm_log_write(1, "app", "the test binder is bound");
      ::pause();
      ::_exit(0);
    }
    const double ms = WaitAndEnd(child, dir, "the test binder is bound", start);
    fs::remove_all(dir);
    if (ms < 0) {
      state.SkipWithError("no line within 10 s");
      return;
    }
    state.SetIterationTime(ms / 1000.0);
  }
}
BENCHMARK(BM_TestBinderStartToLogLine)
    ->Iterations(1)
    ->Repetitions(20)
    ->UseManualTime()
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

// The engine in this process, with its mock lights, and a light with three tones.
struct ToneFixture {
  lumora::app::NativeLib* lib = nullptr;
  // Below 0 means no usable light, whether the library did not load or discovery timed out; both
  // tone benchmarks skip on it.
  int32_t handle = -1;
  static ToneFixture& Get() {
    static ToneFixture f = [] {
      ToneFixture t;
      const fs::path dir = FreshFolder();
      ::setenv("LUMORA_SETTINGS_PATH", (dir / "settings.json").c_str(), 1);
      ::setenv("LUMORA_MOCK_LIGHTS", "1", 1);
      ::setenv("LUMORA_UITEST_NO_REAL_LIGHTS", "1", 1);
      t.lib = new lumora::app::NativeLib({LUMORA_NATIVE_LIBRARY});
      // Leaves before the function table is used, with the handle still -1.
      if (!t.lib->isLoaded()) return t;
      t.lib->table().lm_start_discovery();
      const auto limit = Clock::now() + std::chrono::seconds(10);
      // Discovery goes on while this loop spins, so the count is read anew each round. The inner
      // loop does not stop at a match: if handles 1 and 3 both have three tones, 3 is kept.
      while (t.handle < 0 && Clock::now() < limit) {
        for (int32_t h = 0; h < t.lib->table().lm_light_count(); ++h) {
          if (t.lib->table().lm_light_tone_count(h) == 3) t.handle = h;
        }
      }
      return t;
    }();
    return f;
  }
};

void BM_TonesThroughWrapper(benchmark::State& state) {
  auto& f = ToneFixture::Get();
  if (f.handle < 0) {
    state.SkipWithError("no light with three tones");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(f.lib->tones(f.handle));
}
BENCHMARK(BM_TonesThroughWrapper);

struct DirectTone {
  std::string id;
  std::string label;
  int32_t control;
  bool accurate;
};

void BM_TonesDirect(benchmark::State& state) {
  auto& f = ToneFixture::Get();
  if (f.handle < 0) {
    state.SkipWithError("no light with three tones");
    return;
  }
  const auto& t = f.lib->table();
  // Copies the engine's text before giving it back through lm_string_free; a null text becomes an
  // empty string.
  const auto take = [&](char* text) {
    std::string out = text ? text : "";
    t.lm_string_free(text);
    return out;
  };
  for (auto _ : state) {
    // Built anew in each iteration, so the vector's growth and the string copies are timed along
    // with the calls.
    std::vector<DirectTone> tones;
    const int32_t n = t.lm_light_tone_count(f.handle);
    for (int32_t i = 0; i < n; ++i) {
      tones.push_back(
          {take(t.lm_light_tone_id(f.handle, i)), take(t.lm_light_tone_label(f.handle, i)),
           t.lm_light_tone_control(f.handle, i), t.lm_light_tone_accurate(f.handle, i) != 0});
    }
    benchmark::DoNotOptimize(tones);
  }
}
BENCHMARK(BM_TonesDirect);

}  // namespace
