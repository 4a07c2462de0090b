// A driver reporting the same sighting again, as a provider does on every sweep: LightSightings
// sanitises the model, serialises the Elgato payload, hashes it and finds the stored entry.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/lights/elgato/elgato_sightings.h"
#include "engine/telemetry/light_sightings.h"
#include "testing/in_memory_settings.h"

namespace {

using lumora::core::LightBrand;
using lumora::core::SightingKind;
using lumora::core::SightingStage;

void BM_RepeatedElgatoSighting(benchmark::State& state) {
  auto settings = std::make_shared<lumora::testing::InMemorySettingsService>();
  auto sightings = std::make_shared<lumora::telemetry::LightSightings>(
      settings, [] { return std::shared_ptr<lumora::telemetry::IOrvexService>(); });
  const auto payload = lumora::elgato::ElgatoAccessoryPayload::Create(
      "Elgato Key Light Air", 200, "1.0.3", 195, std::vector<std::string>{"lights", "wifi-setup"},
      "Elgato Key Light Air", "1.0.3", 53);
  for (auto _ : state) {
    sightings->Report(LightBrand::Elgato, SightingKind::Limited, "Elgato Key Light Air",
                      SightingStage::Configure, payload, nullptr);
  }
  state.counters["ns_per_call"] =
      benchmark::Counter(static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RepeatedElgatoSighting);

}  // namespace
