// The light model's hot paths: resolving an intent against each capability shape (every slider
// drag and every looks step goes through it), and reading the light list's snapshot while a
// provider thread adds and removes lights.
#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/model/light_intent_resolver.h"
#include "engine/core/model/light_manager.h"
#include "testing/fake_lights.h"

namespace {

using lumora::core::LightCapabilities;
using lumora::core::LightIntent;
using lumora::core::LightIntentResolver;
using lumora::core::LightManager;
using lumora::core::RgbwLevels;
using lumora::core::ToneControl;
using lumora::core::ToneOption;
using lumora::testing::FakeLight;

struct Shape {
  const char* name;
  LightCapabilities caps;
  LightIntent intent;
};

std::vector<Shape> Shapes() {
  const LightCapabilities white{.HasDiscretePower = true,
                                .HasWhite = true,
                                .MinTemperatureK = 2900.0,
                                .MaxTemperatureK = 7000.0,
                                .TemperatureStepK = 50.0};
  LightCapabilities tintable = white;
  tintable.HasTint = true;
  const LightCapabilities colour{
      .HasDiscretePower = true, .HasColour = true, .ColourAccurate = true, .HasSaturation = true};
  const LightCapabilities rgbw{.HasDiscretePower = true, .HasRgbw = true};
  LightCapabilities colour_rgbw = colour;
  colour_rgbw.HasRgbw = true;
  LightCapabilities own_tones = white;
  own_tones.HasColour = true;
  own_tones.ExplicitTones = std::make_shared<const std::vector<ToneOption>>(
      std::vector<ToneOption>{{"white", "White", ToneControl::Temperature, true},
                              {"colour", "Colour", ToneControl::Hue, true},
                              {"vivid", "Vivid", ToneControl::Hue, false},
                              {"scene", "Scene", ToneControl::Hue, false}});
  const lumora::util::Color red{255, 255, 0, 0};
  return {
      {"White", white, {.Brightness = 120.0, .TemperatureK = 3333.0}},
      {"Tintable", tintable, {.Brightness = 50.0, .TemperatureK = 5600.0, .Tint = -150.0}},
      {"Colour", colour, {.Power = true, .Brightness = 80.0, .Colour = red}},
      {"Rgbw", rgbw, {.Rgbw = RgbwLevels{10, 20, 30, 140}}},
      {"ColourRgbw", colour_rgbw, {.Mode = "rgbw", .Colour = red, .Rgbw = RgbwLevels{}}},
      {"OwnTones", own_tones, {.Brightness = 40.0, .Colour = red}},
      {"Ambiguous", own_tones, {.TemperatureK = 4000.0, .Colour = red}},
  };
}

void BM_ResolveIntent(benchmark::State& state) {
  const Shape shape = Shapes()[static_cast<std::size_t>(state.range(0))];
  state.SetLabel(shape.name);
  const std::optional<std::string> current = "vivid";
  for (auto _ : state) {
    benchmark::DoNotOptimize(LightIntentResolver::Resolve(shape.intent, shape.caps, current));
  }
}
BENCHMARK(BM_ResolveIntent)->DenseRange(0, 6);

// Reads the snapshot and walks it, as the facade does when it builds handles; arg 1 keeps a
// provider thread adding and removing lights all the while.
void BM_SnapshotRead(benchmark::State& state) {
  LightManager manager([](std::string_view) {});
  std::vector<std::shared_ptr<FakeLight>> pool;
  for (int i = 0; i < 32; ++i)
    pool.push_back(std::make_shared<FakeLight>("light-" + std::to_string(i)));
  for (int i = 0; i < 16; ++i) manager.Add(pool[static_cast<std::size_t>(i)]);

  std::atomic<bool> stop{false};
  std::atomic<long> changes{0};
  std::thread churn;
  if (state.range(0) == 1) {
    churn = std::thread([&] {
      std::size_t i = 16;
      while (!stop.load(std::memory_order_relaxed)) {
        manager.Add(pool[i % pool.size()]);
        manager.Remove(pool[(i + 8) % pool.size()]->Id());
        ++i;
        changes.fetch_add(2, std::memory_order_relaxed);
      }
    });
  }
  std::size_t total = 0;
  for (auto _ : state) {
    const auto snapshot = manager.Snapshot();
    for (const auto& light : *snapshot) total += light->Id().size();
    benchmark::DoNotOptimize(total);
  }
  stop = true;
  if (churn.joinable()) churn.join();
  state.SetLabel(state.range(0) == 1 ? "while lights are added and removed" : "quiet list");
  state.counters["list_changes"] = static_cast<double>(changes.load());
}
BENCHMARK(BM_SnapshotRead)->Arg(0)->Arg(1)->UseRealTime();

}  // namespace
