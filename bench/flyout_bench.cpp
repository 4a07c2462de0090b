// The tray click to the flyout's first frame on screen: the app delegate's click handling (the
// claim, placement, showing the window) until the window's first frame is swapped, on an X
// server of its own (Xvfb) with four lights from the stub engine. 50 openings; the first, median
// and p90.
#include <dlfcn.h>

#include <QApplication>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "app/engine/native_lib.h"
#include "app/platform/login_items.h"
#include "app/shell/app_delegate.h"
#include "benchmark/benchmark.h"
#include "testing/app_engine/stub_engine.h"
#include "testing/tray/x_session.h"

namespace {

using Clock = std::chrono::steady_clock;
using lumora::app::AppDelegate;
using lumora::app::NativeLib;
using lumora::app::XdgAutostart;

// Times toggle() on the app delegate until the flyout window reports a swapped frame, fifty times
// on the same window. Get() builds one fixture for the process on first use and deletes nothing it
// creates, so the pointers stay valid until exit. A failed set-up step leaves its text in error
// and delegate null, and the benchmark turns that text into a skip before it touches the delegate.
// Each round connects to the frame signal, toggles, pumps events until the frame comes, and closes
// the window again outside the timed span.
struct Fixture {
  lumora::testing::XSession x;
  std::string error;
  QApplication* app = nullptr;
  QTemporaryDir* dir = nullptr;
  XdgAutostart* autostart = nullptr;
  AppDelegate* delegate = nullptr;

  static Fixture& Get() {
    static Fixture* f = [] {
      auto* x = new Fixture;
      x->error = lumora::testing::XSession::missing();
      if (x->error.empty() && !x->x.startServer()) x->error = "Xvfb did not start";
      if (!x->error.empty()) return x;
      // The environment is filled before QApplication is constructed, because Qt picks its
      // platform plugin there, and before the engine library is asked for.
      qputenv("QT_QPA_PLATFORM", "xcb");
      // Both bus addresses name a path under /nonexistent, which keeps the app off the desktop's
      // own session and system bus.
      qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/lumora-bench-bus");
      qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/lumora-bench-bus");
      qputenv("LUMORA_NATIVE_DYLIB", LUMORA_STUB_ENGINE);
      qputenv("LUMORA_UITEST_NO_REAL_LIGHTS", "1");
      // QApplication keeps references to argc and argv for its whole life, so they are static
      // rather than locals of this lambda.
      static int argc = 1;
      static char name[] = "flyout_bench";
      static char* argv[] = {name, nullptr};
      x->app = new QApplication(argc, argv);
      NativeLib& lib = NativeLib::shared();
      void* l = lib.library();
      // The stub's functions are looked up in the same library handle the delegate is given, so
      // the lights added here are the ones the app reads.
      const auto sym = [l](const char* n) { return ::dlsym(l, n); };
      reinterpret_cast<lumora_stub_lights_clear_fn>(sym("lumora_stub_lights_clear"))();
      auto add = reinterpret_cast<lumora_stub_light_add_fn>(sym("lumora_stub_light_add"));
      auto row = reinterpret_cast<lumora_stub_nav_row_fn>(sym("lumora_stub_nav_row"));
      for (int i = 0; i < 4; ++i) {
        const std::string id = "light-" + std::to_string(i);
        add(id.c_str());
        row(id.c_str(), 0);
      }
      // The answer is registered before the delegate exists, so it is in place for a claim made as
      // early as launch.
      reinterpret_cast<lumora_stub_answer_fn>(sym("lumora_stub_answer"))("lm_lights_claim", "7");
      x->dir = new QTemporaryDir;
      x->autostart = new XdgAutostart(x->dir->filePath("autostart"), "/bin/true");
      x->delegate = new AppDelegate(lib, *x->autostart);
      x->delegate->didFinishLaunching({"--on-demand"});
      return x;
    }();
    return *f;
  }
};

void BM_TrayClickToFirstFrame(benchmark::State& state) {
  Fixture& f = Fixture::Get();
  if (!f.error.empty()) {
    state.SkipWithError(f.error.c_str());
    return;
  }
  lumora::app::FlyoutWindow* flyout = f.delegate->flyout();
  // A user's first click comes a moment after the icon shows, not in the same turn.
  const auto until = Clock::now() + std::chrono::milliseconds(500);
  while (Clock::now() < until) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  std::vector<double> ms;
  for (auto _ : state) {
    bool swapped = false;
    const auto conn =
        QObject::connect(flyout, &QQuickWindow::frameSwapped, [&swapped] { swapped = true; });
    const auto start = Clock::now();
    f.delegate->toggle();
    // processEvents returns once nothing is pending, so 5 ms is an upper bound for one pass and
    // the loop keeps turning until the frame or the 10 s limit.
    while (!swapped && Clock::now() - start < std::chrono::seconds(10)) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    const double took = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    // The slot writes to this round's swapped by reference, so the connection must go before that
    // variable does.
    QObject::disconnect(conn);
    if (!swapped) {
      state.SkipWithError("no frame within 10 s");
      break;
    }
    ms.push_back(took);
    // Manual time is given in seconds: 25 ms is passed on as 0.025.
    state.SetIterationTime(took / 1e3);
    // Without this close the next toggle() would meet an open flyout, and the round would not time
    // an opening.
    flyout->close(QStringLiteral("the benchmark closes it"));
    QCoreApplication::processEvents();
  }
  if (ms.empty()) return;
  // Taken before the sort, while the front element is still the first opening.
  state.counters["first_ms"] = ms.front();
  std::sort(ms.begin(), ms.end());
  state.counters["median_ms"] = ms[ms.size() / 2];
  // With 50 samples this is index 45, the 46th smallest, and the median is index 25.
  state.counters["p90_ms"] = ms[std::min(ms.size() - 1, ms.size() * 9 / 10)];
  state.counters["openings"] = static_cast<double>(ms.size());
}
BENCHMARK(BM_TrayClickToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

}  // namespace
