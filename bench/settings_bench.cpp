// Latency of one settings change on a store of 1000 keys: the whole file is serialised, written
// to its ".tmp" sibling, flushed to disk and renamed before Set returns.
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
    FileSettingsService store(folder / "settings.json");
    for (int i = 0; i < 1000; ++i) {
      store.Set(fmt::format("light.elgato-{:04}.brightness", i), 50 + i % 50);
    }
  }
  FileSettingsService store(folder / "settings.json");
  std::int32_t i = 0;
  for (auto _ : state) store.Set("light.elgato-0500.brightness", i++);
  state.counters["file_bytes"] = static_cast<double>(fs::file_size(folder / "settings.json"));
  fs::remove_all(folder);
}

BENCHMARK(BM_FileSettingsSet)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
