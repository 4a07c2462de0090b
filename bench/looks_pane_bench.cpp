// The Looks tab over the stub engine with the software renderer: the time from a step change to
// its next frame, the time per frame of the welcome gallery while its markers animate, and 100
// classic wheel turns over the looks strip (each converted and scrolled).
#include <QGuiApplication>
#include <QJsonArray>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QWheelEvent>
#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "app/engine/native_lib.h"
#include "app/flyout/flyout_model.h"
#include "app/stores/light_store.h"
#include "app/stores/looks_lighting_store.h"
#include "benchmark/benchmark.h"
#include "testing/app_looks/snapshot_fixture.h"
#include "testing/app_looks/stub_lighting.h"
#include "testing/app_looks/virtual_looks_clock.h"
#include "testing/qt/quick_items.h"

namespace {

using namespace lumora::app;
using Clock = std::chrono::steady_clock;

// The member order matters, since destruction runs backwards: the view goes before the model it
// shows, the model before the stores, and the stores before the library, clock, camera and
// permission they were given.
struct Pane {
  lumora::testing::VirtualLooksClock clock;
  lumora::testing::ScriptedLooksCamera camera;
  lumora::testing::ScriptedCameraPermission permission;
  AppNavigation navigation;
  std::unique_ptr<NativeLib> lib;
  std::unique_ptr<LooksLightingStore> looks;
  std::unique_ptr<LightStore> lights;
  std::unique_ptr<FlyoutModel> model;
  std::unique_ptr<QQuickView> view;

  // One application serves all panes and is never deleted. The arguments are static because
  // QGuiApplication keeps references to them for its whole life.
  static QGuiApplication& App() {
    static int argc = 1;
    static char name[] = "looks_pane_bench";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = [] {
      // Both variables must be set before the constructor below, which picks the platform plugin.
      qputenv("QT_QPA_PLATFORM", "offscreen");
      qputenv("QT_QUICK_BACKEND", "software");
      return new QGuiApplication(argc, argv);
    }();
    return *app;
  }

  explicit Pane(const QJsonObject& document) {
    App();
    lib = std::make_unique<NativeLib>(std::vector<std::string>{LUMORA_STUB_ENGINE});
    // The store receives the addresses of this pane's own members, so a pane has to stay where it
    // was built.
    looks = std::make_unique<LooksLightingStore>(LooksLightingStore::Ports{
        &lumora::testing::StubNative(), &camera, &permission, &clock});
    lights = std::make_unique<LightStore>(*lib);
    model = std::make_unique<FlyoutModel>(*lights, navigation, *lib);
    model->setLooksStore(looks.get());
    model->setLooksAvailable(true);
    model->chooseTab(QStringLiteral("looks"));
    navigation.setFlyoutVisible(true);
    looks->setLooksVisible(true, &navigation);
    lumora::testing::TheStub().publish(lumora::testing::Text(document).constData(), 1);
    // Turns the event loop until the store shows the document's revision, so the view is built
    // over the published page. It gives up after 100 turns and goes on with the state it has.
    for (int i = 0; i < 100 && looks->state().revision != document["revision"].toInteger(); ++i) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    view = std::make_unique<QQuickView>();
    // Has to come before setSource, which creates the root object and hands it these properties.
    view->setInitialProperties({{"flyout", QVariant::fromValue<QObject*>(model.get())}});
    view->resize(450, 900);
    view->setSource(
        QUrl(QStringLiteral("qrc:/qt-project.org/imports/Lumora/Flyout/FlyoutView.qml")));
    view->show();
    // Draws the first frame here, so the cost of first showing the view stays out of the samples.
    frame();
  }

