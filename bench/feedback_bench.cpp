// The feedback archive: app information, 50 lights and 8 MiB of log files built in memory, in
// milliseconds and with the growth of the process's peak resident memory, beside zip(1) packing
// the same log files in the same run.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "engine/telemetry/feedback_attachment.h"
#include "testing/fake_lights.h"

namespace {

namespace fs = std::filesystem;
using lumora::telemetry::FeedbackAttachment;

// The kernel's high-water mark for this process, in KiB on Linux. It does not fall when memory is
// freed.
long PeakKiB() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// Log folder and light list for one benchmark. The process id in the folder name keeps concurrent
// runs apart, and the destructor removes the folder.
struct Fixture {
  fs::path folder =
      fs::temp_directory_path() / ("lumora-feedback-bench-" + std::to_string(::getpid()));
  lumora::core::LightList lights;

  Fixture() {
    fs::remove_all(folder);
    fs::create_directories(folder);
    // Four files of log-like text just under 2 MiB each: 8 MiB in all, every one chosen.
    std::mt19937 random(7);
    // The generator's fixed seed gives both benchmarks the same log text, so they pack equal
    // input.
    for (int f = 0; f < 4; ++f) {
      std::ofstream out(folder / ("Lumora-2026-12-2" + std::to_string(f) + ".log"));
      std::size_t written = 0;
      // Stops at 200 bytes short of 2 MiB. A line is shorter than that, so the last one cannot
      // take the file over 2 MiB.
      for (int i = 0; written < 2 * 1024 * 1024 - 200; ++i) {
        const std::string line = "2026-12-27 01:02:03.456 INF [12] [Elgato] refresh of light " +
                                 std::to_string(random() % 50) + " took " +
                                 std::to_string(random() % 900) + " ms\n";
        out << line;
        written += line.size();
      }
    }
    for (int i = 0; i < 50; ++i) {
      auto light = std::make_shared<lumora::testing::FakeTunableWhiteLight>(
          "bench-" + std::to_string(i), lumora::core::KelvinRange{2900, 7000});
      // The remainder spreads the 50 lights over four model names.
      light->SetModel("Key Light " + std::to_string(i % 4));
      lights.push_back(light);
    }
  }
  ~Fixture() { fs::remove_all(folder); }
};

void BM_BuildArchive(benchmark::State& state) {
  Fixture f;
  // Read after the fixture is built, so only a peak above what the setup reached counts as growth.
  const long before = PeakKiB();
  std::size_t bytes = 0;
  for (auto _ : state) {
    // Freed at the end of each iteration, so archives do not pile up and raise the peak.
    const std::string archive =
        FeedbackAttachment::Build(f.lights, f.folder, std::chrono::system_clock::now());
    bytes = archive.size();
    benchmark::DoNotOptimize(archive.data());
  }
  state.counters["archive_bytes"] = static_cast<double>(bytes);
  state.counters["peak_rss_growth_kib"] = static_cast<double>(PeakKiB() - before);
}
BENCHMARK(BM_BuildArchive)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_ZipCommandSameLogs(benchmark::State& state) {
  Fixture f;
  // The output lies in the log folder, but its name does not match Lumora-*.log, so the archive
  // does not pack itself.
  const std::string out = (f.folder / "out.zip").string();
  const std::string command =
      "cd '" + f.folder.string() + "' && zip -q -r '" + out + "' Lumora-*.log >/dev/null 2>&1";
  for (auto _ : state) {
    // zip updates an archive that already exists; removing it makes each iteration build a new
    // one.
    fs::remove(out);
    // The time includes starting a shell and the zip process.
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("zip(1) is not installed or failed");
      break;
    }
  }
}
BENCHMARK(BM_ZipCommandSameLogs)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
