// The Scenes tab's grid over the stub engine: a refresh of 50 scenes with 8 lights each (every
// engine read and the grid's apply), median and p99; and a hover sweep across 20 cards, counting
// the cards configured again per pointer move (ideally the two whose hover changed).
#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "app/flyout/scene_grid.h"
#include "app/stores/scene_store.h"
#include "benchmark/benchmark.h"
#include "testing/app_engine/stub_scenes.h"

namespace {

using Clock = std::chrono::steady_clock;
using lumora::app::NativeLib;
using lumora::app::SceneGrid;
using lumora::app::SceneStore;

struct Fixture {
  NativeLib* lib = nullptr;
  lumora::testing::StubScenes* stub = nullptr;
  static Fixture& Get() {
    static Fixture f = [] {
      Fixture x;
      static int argc = 1;
      static char name[] = "scenes_pane_bench";
      static char* argv[] = {name, nullptr};
      new QCoreApplication(argc, argv);
      x.lib = new NativeLib({LUMORA_STUB_ENGINE});
      x.stub = new lumora::testing::StubScenes(x.lib->library());
      return x;
    }();
    return f;
  }
  // `count` scenes of `lights` lights each, alternating columns.
  void fill(int count, int lights) const {
    stub->clear();
    std::string entries;
    for (int j = 0; j < lights; ++j)
      entries += (j ? "," : "") + std::to_string(j + 1) + ":0xFF336699";
    for (int i = 0; i < count; ++i) {
      const std::string id = "scene-" + std::to_string(i);
      stub->add(id.c_str(), ("Scene " + std::to_string(i)).c_str(), i % 2, entries.c_str());
    }
  }
};

void Report(benchmark::State& state, std::vector<double> us) {
  if (us.empty()) return;
  std::sort(us.begin(), us.end());
  state.counters["median_us"] = us[us.size() / 2];
  state.counters["p99_us"] = us[std::min(us.size() - 1, us.size() * 99 / 100)];
}

void BM_RefreshOf50ScenesOf8Lights(benchmark::State& state) {
  auto& f = Fixture::Get();
  f.fill(50, 8);
  SceneStore store(*f.lib);
  SceneGrid grid(*f.lib);
  grid.setStore(&store);
  std::vector<double> us;
  for (auto _ : state) {
    const auto start = Clock::now();
    store.refreshFromNative();
    const double took = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    us.push_back(took);
    state.SetIterationTime(took / 1e6);
  }
  if (store.count() != 50 || grid.rowCount() != 50) state.SkipWithError("not 50 cards");
  Report(state, us);
}
BENCHMARK(BM_RefreshOf50ScenesOf8Lights)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_HoverSweepOver20Cards(benchmark::State& state) {
  auto& f = Fixture::Get();
  f.fill(20, 4);
  SceneStore store(*f.lib);
  SceneGrid grid(*f.lib);
  grid.setStore(&store);
  double moves = 0;
  double reconfigured = 0;
  for (auto _ : state) {
    grid.clearReconfigured();
    // The pointer goes from card to card; each card's enter comes before the last one's exit.
    for (int i = 0; i < 20; ++i) {
      const QString id = QStringLiteral("scene-") + QString::number(i);
      grid.setHovered(id, id);
      if (i > 0) {
        const QString left = QStringLiteral("scene-") + QString::number(i - 1);
        grid.setHovered(QString(), left);
      }
      ++moves;
    }
    grid.setHovered(QString(), QStringLiteral("scene-19"));
    for (const int n : grid.reconfigured()) reconfigured += n;
  }
  state.counters["reconfigured_per_move"] = moves > 0 ? reconfigured / moves : 0;
}
BENCHMARK(BM_HoverSweepOver20Cards)->Unit(benchmark::kMicrosecond);

}  // namespace
