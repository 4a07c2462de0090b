// The mesh pairing pages' hot paths over the built engine: one keystroke in the Godox model
// popover's search over the engine's whole catalogue (the matcher calls it makes and the time
// until the filtered rows are there), and reading the vendor cloud's list of 10,000 imported
// lights.
#include <QCoreApplication>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <string>

#include "app/controls/godox_model_chooser.h"
#include "app/engine/native_lib.h"
#include "app/stores/sidus_store.h"
#include "benchmark/benchmark.h"

namespace {

using Clock = std::chrono::steady_clock;
using lumora::app::GodoxModel;
using lumora::app::GodoxModelChooser;
using lumora::app::NativeLib;

struct Engine {
  QTemporaryDir dir;
  NativeLib* lib = nullptr;
  QList<GodoxModel> models;
  static Engine& Get() {
    static Engine* e = [] {
      auto* x = new Engine;
      // Settings of the run's own; no light is contacted.
      qputenv("LUMORA_SETTINGS_PATH", x->dir.filePath("settings.json").toUtf8());
      qputenv("LUMORA_UITEST_NO_REAL_LIGHTS", "1");
      static int argc = 1;
      static char name[] = "mesh_pairing_bench";
      static char* argv[] = {name, nullptr};
      new QCoreApplication(argc, argv);
      x->lib = new NativeLib(std::vector<std::string>{LUMORA_NATIVE_LIBRARY});
      if (x->lib->isLoaded()) x->models = x->lib->godoxModels();
      return x;
    }();
    return *e;
  }
};

void BM_ModelSearchKeystroke(benchmark::State& state) {
  Engine& e = Engine::Get();
  if (e.models.isEmpty()) {
    state.SkipWithError("the engine or its Godox catalogue is missing");
    return;
  }
  const NativeLib* lib = e.lib;
  int64_t calls = 0;
  GodoxModelChooser chooser(
      e.models,
      [lib, &calls](const GodoxModel& m, const QString& query) {
        ++calls;
        return lib->godoxModelMatches(m.index, query);
      },
      false);
  chooser.setSelection(e.models.first().index);
  int64_t keystrokes = 0;
  int rows = 0;
  for (auto _ : state) {
    // "m", then "ml": each a keystroke that filters the whole catalogue again.
    chooser.setQuery(keystrokes % 2 == 0 ? QStringLiteral("m") : QStringLiteral("ml"));
    rows = chooser.count();
    benchmark::DoNotOptimize(rows);
    ++keystrokes;
  }
  state.counters["catalogue_rows"] = static_cast<double>(e.models.size());
  state.counters["engine_calls_per_keystroke"] =
      keystrokes > 0 ? static_cast<double>(calls) / static_cast<double>(keystrokes) : 0;
  state.counters["rows_shown"] = rows;
}
BENCHMARK(BM_ModelSearchKeystroke)->Unit(benchmark::kMicrosecond);

void BM_ImportedLightsParse(benchmark::State& state) {
  QString text;
  for (int i = 0; i < 10000; ++i) {
    if (i > 0) text += u'\n';
    text += QString::number(i % 11) + u'\t' + QStringLiteral("amaran light ") + QString::number(i);
  }
  size_t lights = 0;
  for (auto _ : state) {
    const auto parsed = lumora::app::ImportedLight::parse(text);
    lights = static_cast<size_t>(parsed.size());
    benchmark::DoNotOptimize(parsed);
  }
  state.counters["lines"] = static_cast<double>(lights);
}
BENCHMARK(BM_ImportedLightsParse)->Unit(benchmark::kMillisecond);

}  // namespace
