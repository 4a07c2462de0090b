// The application log: how many lines a second its writer thread sustains into the rolling
// files, what a caller pays per line while the log keeps up (no line dropped), and what a line
// costs when the queue is full and it is dropped.
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/log/app_log.h"
#include "engine/core/log/log_sink.h"

namespace {
namespace fs = std::filesystem;
using lumora::core::AppLog;
using lumora::core::LogEntry;
using lumora::core::LogFileLimits;
using Clock = std::chrono::steady_clock;

constexpr char kLine[] = "bridge 192.168.1.20 answered in 12 ms";
// Below the queue's 8192 slots, so a burst followed by a flush never drops.
constexpr int kBurst = 4096;

fs::path Folder() {
  return fs::temp_directory_path() / fmt::format("lumora-log-bench-{}", ::getpid());
}

void Restart() {
  AppLog::ResetForTesting();
  fs::remove_all(Folder());
  AppLog::Start(Folder(), LogFileLimits::Engine());
}

// Lines the files still hold for kLine (pruning to the size limits removes old files), and the
// lines the log reported dropped.
struct FileCount {
  std::int64_t written = 0;
  std::int64_t dropped = 0;
};

FileCount CountFiles() {
  FileCount count;
  const std::regex dropped_line(R"(dropped (\d+) lines)");
  for (const auto& entry : fs::recursive_directory_iterator(Folder())) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path());
    std::string line;
    std::smatch m;
    while (std::getline(in, line)) {
      if (line.find(kLine) != std::string::npos) {
        ++count.written;
      } else if (std::regex_search(line, m, dropped_line)) {
        count.dropped += std::stoll(m[1].str());
      }
    }
  }
  return count;
}

double Quantile(std::vector<std::int64_t>& v, double q) {
  if (v.empty()) return 0;
  const std::size_t k = static_cast<std::size_t>(q * static_cast<double>(v.size() - 1));
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(k), v.end());
  return static_cast<double>(v[k]);
}

// Writes bursts the queue can hold and waits for each to reach the files: lines per second the
// writer sustains, none dropped.
double MeasureThroughput(int bursts) {
  Restart();
  const auto start = Clock::now();
  for (int b = 0; b < bursts; ++b) {
    for (int i = 0; i < kBurst; ++i) AppLog::Info("lights/hue", kLine);
    AppLog::Flush(std::chrono::seconds(10));
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return static_cast<double>(bursts) * kBurst / seconds;
}

void BM_LogWriterThroughput(benchmark::State& state) {
  double lines_per_second = 0;
  for (auto _ : state) lines_per_second = MeasureThroughput(50);
  const FileCount count = CountFiles();
  state.counters["lines_per_s"] = lines_per_second;
  state.counters["dropped"] = static_cast<double>(count.dropped);
}
BENCHMARK(BM_LogWriterThroughput)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// Caller latency from 8 threads together writing at half the rate the writer sustains.
void BM_AppLogWriteAtHalfThroughput(benchmark::State& state) {
  constexpr int kThreads = 8;
  constexpr auto kRunFor = std::chrono::seconds(2);
  const double rate = MeasureThroughput(20) / 2;
  // Threads sleep between small batches (one every millisecond) rather than spin, so they leave
  // the writer its core; a batch of all threads stays far below the queue's size.
  // A thread that overslept catches up in its next batch, so the average rate holds.
  constexpr auto kTick = std::chrono::milliseconds(1);
  const double per_thread = rate / kThreads;
  std::vector<std::int64_t> all;
  for (auto _ : state) {
    Restart();
    std::mutex mutex;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&] {
        std::vector<std::int64_t> mine;
        mine.reserve(1 << 20);
        const auto begin_run = Clock::now();
        const auto stop = begin_run + kRunFor;
        std::int64_t done = 0;
        for (auto next = begin_run; next < stop; next += kTick) {
          std::this_thread::sleep_until(next);
          const double elapsed = std::chrono::duration<double>(Clock::now() - begin_run).count();
          const auto due = static_cast<std::int64_t>(per_thread * std::min(elapsed, 2.0));
          for (; done < due; ++done) {
            const auto begin = Clock::now();
            AppLog::Info("lights/hue", kLine);
            mine.push_back(
                std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - begin).count());
          }
        }
        std::lock_guard lock(mutex);
        all.insert(all.end(), mine.begin(), mine.end());
      });
    }
    for (auto& t : threads) t.join();
    AppLog::Flush(std::chrono::seconds(10));
  }
  const FileCount count = CountFiles();
  state.counters["rate_lines_per_s"] = rate;
  state.counters["achieved_lines_per_s"] = static_cast<double>(all.size()) / 2.0;
  state.counters["dropped"] = static_cast<double>(count.dropped);
  state.counters["p50_ns"] = Quantile(all, 0.50);
  state.counters["p99_ns"] = Quantile(all, 0.99);
  state.counters["p999_ns"] = Quantile(all, 0.999);
}
BENCHMARK(BM_AppLogWriteAtHalfThroughput)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Holds the writer thread inside its first batch until released, so the queue fills.
class StuckSink final : public lumora::core::ILogSink {
 public:
  void Write(std::span<const LogEntry>) override {
    std::unique_lock lock(mutex_);
    released_.wait(lock, [&] { return !stuck_; });
  }
  void Flush() override {}
  void Release() {
    std::lock_guard lock(mutex_);
    stuck_ = false;
    released_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable released_;
  bool stuck_ = true;
};

// The cost of a line refused because the queue is full.
void BM_AppLogDroppedLine(benchmark::State& state) {
  Restart();
  auto sink = std::make_shared<StuckSink>();
  AppLog::AddSink(sink);
  // Fill every slot while the writer is stuck.
  for (int i = 0; i < 3 * kBurst; ++i) AppLog::Info("lights/hue", kLine);
  for (auto _ : state) AppLog::Info("lights/hue", kLine);
  sink->Release();
  AppLog::Flush(std::chrono::seconds(10));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AppLogDroppedLine)->Iterations(1000000);

}  // namespace
