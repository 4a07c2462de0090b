// A row of the flyout's light list dragged across the other rows at 60 moves a second for 5 s,
// with 50 lights of the stub engine on an X server of its own (Xvfb): the engine's drop
// decisions per move, the time from a move to the next frame with the hint on screen, and the
// frames dropped against the moves. Every decision moves the gap, the costliest answer.
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "bench/flyout_bench_app.h"
#include "benchmark/benchmark.h"
#include "testing/app_engine/stub_engine.h"
#include "testing/qt/quick_items.h"

namespace {

using Clock = std::chrono::steady_clock;
using lumora::testing::FindItem;

lumora::bench::FlyoutBenchApp& App() {
  static lumora::bench::FlyoutBenchApp* app = lumora::bench::FlyoutBenchApp::Start(
      "nav_drag_bench", [](int) { return false; },
      [](void* (*sym)(const char*)) {
        // Every decision moves the gap.
        auto answer = reinterpret_cast<lumora_stub_answer_fn>(sym("lumora_stub_answer"));
        answer("lm_nav_drop_decide", "5");
        answer("lm_nav_drop_string", "");
        answer("lm_nav_drop_int", "0");
      });
  return *app;
}

void BM_RowDragAt60PerSecond(benchmark::State& state) {
  lumora::bench::FlyoutBenchApp& f = App();
  if (!f.error.empty()) {
    state.SkipWithError(f.error.c_str());
    return;
  }
  QQuickWindow* window = f.delegate->flyout();
  for (auto _ : state) {
    QQuickItem* list = FindItem(window->contentItem(), "lightList");
    QQuickItem* row = FindItem(window->contentItem(), "row-light-0");
    QQuickItem* hint = FindItem(window->contentItem(), "dropHint");
    if (list == nullptr || row == nullptr || hint == nullptr) {
      state.SkipWithError("the light list is not on screen");
      return;
    }
    int frames = 0;
    const auto conn =
        QObject::connect(window, &QQuickWindow::frameSwapped, [&frames] { ++frames; });
    const QPointF top = list->mapToScene(QPointF(120, 30));
    const QPointF bottom = list->mapToScene(QPointF(120, list->height() - 30));
    std::vector<double> us;
    const int moves = 300;  // 5 s at 60 a second
    QTest::mousePress(window, Qt::LeftButton, {}, row->mapToScene(QPointF(120, 20)).toPoint());
    QTest::mouseMove(window, row->mapToScene(QPointF(120, 34)).toPoint());
    const int decidesBefore = f.count("lm_nav_drop_decide");
    const auto begin = Clock::now();
    for (int i = 0; i < moves; ++i) {
      const auto due = begin + std::chrono::microseconds(16667) * i;
      while (Clock::now() < due) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
      // Down the list and back up, one sweep a second.
      const double phase = (i % 60) / 59.0;
      const double t = phase < 0.5 ? phase * 2 : (1 - phase) * 2;
      const QPointF at = top + (bottom - top) * t;
      const int shown = frames;
      const auto sent = Clock::now();
      QTest::mouseMove(window, at.toPoint());
      while (frames == shown && Clock::now() - sent < std::chrono::milliseconds(200)) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
      }
      if (frames != shown && hint->isVisible()) {
        us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - sent).count());
      }
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
    const int decides = f.count("lm_nav_drop_decide") - decidesBefore;
    QTest::mouseRelease(window, Qt::LeftButton, {}, bottom.toPoint());
    QObject::disconnect(conn);
    state.SetIterationTime(seconds);
    state.counters["decides_per_move"] = static_cast<double>(decides) / moves;
    state.counters["frames"] = frames;
    state.counters["frames_dropped"] = std::max(0, moves - frames);
    state.counters["moves_with_hint"] = static_cast<double>(us.size());
    lumora::bench::ReportMedianP99(state, std::move(us), "move_to_hint_frame_us");
  }
}
BENCHMARK(BM_RowDragAt60PerSecond)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
