// The Looks page's Refresh over sixteen measured colour lights with a region selected: once with
// an input of the look cards changed (rows synced, cards and sliders rebuilt) and once with
// nothing changed (rows and cards kept).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench/looks_bench_page.h"

namespace {

using namespace lumora;
using namespace lumora::looks;
using lumora::bench::LooksBenchPage;

LooksBenchPage MakePage() {
  return LooksBenchPage([](int i, testing::FixtureLight& fixture) {
    fixture.Direction = i % 2 == 0 ? testing::FixtureProfileBuilder::Left()
                                   : testing::FixtureProfileBuilder::Right();
    fixture.DeltaY = {0.02, i % 2 == 0 ? 0.03 : 0.01, i % 2 == 0 ? 0.01 : 0.03, 0.02, 0.015};
  });
}

void BM_RefreshCardsRebuilt(benchmark::State& state) {
  const auto page = MakePage();
  if (page.Vm().Sliders().size() != 16) state.SkipWithError("the region should have 16 lights");
  bool applied = false;
  for (auto _ : state) {
    applied = !applied;
    // The applied flag selects a card, so the cards are built again.
    page.Vm().SetHasAppliedLook(applied);
    page.Vm().Refresh();
  }
}
BENCHMARK(BM_RefreshCardsRebuilt)->Unit(benchmark::kMicrosecond);

void BM_RefreshUnchanged(benchmark::State& state) {
  const auto page = MakePage();
  if (page.Vm().Sliders().size() != 16) state.SkipWithError("the region should have 16 lights");
  for (auto _ : state) page.Vm().Refresh();
}
BENCHMARK(BM_RefreshUnchanged)->Unit(benchmark::kMicrosecond);

}  // namespace
