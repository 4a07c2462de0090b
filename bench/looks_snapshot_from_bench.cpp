// One publish of the lighting snapshot from a Looks page of sixteen measured lights, four of them
// serving the selected region (four slider rows), with the flyout open: the record made from the
// page, then written; and the record alone.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/allocation_count.h"
#include "bench/looks_bench_page.h"
#include "engine/looks/host/lighting_snapshot_from.h"

namespace {

using namespace lumora;
using namespace lumora::looks;
using lumora::bench::LooksBenchPage;
using Clock = std::chrono::steady_clock;

LooksBenchPage MakePage() {
  return LooksBenchPage([](int i, testing::FixtureLight& fixture) {
    // Three in four measured with a direction; the rest wait in the column.
    if (i % 4 != 3) {
      fixture.Direction = i % 2 == 0 ? testing::FixtureProfileBuilder::Left()
                                     : testing::FixtureProfileBuilder::Right();
    }
    const bool forehead = i < 4;
    fixture.DeltaY = {forehead ? 0.03 : 0.0, forehead ? 0.0 : 0.03, 0.01, 0.0, 0.0};
  });
}

const SnapshotArgs kArgs{.Revision = 1234,
                         .FlyoutReady = true,
                         .RegionEditorId = "light-1",
                         .DiscAreaWidth = 420,
                         .DiscAreaHeight = 360};

bool Shaped(benchmark::State& state, const LooksBenchPage& page) {
  const auto snapshot = SnapshotFrom(page.Vm(), kArgs);
  if (snapshot.Lights.size() != 16 || snapshot.Sliders.size() != 4 || snapshot.Discs.size() != 16) {
    state.SkipWithError(("page of " + std::to_string(snapshot.Lights.size()) + " rows, " +
                         std::to_string(snapshot.Sliders.size()) + " sliders, " +
                         std::to_string(snapshot.Discs.size()) + " discs")
                            .c_str());
    return false;
  }
  return true;
}

void Report(benchmark::State& state, std::vector<Clock::duration>& times,
            std::int64_t allocations) {
  std::sort(times.begin(), times.end());
  const auto us = [](Clock::duration d) {
    return std::chrono::duration<double, std::micro>(d).count();
  };
  state.counters["median_us"] = us(times[times.size() / 2]);
  state.counters["p99_us"] = us(times[times.size() * 99 / 100]);
  state.counters["allocs"] = static_cast<double>(allocations) / static_cast<double>(times.size());
}

template <class Work>
void Measure(benchmark::State& state, Work work) {
  const auto page = MakePage();
  if (!Shaped(state, page)) return;
  std::vector<Clock::duration> times;
  std::int64_t allocations = 0;
  for (auto _ : state) {
    const auto before = lumora::bench::AllocationCount();
    const auto start = Clock::now();
    auto result = work(page.Vm());
    times.push_back(Clock::now() - start);
    allocations += lumora::bench::AllocationCount() - before;
    benchmark::DoNotOptimize(result);
  }
  Report(state, times, allocations);
}

// What the host does per publish: From, then the text.
void BM_PublishFromPage(benchmark::State& state) {
  Measure(state, [](const IntelligentLightingViewModel& vm) {
    return WriteLightingSnapshot(SnapshotFrom(vm, kArgs));
  });
}
BENCHMARK(BM_PublishFromPage)->Iterations(3000);

void BM_SnapshotFrom(benchmark::State& state) {
  Measure(state, [](const IntelligentLightingViewModel& vm) { return SnapshotFrom(vm, kArgs); });
}
BENCHMARK(BM_SnapshotFrom)->Iterations(3000);

}  // namespace
