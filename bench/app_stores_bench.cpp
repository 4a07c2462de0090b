// The app's light store against the stub engine: a lights-changed rebuild of 50 lights (every
// read, the model reset, the navigator layout), and 1000 change callbacks fired from an engine
// thread to their refresh on the main thread. Both report median and p99.
#include <dlfcn.h>

#include <QCoreApplication>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "app/stores/light_store.h"
#include "benchmark/benchmark.h"
#include "testing/app_engine/stub_engine.h"

namespace {

using Clock = std::chrono::steady_clock;
using lumora::app::LightStore;
using lumora::app::NativeLib;

// A single Fixture, built on the first Get call and kept for the life of the process, creates the
// Qt application object, loads the stub library and fills it with 50 lights and their navigator
// rows through functions looked up by name. Both benchmarks then build their own LightStore over
// that library. One times reload on the calling thread, the other fires changes from a second
// thread and pumps the Qt event loop until the last value shows. Both hand their microsecond
// samples to Report.
struct Fixture {
  QCoreApplication* app = nullptr;
  NativeLib* lib = nullptr;
  lumora_stub_fire_fn fire = nullptr;
  lumora_stub_fire_time_fn fireTime = nullptr;
  static Fixture& Get() {
    static Fixture f = [] {
      Fixture x;
      // QCoreApplication keeps a reference to argc and uses argv for as long as it exists, so
      // these must outlive this lambda.
      static int argc = 1;
      static char name[] = "app_stores_bench";
      static char* argv[] = {name, nullptr};
      x.app = new QCoreApplication(argc, argv);
      x.lib = new NativeLib({LUMORA_STUB_ENGINE});
      void* l = x.lib->library();
      const auto sym = [l](const char* n) { return ::dlsym(l, n); };
      // The rebuild benchmark insists on exactly 50 lights and rows, so the loop below has to
      // start from an empty set.
      reinterpret_cast<lumora_stub_lights_clear_fn>(sym("lumora_stub_lights_clear"))();
      auto add = reinterpret_cast<lumora_stub_light_add_fn>(sym("lumora_stub_light_add"));
      auto tone = reinterpret_cast<lumora_stub_light_tone_fn>(sym("lumora_stub_light_tone"));
      auto row = reinterpret_cast<lumora_stub_nav_row_fn>(sym("lumora_stub_nav_row"));
      for (int i = 0; i < 50; ++i) {
        const std::string id = "light-" + std::to_string(i);
        const int32_t h = add(id.c_str());
        tone(h, "white", "White", 0);
        tone(h, "colour", "Colour", 1);
        tone(h, "rgbw", "RGBW", 2);
        row(id.c_str(), 0);
      }
      x.fire = reinterpret_cast<lumora_stub_fire_fn>(sym("lumora_stub_fire"));
      x.fireTime = reinterpret_cast<lumora_stub_fire_time_fn>(sym("lumora_stub_fire_time"));
      return x;
    }();
    return f;
  }
};

void Report(benchmark::State& state, std::vector<double> us) {
  if (us.empty()) return;
  std::sort(us.begin(), us.end());
  state.counters["median_us"] = us[us.size() / 2];
  // The index rounds down: 1000 samples read us[990], and a single sample reads us[0].
  state.counters["p99_us"] = us[std::min(us.size() - 1, us.size() * 99 / 100)];
  state.counters["samples"] = static_cast<double>(us.size());
}

void BM_RebuildOf50Lights(benchmark::State& state) {
  auto& f = Fixture::Get();
  LightStore store(*f.lib);
  std::vector<double> us;
  for (auto _ : state) {
    const auto start = Clock::now();
    store.reload();
    const double took = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    us.push_back(took);
    // Manual time is in seconds, so 250 µs is passed as 0.00025. The push_back above stays out of
    // the measurement.
    state.SetIterationTime(took / 1e6);
  }
  if (store.lights().size() != 50 || store.navRows().size() != 50) {
    state.SkipWithError("the rebuild did not give 50 lights and rows");
  }
  Report(state, std::move(us));
}
BENCHMARK(BM_RebuildOf50Lights)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_ChangeCallbackToRefresh(benchmark::State& state) {
  auto& f = Fixture::Get();
  LightStore store(*f.lib);
  const lumora::app::LightRef light = store.light("light-7");
  const int32_t handle = light->handle();
  std::vector<double> us;
  int64_t refreshes = 0;
  for (auto _ : state) {
    std::vector<std::pair<double, Clock::time_point>> seen;
    seen.reserve(1000);
    // With no receiver object, Qt runs the lambda directly on the thread that emits the signal.
    // The vector has no lock and relies on that being this thread.
    const auto conn =
        QObject::connect(light.get(), &lumora::app::NativeLight::brightnessChanged,
                         [&] { seen.emplace_back(light->brightness(), Clock::now()); });
    std::atomic<bool> done{false};
    const auto start = Clock::now();
    std::thread engine([&] {
      f.fire(0, handle, 22, 1000);
      done = true;
    });
    // Several callbacks may end in one refresh, so the loop waits for the last value, not for 1000
    // entries: refreshes showing 400, 900 and 1000 are enough. Ten seconds is the limit if 1000
    // never shows.
    while ((!done || seen.empty() || seen.back().first < 1000) &&
           Clock::now() - start < std::chrono::seconds(10)) {
      QCoreApplication::processEvents();
    }
    // The thread is joined on the timeout path too, because destroying a joinable std::thread ends
    // the process.
    engine.join();
    QCoreApplication::processEvents();
    // The lambda refers to this round's vector, so it must be gone before the vector is, and
    // before the reset to 0 below adds an entry.
    QObject::disconnect(conn);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    for (const auto& [value, at] : seen) {
      // Callback n carries the value n + 1, so a refresh showing 1000 is measured from fire 999.
      // Values skipped between refreshes give no sample.
      const int64_t fired = f.fireTime(static_cast<int32_t>(value) - 1);
      if (fired < 0) continue;
      // The difference only has meaning if fireTime counts nanoseconds from the steady clock's own
      // epoch.
      const double ns =
          static_cast<double>(at.time_since_epoch().count()) - static_cast<double>(fired);
      us.push_back(ns / 1000.0);
    }
    refreshes += static_cast<int64_t>(seen.size());
    light->setBrightness(0);  // the next round's first value differs again
  }
  state.counters["refreshes_per_1000"] =
      static_cast<double>(refreshes) / static_cast<double>(state.iterations());
  Report(state, std::move(us));
}
BENCHMARK(BM_ChangeCallbackToRefresh)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

}  // namespace
