// The Hue pairing page on an X server of its own (Xvfb) over the stub engine: an engine callback,
// fired from an engine thread, to the page's next frame that shows the new state (200 callbacks,
// median and p99), and a burst of 100 callbacks: the refreshes that ran and the main thread's
// CPU time spent on them.
#include <dlfcn.h>
#include <time.h>

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickView>
#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "app/addlight/add_light_navigation.h"
#include "app/addlight/hue_pair_store.h"
#include "app/engine/native_lib.h"
#include "benchmark/benchmark.h"
#include "testing/app_engine/stub_engine.h"
#include "testing/tray/x_session.h"

namespace {

using Clock = std::chrono::steady_clock;
using lumora::app::AddLightNavigation;
using lumora::app::HuePairStore;
using lumora::app::NativeLib;

// The X server, application, page and stub entry points that both benchmarks share. The pointers
// are usable only while error is empty, so callers test it first.
struct Fixture {
  lumora::testing::XSession x;
  std::string error;
  QGuiApplication* app = nullptr;
  QQuickView* view = nullptr;
  lumora_stub_answer_fn answer = nullptr;
  lumora_stub_count_fn count = nullptr;
  lumora_stub_pairing_fire_fn fire = nullptr;

  static Fixture& Get() {
    // Allocated once and not deleted, so the application and view are not torn down during static
    // destruction at exit.
    static Fixture* f = [] {
      auto* x = new Fixture;
      x->error = lumora::testing::XSession::missing();
      if (x->error.empty() && !x->x.startServer()) x->error = "Xvfb did not start";
      if (!x->error.empty()) return x;
      // The platform plugin is chosen, and connects to the display, while QGuiApplication is
      // constructed. The X server and these variables must therefore be in place first.
      qputenv("QT_QPA_PLATFORM", "xcb");
      qputenv("LUMORA_NATIVE_DYLIB", LUMORA_STUB_ENGINE);
      // QGuiApplication holds references to argc and argv for its whole life, so they are static.
      static int argc = 1;
      static char name[] = "pairing_pages_bench";
      static char* argv[] = {name, nullptr};
      x->app = new QGuiApplication(argc, argv);
      void* l = NativeLib::shared().library();
      x->answer = reinterpret_cast<lumora_stub_answer_fn>(::dlsym(l, "lumora_stub_answer"));
      x->count = reinterpret_cast<lumora_stub_count_fn>(::dlsym(l, "lumora_stub_count"));
      x->fire = reinterpret_cast<lumora_stub_pairing_fire_fn>(::dlsym(l, "lumora_stub_pairing_fire"));
      // Set before the page loads, so its first reads find them. The count of 2 goes with two
      // names and two addresses split by a bar; change them together.
      x->answer("lm_hue_pair_candidate_count", "2");
      x->answer("lm_hue_pair_candidate_name", "Hue Bridge|Attic");
      x->answer("lm_hue_pair_candidate_address", "10.0.0.2|10.0.0.3");
      x->view = new QQuickView;
      // Initial properties apply when the root object is created, which happens inside setSource,
      // so this call has to come first.
      x->view->setInitialProperties(
          {{QStringLiteral("navigation"), QVariant::fromValue<QObject*>(new AddLightNavigation)}});
      x->view->setSource(
          QUrl(QStringLiteral("qrc:/qt-project.org/imports/Lumora/AddLight/HuePairPanel.qml")));
      // A qrc URL loads synchronously, so the status is already final here.
      if (x->view->status() != QQuickView::Ready) {
        x->error = "the Hue page did not load";
        return x;
      }
      x->view->show();
      const auto start = Clock::now();
      // Exposure arrives as an X event, which needs the event loop to be pumped. Until then the
      // window renders nothing, and the frameSwapped waits below would time out.
      while (!x->view->isExposed() && Clock::now() - start < std::chrono::seconds(10)) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      }
      if (!x->view->isExposed()) x->error = "the page was never shown";
      return x;
    }();
    return *f;
  }
};

