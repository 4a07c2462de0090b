// The flyout's light list with 50 lights of the stub engine, on an X server of its own (Xvfb):
// a lights-changed rebuild to the list's next frame on screen, and a drag of one light's
// Brightness slider at 60 moves a second for 5 s: the frames shown against the moves, and the
// time from a move to the light's write to the engine.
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
  // The first light is on, so its sliders show.
  static lumora::bench::FlyoutBenchApp* app = lumora::bench::FlyoutBenchApp::Start(
      "flyout_rows_bench", [](int i) { return i == 0; }, nullptr);
  return *app;
}

void BM_RebuildToNextFrame(benchmark::State& state) {
  lumora::bench::FlyoutBenchApp& f = App();
  if (!f.error.empty()) {
    state.SkipWithError(f.error.c_str());
    return;
  }
  QQuickWindow* window = f.delegate->flyout();
  std::vector<double> ms;
  for (auto _ : state) {
    bool swapped = false;
    const auto conn =
        QObject::connect(window, &QQuickWindow::frameSwapped, [&swapped] { swapped = true; });
    const auto start = Clock::now();
    f.fire(1, 0, 0, 1);  // lights changed, from an engine thread
    while (!swapped && Clock::now() - start < std::chrono::seconds(10)) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    const double took = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    QObject::disconnect(conn);
    ms.push_back(took);
    state.SetIterationTime(took / 1e3);
  }
  lumora::bench::ReportMedianP99(state, std::move(ms), "ms");
}
BENCHMARK(BM_RebuildToNextFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

void BM_BrightnessDragAt60PerSecond(benchmark::State& state) {
  lumora::bench::FlyoutBenchApp& f = App();
  if (!f.error.empty()) {
    state.SkipWithError(f.error.c_str());
    return;
  }
  QQuickWindow* window = f.delegate->flyout();
  for (auto _ : state) {
    QQuickItem* row = FindItem(window->contentItem(), "row-light-0");
    QQuickItem* slider = row != nullptr ? FindItem(row, "Brightness") : nullptr;
    QQuickItem* track = slider != nullptr ? FindItem(slider, "track") : nullptr;
    if (track == nullptr) {
      state.SkipWithError("the first light's Brightness slider is not on screen");
      return;
    }
    int frames = 0;
    const auto conn =
        QObject::connect(window, &QQuickWindow::frameSwapped, [&frames] { ++frames; });
    const auto at = [&](double fraction) {
      return track->mapToScene(QPointF(track->width() * fraction, track->height() / 2)).toPoint();
    };
    std::vector<double> us;
    const int moves = 300;  // 5 s at 60 a second
    QTest::mousePress(window, Qt::LeftButton, {}, at(0.1));
    const auto begin = Clock::now();
    for (int i = 0; i < moves; ++i) {
      const auto due = begin + std::chrono::microseconds(16667) * i;
      while (Clock::now() < due) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
      const int writes = f.count("lm_light_set_double");
      const double fraction = 0.1 + 0.8 * (i % 60) / 59.0;
      const auto sent = Clock::now();
      QTest::mouseMove(window, at(fraction));
      while (f.count("lm_light_set_double") == writes &&
             Clock::now() - sent < std::chrono::milliseconds(200)) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
      }
      if (f.count("lm_light_set_double") != writes) {
        us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - sent).count());
      }
    }
    QTest::mouseRelease(window, Qt::LeftButton, {}, at(0.9));
    const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
    QObject::disconnect(conn);
    state.SetIterationTime(seconds);
    state.counters["frames"] = frames;
    state.counters["frames_dropped"] = std::max(0, moves - frames);
    state.counters["writes"] = static_cast<double>(us.size());
    lumora::bench::ReportMedianP99(state, std::move(us), "move_to_write_us");
  }
}
BENCHMARK(BM_BrightnessDragAt60PerSecond)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
