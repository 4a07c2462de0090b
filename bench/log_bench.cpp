// Caller latency of AppLog writes: what a driver thread pays per line while the writer thread
// formats and writes the rolling files behind it.
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <vector>

#include "engine/core/log/app_log.h"

namespace {
namespace fs = std::filesystem;
using lumora::core::AppLog;
using lumora::core::LogFileLimits;

struct Latencies {
  std::mutex mutex;
  std::vector<std::int64_t> all;
  int finished = 0;
};

fs::path Folder() {
  return fs::temp_directory_path() / fmt::format("lumora-log-bench-{}", ::getpid());
}

void BM_AppLogWrite(benchmark::State& state) {
  static Latencies latencies;
  if (state.thread_index() == 0) {
    AppLog::ResetForTesting();
    fs::remove_all(Folder());
    AppLog::Start(Folder(), LogFileLimits::Engine());
    std::lock_guard lock(latencies.mutex);
    latencies.all.clear();
    latencies.finished = 0;
  }
  std::vector<std::int64_t> mine;
  mine.reserve(1 << 20);
  std::int64_t i = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    AppLog::Info("lights/hue", "bridge 192.168.1.20 answered in 12 ms");
    const auto end = std::chrono::steady_clock::now();
    if (mine.size() < mine.capacity()) {
      mine.push_back(std::chrono::duration_cast<std::chrono::nanoseconds>(end - start).count());
    }
    ++i;
  }
  state.SetItemsProcessed(i);
  std::lock_guard lock(latencies.mutex);
  latencies.all.insert(latencies.all.end(), mine.begin(), mine.end());
  state.counters["p50_ns"] = 0;
  state.counters["p99_ns"] = 0;
  state.counters["p999_ns"] = 0;
  if (++latencies.finished == state.threads()) {
    auto& v = latencies.all;
    const auto at = [&](double q) {
      const std::size_t k = static_cast<std::size_t>(q * static_cast<double>(v.size() - 1));
      std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(k), v.end());
      return static_cast<double>(v[k]);
    };
    state.counters["p50_ns"] = at(0.50);
    state.counters["p99_ns"] = at(0.99);
    state.counters["p999_ns"] = at(0.999);
    AppLog::Flush(std::chrono::seconds(5));
  }
}

BENCHMARK(BM_AppLogWrite)->Threads(1)->Threads(8)->Iterations(200000)->UseRealTime();

}  // namespace
