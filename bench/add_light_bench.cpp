// The add-light window on an X server of its own (Xvfb) with Qt Quick's software renderer, over
// the stub engine: `present` until the window's first frame is swapped (20 openings, each a new
// window; median and p90), and the frames of 30 page slides, push and back in turn, with the
// frames dropped against a 60 Hz display (each 0.35 s slide would show 21 frames there), with the
// longest wait for a frame (from a slide's start, when the pushed page is built, or from the last
// frame).
#include <QApplication>
#include <QQuickView>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "app/addlight/add_light_window.h"
#include "app/engine/native_lib.h"
#include "benchmark/benchmark.h"
#include "bench/stub_app_on_xvfb.h"
#include "testing/tray/x_session.h"

namespace {

using Clock = std::chrono::steady_clock;
using lumora::app::AddLightWindow;
using lumora::app::AddLightWindowController;

constexpr double kFrameMs = 1000.0 / 60;

struct Fixture {
  lumora::testing::XSession x;
  std::string error;

  static Fixture& Get() {
    static Fixture* f = [] {
      auto* x = new Fixture;
      x->error = lumora::bench::StartStubAppOnXvfb(x->x, "add_light_bench");
      if (!x->error.empty()) return x;
      QGuiApplication::setQuitOnLastWindowClosed(false);
      if (!lumora::app::NativeLib::shared().isLoaded()) x->error = "the stub engine is not bound";
      return x;
    }();
    return *f;
  }

  static AddLightWindow& window() {
    return static_cast<AddLightWindow&>(AddLightWindowController::shared());
  }
};

template <class Done>
bool WaitFor(Done done, std::chrono::milliseconds limit) {
  const auto start = Clock::now();
  while (!done() && Clock::now() - start < limit) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return done();
}

void Close(AddLightWindow& w) {
  if (w.hasWindow()) w.window()->close();
  WaitFor([&w] { return !w.hasWindow(); }, std::chrono::seconds(5));
  // The closed window is deleted later.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void BM_PresentToFirstFrame(benchmark::State& state) {
  Fixture& f = Fixture::Get();
  if (!f.error.empty()) {
    state.SkipWithError(f.error.c_str());
    return;
  }
  AddLightWindow& w = Fixture::window();
  std::vector<double> ms;
  for (auto _ : state) {
    bool swapped = false;
    const auto start = Clock::now();
    w.present();
    const auto conn =
        QObject::connect(w.window(), &QQuickWindow::frameSwapped, [&swapped] { swapped = true; });
    const bool shown = WaitFor([&swapped] { return swapped; }, std::chrono::seconds(10));
    const double took = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    QObject::disconnect(conn);
    Close(w);
    if (!shown) {
      state.SkipWithError("no frame within 10 s");
      break;
    }
    ms.push_back(took);
    state.SetIterationTime(took / 1e3);
  }
  if (ms.empty()) return;
  std::sort(ms.begin(), ms.end());
  state.counters["median_ms"] = ms[ms.size() / 2];
  state.counters["p90_ms"] = ms[std::min(ms.size() - 1, ms.size() * 9 / 10)];
}
BENCHMARK(BM_PresentToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_PageSlides(benchmark::State& state) {
  Fixture& f = Fixture::Get();
  if (!f.error.empty()) {
    state.SkipWithError(f.error.c_str());
    return;
  }
  AddLightWindow& w = Fixture::window();
  w.present();
  if (!QTest::qWaitForWindowExposed(w.window())) {
    state.SkipWithError("no window on screen");
    return;
  }
  WaitFor([] { return false; }, std::chrono::milliseconds(300));
  lumora::app::AddLightNavigation* nav = w.navigation();
  constexpr int kSlides = 30;
  for (auto _ : state) {
    int frames = 0;
    double longest = 0;
    Clock::time_point last = Clock::now();
    const auto conn = QObject::connect(w.window(), &QQuickWindow::frameSwapped, [&] {
      const auto now = Clock::now();
      if (!nav->sliding()) return;
      ++frames;
      longest = std::max(longest, std::chrono::duration<double, std::milli>(now - last).count());
      last = now;
    });
    const auto begin = Clock::now();
    for (int i = 0; i < kSlides; ++i) {
      last = Clock::now();
      if (i % 2 == 0) {
        nav->push(QStringLiteral("pair"));
      } else {
        nav->back();
      }
      WaitFor([nav] { return !nav->sliding(); }, std::chrono::seconds(5));
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
    QObject::disconnect(conn);
    state.SetIterationTime(seconds);
    state.counters["slides"] = kSlides;
    state.counters["frames"] = frames;
    state.counters["frames_per_slide"] = static_cast<double>(frames) / kSlides;
    const int shown = static_cast<int>(
        std::lround(lumora::app::AddLightNavigation::kSlideMilliseconds / kFrameMs));
    state.counters["frames_dropped"] = std::max(0, kSlides * shown - frames);
    state.counters["longest_gap_ms"] = longest;
  }
  Close(w);
}
BENCHMARK(BM_PageSlides)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
