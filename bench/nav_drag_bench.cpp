// A row of the flyout's light list dragged across the other rows at 60 moves a second for 5 s,
// with 50 lights of the stub engine on an X server of its own (Xvfb): the engine's drop
// decisions per move, the time from a move to the next frame with the hint on screen, and the
// frames dropped against the moves. Every decision moves the gap, the costliest answer.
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
      static char name[] = "nav_drag_bench";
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
        set(h, 1, kIsOn, "0");
        row(id.c_str(), 0);
      }
      auto answer = reinterpret_cast<lumora_stub_answer_fn>(sym("lumora_stub_answer"));
      answer("lm_nav_drop_decide", "5");
      answer("lm_nav_drop_string", "");
      answer("lm_nav_drop_int", "0");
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

void BM_RowDragAt60PerSecond(benchmark::State& state) {
  Fixture& f = Fixture::Get();
  if (!f.error.empty()) {
    state.SkipWithError(f.error.c_str());
    return;
  }
  QQuickWindow* window = f.delegate->flyout();
  for (auto _ : state) {
    QQuickItem* list = named(window->contentItem(), "lightList");
    QQuickItem* row = named(window->contentItem(), "row-light-0");
    QQuickItem* hint = named(window->contentItem(), "dropHint");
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
    Report(state, std::move(us), "move_to_hint_frame_us");
  }
}
BENCHMARK(BM_RowDragAt60PerSecond)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
