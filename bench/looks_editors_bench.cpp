// The Looks light editor over the stub engine with the software renderer: a brightness drag at
// 60 moves a second for 5 seconds. Reported: the words sent per move, the main thread's time per
// move (the move's delivery and the frame it causes), and, with the stub answering every edit
// word as the engine does (the light's value written, its change callback fired from a thread
// of its own), the time from the move that sends a word to the light showing the new value.
#include <dlfcn.h>

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include "app/controls/value_entry.h"
#include "app/engine/native_lib.h"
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

constexpr int32_t kIsOn = 20, kBrightness = 22;
constexpr int kMoves = 300;  // 5 s at 60 a second

double Us(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

struct Editor {
  lumora::testing::VirtualLooksClock clock;
  lumora::testing::ScriptedLooksCamera camera;
  lumora::testing::ScriptedCameraPermission permission;
  AppNavigation navigation;
  std::unique_ptr<NativeLib> lib;
  std::unique_ptr<ValueEntry> entry;
  std::unique_ptr<LooksLightingStore> looks;
  std::unique_ptr<LightStore> lights;
  std::unique_ptr<QQuickView> view;
  QQuickItem* track = nullptr;
  int32_t handle = -1;
  void (*echo)(int32_t, int32_t) = nullptr;

  static QGuiApplication& App() {
    static int argc = 1;
    static char name[] = "looks_editors_bench";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = [] {
      qputenv("QT_QPA_PLATFORM", "offscreen");
      qputenv("QT_QUICK_BACKEND", "software");
      return new QGuiApplication(argc, argv);
    }();
    return *app;
  }

  Editor() {
    App();
    lumora::testing::TheStub().clear();
    lib = std::make_unique<NativeLib>(std::vector<std::string>{LUMORA_STUB_ENGINE});
    void* stub = lib->library();
    using Clear = void (*)();
    using Add = int32_t (*)(const char*);
    using Set = void (*)(int32_t, int32_t, int32_t, const char*);
    reinterpret_cast<Clear>(dlsym(stub, "lumora_stub_lights_clear"))();
    handle = reinterpret_cast<Add>(dlsym(stub, "lumora_stub_light_add"))("lamp");
    const auto set = reinterpret_cast<Set>(dlsym(stub, "lumora_stub_light_set"));
    set(handle, 1, kIsOn, "1");
    set(handle, 2, kBrightness, "40");
    echo = reinterpret_cast<void (*)(int32_t, int32_t)>(dlsym(stub, "lumora_stub_lighting_echo"));
    entry = std::make_unique<ValueEntry>(*lib);
    looks = std::make_unique<LooksLightingStore>(
        LooksLightingStore::Ports{&lumora::testing::StubNative(), &camera, &permission, &clock});
    lights = std::make_unique<LightStore>(*lib);
    navigation.setFlyoutVisible(true);
    looks->setLooksVisible(true, &navigation);
    const QJsonObject doc = lumora::testing::SnapshotDocument(1);
    lumora::testing::TheStub().publish(lumora::testing::Text(doc).constData(), 1);
    for (int i = 0; i < 200 && looks->looksStep() != LooksStep::lighting; ++i) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    const auto editor = looks->openLooksEditor(LooksEditor::Target::light("lamp"));
    if (!editor || lights->light("lamp") == nullptr) return;
    view = std::make_unique<QQuickView>();
    view->setResizeMode(QQuickView::SizeViewToRootObject);
    view->setInitialProperties(
        {{"store", QVariant::fromValue<QObject*>(looks.get())},
         {"editorID", editor->idText()},
         {"light", QVariant::fromValue<QObject*>(lights->light("lamp").get())},
         {"entry", QVariant::fromValue<QObject*>(entry.get())}});
    view->setSource(QUrl(
        QStringLiteral("qrc:/qt-project.org/imports/Lumora/Flyout/looks/LooksLightEditor.qml")));
    if (view->status() != QQuickView::Ready) return;
    view->show();
    if (!QTest::qWaitForWindowExposed(view.get())) return;
    track = lumora::testing::FindItem(
        lumora::testing::FindShownItem(view->rootObject(), "Brightness"), "track");
  }

  // The track's point for a value of 1 to 100.
  QPoint at(double value) const {
    const double f = (value - 1) / 99;
    const double x = track->property("leftPadding").toDouble() +
                     f * track->property("availableWidth").toDouble();
    return track->mapToScene(QPointF(x, track->height() / 2)).toPoint();
  }

  // The value of move i: up from 40 to 80 and back, again and again.
  static double valueOf(int i) {
    const int phase = i % 80;
    return 40 + (phase < 40 ? phase : 80 - phase);
  }
};

void Report(benchmark::State& state, const char* name, std::vector<double> us) {
  if (us.empty()) return;
  std::sort(us.begin(), us.end());
  double sum = 0;
  for (double u : us) sum += u;
  state.counters[std::string(name) + "_mean_us"] = sum / static_cast<double>(us.size());
  state.counters[std::string(name) + "_p95_us"] = us[std::min(us.size() - 1, us.size() * 95 / 100)];
  state.counters[std::string(name) + "_max_us"] = us.back();
}

// Words sent and the main thread's time per move, the engine taking the words without a word
// back.
void BM_BrightnessDragAt60PerSecond(benchmark::State& state) {
  Editor editor;
  if (editor.track == nullptr) {
    state.SkipWithError("the editor did not show");
    return;
  }
  std::vector<double> delivery;
  std::vector<double> withFrame;
  int words = 0;
  for (auto _ : state) {
    lumora::testing::TheStub().clear();
    const auto start = Clock::now();
    QTest::mousePress(editor.view.get(), Qt::LeftButton, {}, editor.at(40));
    for (int i = 1; i <= kMoves; ++i) {
      std::this_thread::sleep_until(start + std::chrono::microseconds(16667LL * i));
      const auto before = Clock::now();
      QTest::mouseMove(editor.view.get(), editor.at(Editor::valueOf(i)));
      const auto delivered = Clock::now();
      QCoreApplication::processEvents();
      delivery.push_back(Us(delivered - before));
      withFrame.push_back(Us(Clock::now() - before));
    }
    QTest::mouseRelease(editor.view.get(), Qt::LeftButton, {}, editor.at(Editor::valueOf(kMoves)));
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    words = static_cast<int>(lumora::testing::TheStub().Words().size());
  }
  state.counters["moves"] = kMoves;
  state.counters["words"] = words;
  state.counters["words_per_move"] = static_cast<double>(words) / kMoves;
  Report(state, "delivery", delivery);
  Report(state, "move_and_frame", withFrame);
}
BENCHMARK(BM_BrightnessDragAt60PerSecond)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// The time from a move that sends a word to the light reporting the new brightness on the main
// thread, the stub answering every edit word as the engine does.
void BM_WordToLightChange(benchmark::State& state) {
  Editor editor;
  if (editor.track == nullptr || editor.echo == nullptr) {
    state.SkipWithError("the editor did not show");
    return;
  }
  editor.echo(editor.handle, kBrightness);
  const LightRef light = editor.lights->light("lamp");
  std::vector<double> latency;
  int missed = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    QTest::mousePress(editor.view.get(), Qt::LeftButton, {}, editor.at(40));
    for (int i = 1; i <= kMoves; ++i) {
      std::this_thread::sleep_until(start + std::chrono::microseconds(16667LL * i));
      const double was = light->brightness();
      const auto before = Clock::now();
      QTest::mouseMove(editor.view.get(), editor.at(Editor::valueOf(i)));
      // Until the light shows a new value, at most 100 ms.
      bool changed = false;
      while (Clock::now() - before < std::chrono::milliseconds(100)) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        if (light->brightness() != was) {
          changed = true;
          break;
        }
      }
      if (changed) {
        latency.push_back(Us(Clock::now() - before));
      } else {
        ++missed;
      }
    }
    QTest::mouseRelease(editor.view.get(), Qt::LeftButton, {}, editor.at(Editor::valueOf(kMoves)));
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  }
  editor.echo(-1, 0);
  state.counters["changes"] = static_cast<double>(latency.size());
  state.counters["moves_without_change"] = missed;
  Report(state, "word_to_change", latency);
}
BENCHMARK(BM_WordToLightChange)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
