// The Logs pane and the feedback form on an X server of their own (Xvfb), Qt Quick's software
// renderer, over the stub engine: a query of 5,000 entries to the list's first frame, a
// selection change to the redraw, and one feedback keystroke to the status line's frame.
#include <QGuiApplication>
#include <QQuickView>
#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/engine/native_lib.h"
#include "app/settings/feedback_window.h"
#include "app/settings/log_viewer.h"
#include "app/stores/feedback_store.h"
#include "benchmark/benchmark.h"
#include "testing/tray/x_session.h"

namespace {

using Clock = std::chrono::steady_clock;
using lumora::app::FeedbackForm;
using lumora::app::FeedbackStore;
using lumora::app::LogStore;
using lumora::app::NativeLib;
using lumora::app::PreferencesLogsViewController;

// Builds one JSON answer whose total is larger than the entries it carries. The raw strings keep
// \n as a JSON escape, so the parsed message has two lines. Each arg() call replaces the lowest
// placeholder left, and %3 appears twice, so entry 10 gets level 2, thread 1 and its number in
// both message and text.
QByteArray FiveThousandEntries() {
  QByteArray out = "{\"total\":12345,\"entries\":[";
  for (int i = 0; i < 5000; ++i) {
    if (i > 0) out += ',';
    out += QStringLiteral(R"({"time":"2026-01-02 03:04:05.006","level":%1,"thread":%2,)"
                          R"("category":"lights","subcategory":"hue","message":"entry %3\nmore",)"
                          R"("text":"2026-01-02 03:04:05.006 INF entry %3\nmore","file":"Lumora.log"})")
               .arg(i % 4)
               .arg(i % 9)
               .arg(i)
               .toUtf8();
  }
  return out + "]}";
}

// Holds the X server and the reason it could not be used, if there is one. The single instance is
// never deleted, so the server object lasts until the process ends.
struct Fixture {
  lumora::testing::XSession x;
  std::string error;

