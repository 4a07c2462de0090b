// The built-in look builder for a measured four-light profile beside one solve of the same
// profile, and the controller's write with its bookkeeping beside the bare light controller's.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <limits>

#include "engine/looks/lighting_presets.h"
#include "engine/looks/lighting_solver.h"
#include "testing/looks/controller_harness.h"

namespace {

using namespace lumora;
using namespace lumora::looks;

// Makes two comparisons: building a look against one solve, both on a profile measured once and
// shared, and a write through the looks controller against the same write on the light controller.
// The measurement happens in the first benchmark that asks for it, outside its timed loop; if it
// fails, the profile stays null and the benchmarks that need it skip. The write benchmarks each
// make a harness of their own.
struct Measured {
  ProfilePtr profile;
  LightIdSet ids;
};

// The four mock lights measured in the simulated room, once.
const Measured& FourLights() {
  // The harness lives only inside this initializer; the profile and the ids are what outlive it.
  static const Measured measured = [] {
    testing::ControllerHarness h({"mock-dimmer", "mock-warm-panel", "mock-rgbww", "mock-mixer"});
    h.Set("mock-dimmer", {.Power = true, .Brightness = 40});
    auto outcome = h.Executor().Start(
        h.Controller().MeasureAsync(h.Sampler(), FaceSource::Simulated, [](const auto&) {}));
    h.RunUntilDone(outcome);
    Measured m;
    // The value is read only from a task that finished without failing; otherwise the null profile
    // tells the callers.
    m.profile = outcome.Done() && !outcome.Failed() ? outcome.Value() : nullptr;
    if (m.profile) {
      for (const auto& influence : *m.profile->Lights) m.ids.insert(influence->LightId);
    }
    return m;
  }();
  return measured;
}

void BM_BuildLook(benchmark::State& state) {
  const Measured& m = FourLights();
  if (!m.profile) return state.SkipWithError("measurement failed");
  // DenseRange(0, 6) below includes both ends, so Looks() must have at least seven entries.
  const std::string& id = LightingPresets::Looks()[state.range(0)].Id;
  // The label says how many regions the look reaches with these lights.
  const LightingTarget built = LightingPresets::Build(id, m.profile, m.ids, std::nullopt, nullptr);
  const auto reached = std::count_if(built.Regions->begin(), built.Regions->end(),
                                     [](const auto& r) { return r.has_value(); });
  state.SetLabel(id + ", " + std::to_string(reached) + " regions");
  for (auto _ : state) {
    benchmark::DoNotOptimize(LightingPresets::Build(id, m.profile, m.ids, std::nullopt, nullptr));
  }
}
BENCHMARK(BM_BuildLook)->DenseRange(0, 6)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_SolveOnce(benchmark::State& state) {
  const Measured& m = FourLights();
  if (!m.profile) return state.SkipWithError("measurement failed");
  // Target and lights are prepared ahead of the loop, so only the solve is timed.
  const LightingTarget target =
      LightingPresets::Build("daylight", m.profile, m.ids, std::nullopt, nullptr);
  const LightBrightnessMap lights = LightingPresets::FreeLights(*m.profile, m.ids);
  for (auto _ : state) {
    benchmark::DoNotOptimize(LightingSolver::Solve(m.profile, target, lights, nullptr, nullptr,
                                                   std::numeric_limits<double>::infinity(), 0));
  }
}
BENCHMARK(BM_SolveOnce)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_ControllerWrite(benchmark::State& state) {
  testing::ControllerHarness h({"mock-dimmer"});
  const auto light = h.Light("mock-dimmer");
  double b = 10;
  for (auto _ : state) {
    // Goes from 11 to 91, then to 10 and up again, so no write repeats the brightness before it.
    b = b > 90 ? 10 : b + 1;
    h.Executor().Run(h.Controller().WriteAsync(light, {.Brightness = b}, {}, true));
  }
}
BENCHMARK(BM_ControllerWrite)->Repetitions(5)->ReportAggregatesOnly(true);

// Uses the same kind of harness, light and brightness steps as BM_ControllerWrite, so the
// difference between the two is what the looks controller adds to a write.
void BM_BareControllerApply(benchmark::State& state) {
  testing::ControllerHarness h({"mock-dimmer"});
  const auto light = h.Light("mock-dimmer");
  double b = 10;
  for (auto _ : state) {
    b = b > 90 ? 10 : b + 1;
    h.Executor().Run(light->ApplyAsync({.Brightness = b}, {}));
  }
}
BENCHMARK(BM_BareControllerApply)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