  // Waits for the next frame; its time in microseconds.
  double frame() {
    // The spy is connected before the update is asked for, so the swap cannot slip past. If no
    // frame comes within 1000 ms, the return value is simply the time waited, about 1,000,000.
    QSignalSpy swapped(view.get(), &QQuickWindow::frameSwapped);
    const auto start = Clock::now();
    view->update();
    swapped.wait(1000);
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
  }
};

// Takes the samples by value, so sorting leaves the caller's order alone. With no samples it sets
// no counters.
void Report(benchmark::State& state, std::vector<double> us) {
  if (us.empty()) return;
  std::sort(us.begin(), us.end());
  state.counters["median_us"] = us[us.size() / 2];
  // 60 samples give index 59, the slowest one; 120 give index 118, the second slowest.
  state.counters["p99_us"] = us[std::min(us.size() - 1, us.size() * 99 / 100)];
}

void BM_StepChangeToFrame(benchmark::State& state) {
  QJsonObject doc = lumora::testing::SnapshotDocument(1);
  doc["needsMeasurement"] = true;
  Pane pane(doc);
  std::vector<double> us;
  bool lights = false;
  for (auto _ : state) {
    // Flipping the flag makes each pass a real change of step: lights first, then getReady, and so
    // on.
    lights = !lights;
    const auto start = Clock::now();
    pane.looks->showLooksStep(lights ? LooksStep::lights : LooksStep::getReady);
    // The time frame() returns is dropped, because the sample also has to cover the showLooksStep
    // call before it.
    pane.frame();
    const double took = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    us.push_back(took);
    // Manual time is in seconds and the sample in microseconds: 8000 becomes 0.008.
    state.SetIterationTime(took / 1e6);
  }
  Report(state, us);
}
BENCHMARK(BM_StepChangeToFrame)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(60);

void BM_WelcomeGalleryFrame(benchmark::State& state) {
  QJsonObject doc = lumora::testing::SnapshotDocument(1);
  doc["hasProfile"] = false;
  doc["needsMeasurement"] = true;
  Pane pane(doc);
  pane.looks->showLooksStep(LooksStep::welcome);
  // Draws the change to the welcome step before the loop, so the samples hold only later frames.
  pane.frame();
  std::vector<double> us;
  for (auto _ : state) {
    // The clock moves only by this call. It comes before frame() starts timing, so work done
    // inside advance is not in the sample.
    pane.clock.advance(16);
    const double took = pane.frame();
    us.push_back(took);
    state.SetIterationTime(took / 1e6);
  }
  Report(state, us);
}
BENCHMARK(BM_WelcomeGalleryFrame)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(120);

void BM_StripScrolledBy100WheelTurns(benchmark::State& state) {
  QJsonObject doc = lumora::testing::SnapshotDocument(1);
  QJsonArray cards;
  // Makes 40 copies of the document's first card that differ only in id, look-0 to look-39. The
  // document must hold at least one card.
  for (int i = 0; i < 40; ++i) {
    QJsonObject c = doc["cards"].toArray()[0].toObject();
    c["id"] = QString("look-%1").arg(i);
    cards.append(c);
  }
  doc["cards"] = cards;
  Pane pane(doc);
  QQuickItem* strip = lumora::testing::FindItem(pane.view->rootObject(), "presetStrip");
  QQuickItem* list = lumora::testing::FindItem(pane.view->rootObject(), "presetList");
  if (strip == nullptr || list == nullptr) {
    state.SkipWithError("no strip");
    return;
  }
  const QPointF at = strip->mapToScene(QPointF(strip->width() / 2, strip->height() / 2));
  for (auto _ : state) {
    // Puts the list back to its start before timing. The start is originX and not 0, since a list
    // view's content may begin elsewhere.
    list->setProperty("contentX", list->property("originX"));
    const auto start = Clock::now();
    for (int i = 0; i < 100; ++i) {
      // One classic wheel notch is 120. Fifty turns go one way and fifty back, so the deltas add
      // up to zero; the pixel delta stays empty, as for a plain wheel.
      QWheelEvent event(at, at, {}, {0, i < 50 ? -120 : 120}, Qt::NoButton, Qt::NoModifier,
                        Qt::NoScrollPhase, false);
      // sendEvent delivers before it returns, so the event can live on the stack and its handling
      // falls inside the timed span.
      QCoreApplication::sendEvent(pane.view.get(), &event);
    }
    // One frame is awaited after all 100 turns, so the result is the time for the whole batch, not
    // for a single turn.
    pane.frame();
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  }
}
BENCHMARK(BM_StripScrolledBy100WheelTurns)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
