// A light change counted on the change path: the session collector reads the consent setting,
// the light's brand and model (sanitised), and raises one count under its lock; 8 threads
// record into the one process-wide collector at once.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "engine/base/runtime/runtime.h"
#include "engine/telemetry/light_session_usage.h"
#include "testing/fake_lights.h"
#include "testing/in_memory_settings.h"
#include "testing/virtual_clock.h"

namespace {

using lumora::core::LightControl;

struct Shared {
  Shared() {
    settings->Set("Privacy_Analytics", true);
    light->SetBrand(lumora::core::LightBrand::Elgato);
    light->SetModel("Elgato Key Light Air");
    usage = lumora::telemetry::LightSessionUsage::Make(
        [] { return std::make_shared<const lumora::core::LightList>(); },
        [] { return std::shared_ptr<lumora::telemetry::IOrvexService>(); },
        [s = settings] { return s->Get("Privacy_Analytics", false); }, clock,
        runtime.GetExecutor());
  }
  lumora::core::Runtime runtime{1, 1};
  lumora::testing::VirtualClock clock;
  std::shared_ptr<lumora::testing::InMemorySettingsService> settings =
      std::make_shared<lumora::testing::InMemorySettingsService>();
  std::shared_ptr<lumora::testing::FakeLight> light =
      std::make_shared<lumora::testing::FakeLight>("bench-light");
  std::shared_ptr<lumora::telemetry::LightSessionUsage> usage;
};

Shared& Instance() {
  static Shared* shared = new Shared();  // lives for the process, like the facade's
  return *shared;
}

void BM_SessionUsageRecord(benchmark::State& state) {
  Shared& shared = Instance();
  for (auto _ : state) shared.usage->Record(*shared.light, LightControl::Brightness);
  state.counters["ns_per_call"] =
      benchmark::Counter(static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SessionUsageRecord)->Threads(1)->Threads(8)->UseRealTime();

}  // namespace
