// The scene grid's drag over 20 cards at 60 moves a second, over the stub engine, whose drop
// target moves the gap on every move (the costliest answer): engine calls per move and the time
// from a move to the placeholder at its new place. And opening a scene of 8 lights until its
// rows are there: the begin runs on the draft queue, the rows fill in on the main thread.
#include <QGuiApplication>
#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/flyout/scene_grid.h"
#include "app/stores/scene_draft_store.h"
#include "benchmark/benchmark.h"
#include "testing/app_engine/stub_scenes.h"

namespace {

using Clock = std::chrono::steady_clock;
using lumora::app::NativeLib;
using lumora::app::NativeLight;
using lumora::app::NativeSceneDraftStore;
using lumora::app::SceneGrid;
using lumora::app::SceneItem;

QGuiApplication& App() {
  static int argc = 1;
  static char name[] = "scene_drag_bench";
  static char* argv[] = {name, nullptr};
  static QGuiApplication* app = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return new QGuiApplication(argc, argv);
  }();
  return *app;
}

struct Engine {
  Engine() : lib(std::vector<std::string>{LUMORA_STUB_ENGINE}), stub(lib.library()) {
    stub.reset();
    stub.answer("lm_scene_drop_column", "1");
  }
  NativeLib lib;
  lumora::testing::StubScenes stub;
};

void BM_SceneDragAt60PerSecond(benchmark::State& state) {
  App();
  Engine e;
  SceneGrid grid(e.lib);
  QList<SceneItem> scenes;
  for (int i = 0; i < 20; ++i) {
    scenes.push_back(SceneItem{QString("scene-%1").arg(i), "S", {}, i % 2, false});
  }
  grid.apply(scenes);
  for (const SceneItem& s : scenes) grid.setCardHeight(s.id, 90);
  const QRectF visible(0, 0, 450, 508);
  const QSizeF hint(80, 20);
  double calls = 0;
  double moves = 0;
  std::vector<double> us;
  for (auto _ : state) {
    grid.beginDrag("scene-0", 60, 40);
    const int before = e.stub.count("lm_scene_drop_target") + e.stub.count("lm_scene_drop_column");
    // One second of moves down the right column; each answer moves the gap by one slot.
    for (int m = 0; m < 60; ++m) {
      const int slot = m % 10;
      e.stub.answer("lm_scene_drop_target", std::to_string(slot | (slot << 15)).c_str());
      const auto start = Clock::now();
      grid.dragMoved(300, 30 + m * 16.0, visible, hint);
      us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    calls += e.stub.count("lm_scene_drop_target") + e.stub.count("lm_scene_drop_column") - before;
    moves += 60;
    grid.endDrag();
  }
  std::sort(us.begin(), us.end());
  state.counters["engine_calls_per_move"] = calls / moves;
  state.counters["move_to_placeholder_p50_us"] = us[us.size() / 2];
  state.counters["move_to_placeholder_p99_us"] = us[us.size() * 99 / 100];
}
BENCHMARK(BM_SceneDragAt60PerSecond)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_OpenEightLightSceneUntilRowsShow(benchmark::State& state) {
  App();
  Engine e;
  e.stub.lightsClear();
  e.stub.draftsClear();
  QList<std::shared_ptr<NativeLight>> live;
  QString rows;
  for (int i = 0; i < 8; ++i) {
    const QString id = QString("light-%1").arg(i);
    live.append(std::make_shared<NativeLight>(e.stub.lightAdd(id.toUtf8().constData()), e.lib));
    rows += (i > 0 ? "," : "") + id;
  }
  e.stub.draftScript("Evening", rows.toUtf8().constData(), "", 0);
  NativeSceneDraftStore drafts(e.lib);
  drafts.setLiveLights([&live] { return live; });
  std::vector<double> ms;
  for (auto _ : state) {
    const auto start = Clock::now();
    drafts.open("scene-a");
    while (drafts.rows().size() < 8 && Clock::now() - start < std::chrono::seconds(10)) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    const double took = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    ms.push_back(took);
    state.SetIterationTime(took / 1e3);
    if (drafts.rows().size() < 8) {
      state.SkipWithError("the rows did not show");
      return;
    }
    drafts.cancel();
  }
  std::sort(ms.begin(), ms.end());
  state.counters["open_to_rows_p50_ms"] = ms[ms.size() / 2];
}
BENCHMARK(BM_OpenEightLightSceneUntilRowsShow)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(30);

}  // namespace
