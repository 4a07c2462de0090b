// Kill -9 trials of scene saves and deletes through the settings file, many more than the test
// runs: every trial must leave a file that parses, holds whole scenes only and keeps every step
// that a completed flush covered. Reports the failures (0 expected) and the steps per trial.
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <random>

#include "testing/scene_kill_trial.h"

namespace {

void BM_SceneKillTrials(benchmark::State& state) {
  // In memory unless told otherwise: a kill loses the process, not the page cache.
  const char* env = std::getenv("LUMORA_BENCH_DIR");
  const std::filesystem::path base = env != nullptr ? env
                                     : std::filesystem::is_directory("/dev/shm")
                                         ? "/dev/shm"
                                         : std::filesystem::temp_directory_path();
  const std::filesystem::path folder = base / fmt::format("lumora-kill-bench-{}", ::getpid());
  std::mt19937 random(std::random_device{}());
  std::int64_t failures = 0;
  std::int64_t started = 0;
  std::int64_t durable = 0;
  for (auto _ : state) {
    for (std::int64_t t = 0; t < state.range(0); ++t) {
      const auto trial = lumora::testing::RunSceneKillTrial(folder, random());
      if (!trial.problem.empty()) {
        ++failures;
        std::cerr << "trial " << t << ": " << trial.problem << "\n";
      }
      started += trial.started;
      durable += trial.durable;
    }
  }
  const auto trials = static_cast<double>(state.range(0) * state.iterations());
  state.counters["failures"] = static_cast<double>(failures);
  state.counters["steps_per_trial"] = static_cast<double>(started) / trials;
  state.counters["flushed_steps_per_trial"] = static_cast<double>(durable) / trials;
  std::filesystem::remove_all(folder);
}

BENCHMARK(BM_SceneKillTrials)->Arg(200)->Arg(1000)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
