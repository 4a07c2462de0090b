// The Looks store: a reload of a full snapshot (8 lights, 7 cards, a 468-point face) through
// the stub engine, decoded and published, beside Qt's parse of the same text; and an idle
// lighting step for 10 s of virtual time: notifications a second (0 expected) and the main
// thread's time per preview pass.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <vector>

#include "app/stores/looks_lighting_store.h"
#include "testing/app_looks/snapshot_fixture.h"
#include "testing/app_looks/virtual_looks_clock.h"

namespace {

using namespace lumora::app;

// Qt keeps a reference to argc and the argv pointer for the application's whole life, so these are
// statics and not locals. The object is built on the first call, reused by later rigs and never
// deleted.
QCoreApplication& App() {
  static int argc = 1;
  static char name[] = "looks_store_bench";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* app = new QCoreApplication(argc, argv);
  return *app;
}

// One binding shared by the rigs of both store benchmarks. The store takes its address, so it has
// to outlive them, which a function static does.
const camera::LightingNative& Native() {
  static const camera::LightingNative native({LUMORA_STUB_ENGINE});
  return native;
}

// Grows the fixture's document by cloning its first light and first card, so the fixture must hold
// at least one of both. The clones differ only in id; the discs reuse the light ids and step x by
// 10, from 0 to 70.
QJsonObject FullSnapshot(qint64 revision, double stamp) {
  QJsonObject doc = lumora::testing::SnapshotDocument(revision);
  doc["needsMeasurement"] = false;
  QJsonArray lights;
  QJsonArray discs;
  for (int i = 0; i < 8; ++i) {
    QJsonObject light = doc["lights"].toArray()[0].toObject();
    light["id"] = QStringLiteral("light-%1").arg(i);
    lights.append(light);
    discs.append(QJsonObject{{"id", light["id"]}, {"x", 10.0 * i}, {"y", 20}, {"queued", false}});
  }
  // The arrays are swapped in only after the loop, because the loop still reads the fixture's
  // first light from doc.
  doc["lights"] = lights;
  doc["discs"] = discs;
  QJsonArray cards;
  for (int i = 0; i < 7; ++i) {
    QJsonObject card = doc["cards"].toArray()[0].toObject();
    card["id"] = QStringLiteral("look-%1").arg(i);
    cards.append(card);
  }
  doc["cards"] = cards;
  // 468 points over the five regions' outlines.
  QJsonArray regions;
  for (int r = 0; r < 5; ++r) {
    QJsonArray outline;
    // Three regions of 94 points and two of 93: 282 + 186 = 468.
    const int points = r < 3 ? 94 : 93;
    for (int p = 0; p < points; ++p) outline.append(QJsonArray{0.001 * p, 0.002 * p});
    // A region is a list of outlines, so the single outline gets one more array around it.
    QJsonArray outlines;
    outlines.append(outline);
    regions.append(outlines);
  }
  doc["trackedFace"] =
      QJsonObject{{"width", 640}, {"height", 480}, {"timestamp", stamp}, {"regions", regions}};
  return doc;
}

// A shown store over the stub on virtual time.
struct Rig {
  Rig() { store.setLooksVisible(true, &navigation); }
  // Member order matters here: the application must exist before the QObject members, and the
  // clock, camera and permission before the store that is handed their addresses. The constructor
  // body runs after navigation is built, so its address can be passed there.
  QCoreApplication& app = App();
  lumora::testing::VirtualLooksClock clock;
  lumora::testing::ScriptedLooksCamera camera;
  lumora::testing::ScriptedCameraPermission permission;
  LooksLightingStore store{{&Native(), &camera, &permission, &clock}};
  AppNavigation navigation;
};

using Publish = void (*)(const char*, int32_t);

// Opens the same library path that Native() is given; dlopen hands back the instance already
// loaded, so the text goes to the engine the store reads. The handle is never closed, which keeps
// the returned pointer valid.
Publish StubPublish() {
  void* library = dlopen(LUMORA_STUB_ENGINE, RTLD_NOW);
  return reinterpret_cast<Publish>(dlsym(library, "lumora_stub_lighting_publish"));
}

// Sorts the caller's vector in place and needs at least one time in it. With 500 times the median
// is element 250 and the p99 element 495.
void Report(benchmark::State& state, std::vector<double>& micros) {
  std::sort(micros.begin(), micros.end());
  state.counters["median_us"] = micros[micros.size() / 2];
  state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
}

void BM_ReloadFullSnapshot(benchmark::State& state) {
  Rig rig;
  auto& clock = rig.clock;
  auto& store = rig.store;
  const Publish publish = StubPublish();
  std::vector<double> micros;
  qint64 revision = 100;
  QElapsedTimer timer;
  for (auto _ : state) {
    // A new revision each time, so every reload decodes and publishes.
    QJsonObject doc = FullSnapshot(++revision, clock.wallNow());
    const QByteArray text = lumora::testing::Text(doc);
    publish(text.constData(), 0);
    // The timer starts after the document is built and handed over, so the counters cover reload()
    // alone, while the benchmark's own time column also includes building the text.
    timer.start();
    store.reload();
    micros.push_back(static_cast<double>(timer.nsecsElapsed()) / 1000.0);
  }
  state.counters["bytes"] =
      static_cast<double>(lumora::testing::Text(FullSnapshot(1, clock.wallNow())).size());
  Report(state, micros);
}
BENCHMARK(BM_ReloadFullSnapshot)->Iterations(500)->Unit(benchmark::kMicrosecond);

void BM_QtParseOfTheSameText(benchmark::State& state) {
  // Serialised once outside the loop: parsing has no revision check to get past, so the same text
  // serves every iteration.
  const QByteArray text = lumora::testing::Text(FullSnapshot(1, 1'800'000'000.0));
  std::vector<double> micros;
  QElapsedTimer timer;
  for (auto _ : state) {
    timer.start();
    benchmark::DoNotOptimize(QJsonDocument::fromJson(text));
    micros.push_back(static_cast<double>(timer.nsecsElapsed()) / 1000.0);
  }
  Report(state, micros);
}
BENCHMARK(BM_QtParseOfTheSameText)->Iterations(500)->Unit(benchmark::kMicrosecond);

// Ten seconds of the lighting step with nothing changing: the passes' notifications and time.
void BM_IdleLightingStep(benchmark::State& state) {
  Rig rig;
  auto& clock = rig.clock;
  auto& store = rig.store;
  // The temporary byte array lives until the end of this statement, so the pointer holds during
  // the publish call only.
  StubPublish()(lumora::testing::Text(FullSnapshot(1, clock.wallNow())).constData(), 0);
  store.reload();
  clock.advance(0);
  int notifications = 0;
  const auto count = [&] { ++notifications; };
  QObject::connect(&store, &LooksLightingStore::stateChanged, count);
  QObject::connect(&store, &LooksLightingStore::looksStepChanged, count);
  QObject::connect(&store, &LooksLightingStore::cameraStatusChanged, count);
  QObject::connect(&store, &LooksLightingStore::regionDotsFaceChanged, count);
  // This signal is declared on LightingStore and not on LooksLightingStore, and is counted with
  // the other four.
  QObject::connect(&store, &LightingStore::flyoutPinChanged, count);
  // Settle: the face of the first snapshot goes stale within a second.
  clock.advance(3000);
  // Drops what the reload and the settling raised, so only the idle stretch is counted.
  notifications = 0;
  double passes = 0;
  QElapsedTimer timer;
  for (auto _ : state) {
    timer.start();
    clock.advance(10'000);
    // Passes are worked out from a 300 ms period, not counted: 10,000 / 300 is about 33.3 per
    // iteration, 100 over three. If the store's period changes, this figure and the one below must
    // follow. us_per_pass is overwritten each time, so the last iteration's value is reported.
    passes += 10'000.0 / 300.0;
    state.counters["us_per_pass"] =
        static_cast<double>(timer.nsecsElapsed()) / 1000.0 / (10'000.0 / 300.0);
  }
  // Divides by virtual seconds, ten per iteration: 3 notifications over three iterations would
  // give 0.1.
  state.counters["notifications_per_s"] = notifications / (10.0 * state.iterations());
  state.counters["passes"] = passes;
}
BENCHMARK(BM_IdleLightingStep)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
