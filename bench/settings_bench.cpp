// One settings change on a store of 1000 keys: the latency of Set, which only changes the map and
// wakes the writer, and of Set with Flush, which returns once the whole file is serialised,
// written to its ".tmp" sibling, flushed to disk and renamed.
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <unistd.h>

#include <filesystem>

#include "engine/core/settings/file_settings_service.h"

namespace {
namespace fs = std::filesystem;
using lumora::core::FileSettingsService;

fs::path BenchFolder(const char* base) {
  const char* env = std::getenv(base);
  return fs::path(env != nullptr ? env : fs::temp_directory_path().c_str()) /
         fmt::format("lumora-settings-bench-{}", ::getpid());
}

void BM_FileSettingsSet(benchmark::State& state) {
  const fs::path folder = BenchFolder("LUMORA_BENCH_DIR");
  fs::remove_all(folder);
  {
    FileSettingsService store(folder / "settings.json", lumora::core::SystemClock::Instance());
    for (int i = 0; i < 1000; ++i) {
      store.Set(fmt::format("light.elgato-{:04}.brightness", i), 50 + i % 50);
    }
  }
  FileSettingsService store(folder / "settings.json", lumora::core::SystemClock::Instance());
  const bool flush = state.range(0) != 0;
  std::int32_t i = 0;
  for (auto _ : state) {
    store.Set("light.elgato-0500.brightness", i++);
    if (flush) store.Flush();
  }
  store.Flush();
  state.counters["file_bytes"] = static_cast<double>(fs::file_size(folder / "settings.json"));
  fs::remove_all(folder);
}

BENCHMARK(BM_FileSettingsSet)
    ->ArgName("flush")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

}  // namespace