// CPU time of the calling thread alone, so engine and render threads are left out. For example, 1
// s and 500,000 ns give 1000.5 ms.
double ThreadCpuMs() {
  timespec t{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

void BM_CallbackToNextFrame(benchmark::State& state) {
  Fixture& f = Fixture::Get();
  if (!f.error.empty()) {
    state.SkipWithError(f.error.c_str());
    return;
  }
  HuePairStore& store = HuePairStore::shared();
  std::vector<double> ms;
  int round = 0;
  for (auto _ : state) {
    // Between searching and found, so every callback changes what the page shows.
    const bool searching = (round++ % 2) == 0;
    // The answer is changed before the callback fires, so the refresh it triggers reads the new
    // state. Round 0 answers "1" for searching, round 1 "2" for found.
    f.answer("lm_hue_pair_state", searching ? "1" : "2");
    const QString expected = searching ? QStringLiteral("searching") : QStringLiteral("found");
    bool shown = false;
    // A frame swapped while the store still holds the old state is passed over and does not end
    // the wait.
    const auto conn = QObject::connect(f.view, &QQuickWindow::frameSwapped, [&] {
      if (store.stateName() == expected) shown = true;
    });
    // Starts before the fire, so the hop from the engine thread to the main thread is part of the
    // figure.
    const auto start = Clock::now();
    f.fire("hue", 1);
    while (!shown && Clock::now() - start < std::chrono::seconds(10)) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    const double took = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    // The lambda refers to locals of this pass, so it is disconnected before they go out of scope,
    // on the failure path too.
    QObject::disconnect(conn);
    if (!shown) {
      state.SkipWithError("no frame with the new state within 10 s");
      break;
    }
    ms.push_back(took);
    // Manual time is given in seconds, hence the division.
    state.SetIterationTime(took / 1e3);
  }
  // Without samples, size() - 1 below would wrap around.
  if (ms.empty()) return;
  std::sort(ms.begin(), ms.end());
  state.counters["median_ms"] = ms[ms.size() / 2];
  // For 200 samples this is min(199, 198) = 198; for one sample it is 0.
  state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
  state.counters["callbacks"] = static_cast<double>(ms.size());
}
BENCHMARK(BM_CallbackToNextFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

void BM_BurstOfHundredCallbacks(benchmark::State& state) {
  Fixture& f = Fixture::Get();
  if (!f.error.empty()) {
    state.SkipWithError(f.error.c_str());
    return;
  }
  double refreshes = 0;
  double cpu = 0;
  int bursts = 0;
  for (auto _ : state) {
    // The stub's count is cumulative and includes calls from earlier bursts and the other
    // benchmark, so only the difference is used. Each read of the state counts as one refresh.
    const int before = f.count("lm_hue_pair_state");
    f.fire("hue", 100);
    // Read after fire returns, so the cost of launching the burst is not charged to the refreshes.
    const double cpuStart = ThreadCpuMs();
    const auto start = Clock::now();
    // The hundredth refresh ends the wait. If fewer run, the loop lasts the full 10 s and the
    // smaller number is still recorded.
    while (f.count("lm_hue_pair_state") - before < 100 &&
           Clock::now() - start < std::chrono::seconds(10)) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    // The frame that follows belongs to the burst too.
    QCoreApplication::processEvents();
    cpu += ThreadCpuMs() - cpuStart;
    refreshes += f.count("lm_hue_pair_state") - before;
    ++bursts;
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  }
  // Guards the averages below against dividing by zero.
  if (bursts == 0) return;
  state.counters["refreshes_per_burst"] = refreshes / bursts;
  state.counters["main_thread_cpu_ms_per_burst"] = cpu / bursts;
}
BENCHMARK(BM_BurstOfHundredCallbacks)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

}  // namespace
