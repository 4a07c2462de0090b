// The flyout's light list with 50 lights of the stub engine, on an X server of its own (Xvfb):
// a lights-changed rebuild to the list's next frame on screen, and a drag of one light's
// Brightness slider at 60 moves a second for 5 s: the frames shown against the moves, and the
// time from a move to the light's write to the engine.
#include <dlfcn.h>

#include <QApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "app/shell/app_delegate.h"
#include "app/shell/login_items.h"
#include "app/shell/native_lib.h"
#include "benchmark/benchmark.h"
#include "testing/app_engine/stub_engine.h"
#include "testing/tray/x_session.h"

namespace {

using Clock = std::chrono::steady_clock;
using lumora::app::AppDelegate;
using lumora::app::NativeLib;
using lumora::app::XdgAutostart;

constexpr int32_t kIsOn = 20;

QQuickItem* named(QQuickItem* root, const QString& name) {
  if (root->objectName() == name) return root;
  for (QQuickItem* child : root->childItems()) {
    if (QQuickItem* found = named(child, name)) return found;
  }
  return nullptr;
}

struct Fixture {
  lumora::testing::XSession x;
  std::string error;
  AppDelegate* delegate = nullptr;
  lumora_stub_fire_fn fire = nullptr;
  lumora_stub_count_fn count = nullptr;

  static Fixture& Get() {
    static Fixture* f = [] {
      auto* x = new Fixture;
      x->error = lumora::testing::XSession::missing();
      if (x->error.empty() && !x->x.startServer("1024x768x24")) x->error = "Xvfb did not start";
      if (!x->error.empty()) return x;
      qputenv("QT_QPA_PLATFORM", "xcb");
      qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/lumora-bench-bus");
      qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/lumora-bench-bus");
      qputenv("LUMORA_NATIVE_DYLIB", LUMORA_STUB_ENGINE);
      qputenv("LUMORA_UITEST_NO_REAL_LIGHTS", "1");
      static int argc = 1;
      static char name[] = "flyout_rows_bench";
      static char* argv[] = {name, nullptr};
      new QApplication(argc, argv);
      NativeLib& lib = NativeLib::shared();
      void* l = lib.library();
      const auto sym = [l](const char* n) { return ::dlsym(l, n); };
      reinterpret_cast<lumora_stub_lights_clear_fn>(sym("lumora_stub_lights_clear"))();
      auto add = reinterpret_cast<lumora_stub_light_add_fn>(sym("lumora_stub_light_add"));
      auto set = reinterpret_cast<lumora_stub_light_set_fn>(sym("lumora_stub_light_set"));
      auto tone = reinterpret_cast<lumora_stub_light_tone_fn>(sym("lumora_stub_light_tone"));
      auto row = reinterpret_cast<lumora_stub_nav_row_fn>(sym("lumora_stub_nav_row"));
      for (int i = 0; i < 50; ++i) {
        const std::string id = "light-" + std::to_string(i);
        const int32_t h = add(id.c_str());
        tone(h, "white", "White", 0);
        tone(h, "colour", "Colour", 1);
        // The first light is on, so its sliders show.
        set(h, 1, kIsOn, i == 0 ? "1" : "0");
        row(id.c_str(), 0);
      }
      x->fire = reinterpret_cast<lumora_stub_fire_fn>(sym("lumora_stub_fire"));
      x->count = reinterpret_cast<lumora_stub_count_fn>(sym("lumora_stub_count"));
      auto* dir = new QTemporaryDir;
      auto* autostart = new XdgAutostart(dir->filePath("autostart"), "/bin/true");
      x->delegate = new AppDelegate(lib, *autostart);
      x->delegate->didFinishLaunching({"--on-demand"});
      x->delegate->showFlyout(false);
      if (!QTest::qWaitForWindowExposed(x->delegate->flyout())) x->error = "no flyout on screen";
      QTest::qWait(500);
      return x;
    }();
    return *f;
  }
};

void Report(benchmark::State& state, std::vector<double> v, const char* unit) {
  if (v.empty()) return;
  std::sort(v.begin(), v.end());
  state.counters[std::string("median_") + unit] = v[v.size() / 2];
  state.counters[std::string("p99_") + unit] = v[std::min(v.size() - 1, v.size() * 99 / 100)];
}

void BM_RebuildToNextFrame(benchmark::State& state) {
  Fixture& f = Fixture::Get();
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
  Report(state, std::move(ms), "ms");
}
BENCHMARK(BM_RebuildToNextFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

void BM_BrightnessDragAt60PerSecond(benchmark::State& state) {
  Fixture& f = Fixture::Get();
  if (!f.error.empty()) {
    state.SkipWithError(f.error.c_str());
    return;
  }
  QQuickWindow* window = f.delegate->flyout();
  for (auto _ : state) {
    QQuickItem* row = named(window->contentItem(), "row-light-0");
    QQuickItem* slider = row != nullptr ? named(row, "Brightness") : nullptr;
    QQuickItem* track = slider != nullptr ? named(slider, "track") : nullptr;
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
    Report(state, std::move(us), "move_to_write_us");
  }
}
BENCHMARK(BM_BrightnessDragAt60PerSecond)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
