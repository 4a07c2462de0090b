// Kivo Studio "state" frames through the studio socket to the listener: time per 100,000 frames
// and payload buffers allocated per frame.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <atomic>
#include <boost/asio/use_future.hpp>
#include <ctime>

#include "engine/base/runtime/runtime.h"
#include "engine/base/runtime/spawn.h"
#include "engine/scenes/links/kivo_scene_source.h"
#include "testing/eventually.h"
#include "testing/kivo/fake_kivo_studio.h"
#include "testing/virtual_clock.h"

namespace {

using namespace lumora;

// Only Current is counted, since the burst holds nothing but state frames. The count is atomic
// because the source calls from the runtime's threads while the benchmark's thread polls it.
class Counting final : public scenes::links::ISceneSourceListener {
 public:
  void Catalogue(const std::vector<scenes::links::ExternalScene>&) override {}
  void Current(const std::string&, bool) override { count.fetch_add(1); }
  void Renamed(const std::string&, const std::string&, const std::string&) override {}
  std::atomic<long> count{0};
};

// Covers all threads of the process, so the fake studio's sending is part of the figure.
double ProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void BM_KivoStateFrames(benchmark::State& state) {
  constexpr long kFrames = 100'000;
  const std::string path = "/tmp/kivo-bench-" + std::to_string(::getpid()) + ".sock";
  // Built once, outside the timed loop. The scenes alternate, so each frame names another scene
  // than the frame before it.
  std::string burst;
  for (long i = 0; i < kFrames; ++i)
    burst += testing::FakeKivoStudio::State(i % 2 ? "scene-a" : "scene-b");
  core::Runtime runtime{2};
  testing::VirtualClock clock;
  double cpu = 0;
  std::uint64_t allocations = 0;
  long frames = 0;
  for (auto _ : state) {
    testing::FakeKivoStudio studio(path);
    // A new pool and listener for each iteration, so both counts start at zero and can simply be
    // added to the totals.
    auto pool = std::make_shared<scenes::links::FrameBufferPool>();
    scenes::links::KivoSceneSource source(runtime.GetExecutor(), clock, path, pool);
    Counting listener;
    core::CancellationSource stop;
    auto run = core::Spawn(runtime.GetExecutor(), source.RunAsync(listener, stop.Token()),
                           boost::asio::use_future);
    if (!studio.WaitForClient(41)) state.SkipWithError("no client");
    const double before = ProcessCpuSeconds();
    studio.Send(burst);
    testing::Eventually([&] { return listener.count.load() == kFrames; }, std::chrono::seconds(60),
                        std::chrono::milliseconds(1));
    cpu += ProcessCpuSeconds() - before;
    frames += listener.count.load();
    allocations += pool->Allocations();
    studio.CloseClient();
    // The task uses source, listener and stop, all locals of this iteration, so it must have ended
    // before they are destroyed.
    run.wait();
  }
  runtime.Shutdown();
  state.counters["cpu_ms_per_100k"] =
      benchmark::Counter(cpu * 1000.0 / static_cast<double>(state.iterations()));
  // Divides by the frames that really arrived: 50 allocations over 500,000 frames would show as
  // 0.0001.
  state.counters["buffers_per_frame"] =
      benchmark::Counter(static_cast<double>(allocations) / static_cast<double>(frames));
}
BENCHMARK(BM_KivoStateFrames)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
