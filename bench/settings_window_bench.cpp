// The settings window on an X server of its own (Xvfb), Qt Quick's software renderer, over the
// stub engine: the first show to the window's first frame (the window is built again for each
// run), one rebuild of the Agents pane's rows, and one search keystroke to the next frame.
#include <QApplication>
#include <QQuickView>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "app/engine/native_lib.h"
#include "app/platform/login_items.h"
#include "app/settings/settings_window.h"
#include "app/shell/app_delegate.h"
#include "benchmark/benchmark.h"
#include "bench/stub_app_on_xvfb.h"
#include "testing/tray/x_session.h"

namespace {

using Clock = std::chrono::steady_clock;
using lumora::app::AppDelegate;
using lumora::app::NativeLib;
using lumora::app::PreferencesWindowController;
using lumora::app::SettingsWindow;
using lumora::app::XdgAutostart;

// One instance serves all benchmarks here and is never deleted. If the start failed, `delegate`
// stays null and only `error` is set, so Ready must be checked before the window is used.
struct Fixture {
  lumora::testing::XSession x;
  std::string error;
  AppDelegate* delegate = nullptr;

  static Fixture& Get() {
    static Fixture* f = [] {
      auto* x = new Fixture;
      x->error = lumora::bench::StartStubAppOnXvfb(x->x, "settings_window_bench");
      if (!x->error.empty()) return x;
      // The autostart folder is a temporary one, so nothing touches the user's own login entries.
      // The delegate is handed a reference to the autostart object, so both are left alive for the
      // whole process.
      auto* dir = new QTemporaryDir;
      auto* autostart = new XdgAutostart(dir->filePath("autostart"), "/bin/true");
      x->delegate = new AppDelegate(NativeLib::shared(), *autostart);
      x->delegate->didFinishLaunching({"--on-demand"});
      return x;
    }();
    return *f;
  }
  // Casting to a reference throws std::bad_cast if the shared controller is of another type,
  // instead of giving a null pointer.
  static SettingsWindow& window() {
    return dynamic_cast<SettingsWindow&>(PreferencesWindowController::shared());
  }
};

// Runs `step` and the event loop until the settings window swaps a frame; milliseconds, or a
// negative value when no frame came within 10 s.
double ToFrame(const std::function<void()>& step) {
  // The view may not exist until the step creates it, so `watch` is tried before the step, right
  // after it and on each turn of the loop. It connects once, as soon as there is a view. For a
  // view that already exists, the first try also catches a frame swapped inside the step.
  bool swapped = false;
  QMetaObject::Connection connection;
  const auto watch = [&] {
    if (QQuickView* view = Fixture::window().window(); view != nullptr && !connection) {
      connection = QObject::connect(view, &QQuickWindow::frameSwapped, [&swapped] { swapped = true; });
    }
  };
  watch();
  const auto start = Clock::now();
  step();
  watch();
  while (!swapped && Clock::now() - start < std::chrono::seconds(10)) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    watch();
  }
  // The slot writes to a local variable, so it has to be disconnected before the return, also
  // after a timeout.
  QObject::disconnect(connection);
  if (!swapped) return -1;
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void Report(benchmark::State& state, std::vector<double> ms) {
  if (ms.empty()) return;
  std::sort(ms.begin(), ms.end());
  state.counters["median_ms"] = ms[ms.size() / 2];
  // For 100 samples this is index 90; for 20 it is 18.
  state.counters["p90_ms"] = ms[std::min(ms.size() - 1, ms.size() * 9 / 10)];
}

// Callers must return at once on false, because the window getter relies on a started application.
bool Ready(benchmark::State& state) {
  Fixture& f = Fixture::Get();
  if (!f.error.empty()) state.SkipWithError(f.error.c_str());
  return f.error.empty();
}

void BM_FirstShowToFirstFrame(benchmark::State& state) {
  if (!Ready(state)) return;
  std::vector<double> ms;
  for (auto _ : state) {
    const double took = ToFrame([] { Fixture::window().show(QStringLiteral("general")); });
    if (took < 0) {
      state.SkipWithError("no frame within 10 s");
      break;
    }
    ms.push_back(took);
    state.SetIterationTime(took / 1e3);
    // The next run builds the window again.
    delete Fixture::window().window();
    // Handles the events left by the deletion now, outside the timed part, so they do not count
    // towards the next show.
    QCoreApplication::processEvents();
  }
  Report(state, ms);
}
BENCHMARK(BM_FirstShowToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// Times the synchronous rebuild call alone, without waiting for a frame. The pane has to be shown
// first, since the model's current pane is the one rebuilt.
void BM_AgentsRebuild(benchmark::State& state) {
  if (!Ready(state)) return;
  Fixture::window().show(QStringLiteral("agents"));
  ToFrame([] {});
  std::vector<double> ms;
  for (auto _ : state) {
    const auto start = Clock::now();
    Fixture::window().model()->pane()->rebuild();
    const double took = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    ms.push_back(took);
    state.SetIterationTime(took / 1e3);
    // Runs after the sample is taken, so events queued by the rebuild neither count in it nor pile
    // up for the next one.
    QCoreApplication::processEvents();
  }
  Report(state, ms);
}
BENCHMARK(BM_AgentsRebuild)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(100);

void BM_SearchKeystroke(benchmark::State& state) {
  if (!Ready(state)) return;
  Fixture::window().show(QStringLiteral("general"));
  // Waits for a frame of the newly shown pane before the timing starts.
  ToFrame([] {});
  const QString words[] = {QStringLiteral("v"), QStringLiteral("ve")};
  std::vector<double> ms;
  int i = 0;
  for (auto _ : state) {
    // Alternates "v", "ve", "v" and so on, so each pass differs from the last by one typed or
    // deleted letter and the search text always changes.
    const QString text = words[i++ % 2];
    const double took = ToFrame([&text] { Fixture::window().model()->setSearchText(text); });
    if (took < 0) {
      state.SkipWithError("no frame within 10 s");
      break;
    }
    ms.push_back(took);
    state.SetIterationTime(took / 1e3);
  }
  Report(state, ms);
}
BENCHMARK(BM_SearchKeystroke)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

}  // namespace