  static Fixture& Get() {
    static Fixture* f = [] {
      auto* x = new Fixture;
      x->error = lumora::testing::XSession::missing();
      if (x->error.empty() && !x->x.startServer("1024x768x24")) x->error = "Xvfb did not start";
      // After a failure no QGuiApplication exists, so each benchmark has to pass Ready before it
      // creates a view.
      if (!x->error.empty()) return x;
      // Qt reads the platform and the Quick backend from the environment when it starts up, so
      // these must be set before the application object is made.
      qputenv("QT_QPA_PLATFORM", "xcb");
      qputenv("QT_QUICK_BACKEND", "software");
      qputenv("LUMORA_NATIVE_DYLIB", LUMORA_STUB_ENGINE);
      // QGuiApplication keeps references to argc and argv, so they must live as long as it does,
      // hence static.
      static int argc = 1;
      static char name[] = "settings_panes_bench";
      static char* argv[] = {name, nullptr};
      new QGuiApplication(argc, argv);
      return x;
    }();
    return *f;
  }
};

// Starts the fixture on first use. On false the benchmark is already marked as skipped and must
// return without entering its loop.
bool Ready(benchmark::State& state) {
  Fixture& f = Fixture::Get();
  if (!f.error.empty()) state.SkipWithError(f.error.c_str());
  return f.error.empty();
}

// The view does not own the model. Callers declare the model before the view, so the view and its
// bindings are destroyed first.
std::unique_ptr<QQuickView> Show(const char* file, const char* property, QObject* model) {
  auto view = std::make_unique<QQuickView>();
  // Initial properties take effect only if they are set before setSource creates the root object.
  view->setInitialProperties({{property, QVariant::fromValue(model)}});
  view->setSource(QUrl(QStringLiteral("qrc:/qt-project.org/imports/Lumora/Settings/") +
                       QString::fromLatin1(file)));
  view->resize(600, 560);
  view->show();
  return view;
}

// Runs `step`, then the event loop until `done` holds and `view` swapped a frame after it;
// milliseconds, or a negative value after 10 s.
double ToFrame(QQuickView& view, const std::function<void()>& step,
               const std::function<bool()>& done = [] { return true; }) {
  // Frames are watched only once `done` holds, so a frame swapped while the data is still on its
  // way does not end the measurement. The clock starts before the step, so the wait for `done` is
  // included in the result.
  bool swapped = false;
  const auto start = Clock::now();
  step();
  QMetaObject::Connection connection;
  while (Clock::now() - start < std::chrono::seconds(10)) {
    if (!connection && done()) {
      connection = QObject::connect(&view, &QQuickWindow::frameSwapped, [&swapped] { swapped = true; });
      // Asks for a frame explicitly, since the scene may already have been drawn by now and no
      // further swap would follow by itself.
      view.update();
    }
    if (swapped) break;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  // The slot refers to a local variable, so it must be gone before this function returns. The view
  // lives on and swaps more frames.
  QObject::disconnect(connection);
  if (!swapped) return -1;
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void Report(benchmark::State& state, std::vector<double> ms) {
  if (ms.empty()) return;
  std::sort(ms.begin(), ms.end());
  state.counters["median_ms"] = ms[ms.size() / 2];
  // For 20 samples the median is index 10 and the p90 index 18; for 50 they are 25 and 45.
  state.counters["p90_ms"] = ms[std::min(ms.size() - 1, ms.size() * 9 / 10)];
}

// `once` returns milliseconds, or a negative value on timeout, which ends the run. Samples taken
// before that are still passed to Report. Manual time wants seconds, hence the division.
void Measure(benchmark::State& state, const std::function<double()>& once) {
  std::vector<double> ms;
  for (auto _ : state) {
    const double took = once();
    if (took < 0) {
      state.SkipWithError("no frame within 10 s");
      break;
    }
    ms.push_back(took);
    state.SetIterationTime(took / 1e3);
  }
  Report(state, ms);
}

// The query ignores its filter and level and returns the prepared bytes, so building the JSON is
// never timed and every refresh gets the same entries.
std::unique_ptr<PreferencesLogsViewController> LogsOf5000() {
  const QByteArray answer = FiveThousandEntries();
  return std::make_unique<PreferencesLogsViewController>(
      std::make_unique<LogStore>(
          [answer](const QString&, NativeLib::LogLevel) -> std::optional<QByteArray> {
            return answer;
          },
          nullptr),
      PreferencesLogsViewController::Ports{});
}

void BM_LogQueryToFirstFrame(benchmark::State& state) {
  if (!Ready(state)) return;
  auto viewer = LogsOf5000();
  auto view = Show("LogsView.qml", "viewer", viewer.get());
  int published = 0;
  QObject::connect(viewer.get(), &PreferencesLogsViewController::published, [&] { ++published; });
  Measure(state, [&] {
    // The count is read before the refresh, so only a publication after this point satisfies the
    // condition, not one from an earlier pass or from opening the view.
    const int before = published;
    return ToFrame(*view, [&] { viewer->refresh(); }, [&] { return published > before; });
  });
}
BENCHMARK(BM_LogQueryToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_LogSelectionToRedraw(benchmark::State& state) {
  if (!Ready(state)) return;
  auto viewer = LogsOf5000();
  auto view = Show("LogsView.qml", "viewer", viewer.get());
  int published = 0;
  QObject::connect(viewer.get(), &PreferencesLogsViewController::published, [&] { ++published; });
  // The entries must be published and drawn before one can be selected; this wait is not timed.
  ToFrame(*view, [] {}, [&] { return published > 0; });
  int id = 0;
  Measure(state, [&] {
    // Cycles through ids 0 to 9, so each pass selects a different entry from the one before and
    // there is a change to draw.
    const int next = id++ % 10;
    return ToFrame(*view, [&] { viewer->select(next, Qt::NoModifier); });
  });
}
BENCHMARK(BM_LogSelectionToRedraw)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

void BM_FeedbackKeystrokeToStatus(benchmark::State& state) {
  if (!Ready(state)) return;
  FeedbackForm form(FeedbackStore::shared(), false);
  auto view = Show("FeedbackView.qml", "form", &form);
  // Gets the form's first frame out of the way, so that the samples hold keystrokes only.
  ToFrame(*view, [] {});
  int i = 0;
  Measure(state, [&] {
    // The length differs from the previous text on every pass, so the comments really change: 2
    // characters for i = 1, 50 for i = 49, then 1 for i = 50.
    const QString text = QString(++i % 50 + 1, QLatin1Char('x'));
    return ToFrame(*view, [&] { form.setComments(text); });
  });
}
BENCHMARK(BM_FeedbackKeystrokeToStatus)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(50);

}  // namespace
