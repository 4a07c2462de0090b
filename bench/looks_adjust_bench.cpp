// One closed-loop adjustment pass over three mock lights and the simulated face on virtual time,
// beside one solve of the same profile and target in the same run, and one sample of the hold's
// watch.
#include <benchmark/benchmark.h>

#include <limits>

#include "engine/looks/lighting_presets.h"
#include "engine/looks/lighting_solver.h"
#include "testing/looks/controller_harness.h"

namespace {

using namespace lumora;
using namespace lumora::looks;

struct Room {
  std::unique_ptr<testing::ControllerHarness> h;
  LightingTarget target;
  std::vector<core::LightControlState> start;
};

std::optional<FaceSample> Sample(testing::ControllerHarness& h) {
  auto s = h.Executor().Start(h.Sampler()->SampleAsync({}));
  h.RunUntilDone(s, std::chrono::minutes(1));
  if (!s.Done() || s.Failed()) return std::nullopt;
  return s.Value();
}

// Three mock lights measured once; the look is a custom one a little brighter than the face now.
Room& ThreeLights() {
  static Room room = [] {
    Room r;
    r.h = std::make_unique<testing::ControllerHarness>(
        std::vector<std::string>{"mock-dimmer", "mock-warm-panel", "mock-rgbww"});
    r.h->Set("mock-dimmer", {.Power = true, .Brightness = 30});
    r.h->Set("mock-warm-panel", {.Power = true, .Brightness = 30});
    r.h->Set("mock-rgbww",
             {.Power = true, .Brightness = 30, .Mode = "white", .TemperatureK = 4000});
    auto measured = r.h->Executor().Start(
        r.h->Controller().MeasureAsync(r.h->Sampler(), FaceSource::Simulated, [](const auto&) {}));
    r.h->RunUntilDone(measured, std::chrono::hours(1));
    if (!measured.Done() || measured.Failed() || !measured.Value()) return r;
    const std::optional<FaceSample> now = Sample(*r.h);
    if (!now) return r;
    r.target = LightingTarget::Capture(now->Regions);
    for (auto& region : *r.target.Regions) {
      if (region) region->Y *= 1.3;
    }
    for (const auto& light : r.h->Lights()) r.start.push_back(light->State());
    return r;
  }();
  return room;
}

void Reset(Room& r) {
  const auto lights = r.h->Lights();
  for (std::size_t i = 0; i < lights.size(); ++i) {
    r.h->Set(lights[i]->Id(), {.Power = r.start[i].IsOn, .Brightness = r.start[i].Brightness});
  }
  r.h->Executor().AdvanceAndRun(r.h->Clock(), std::chrono::seconds(5));
}

void BM_AdjustmentPass(benchmark::State& state) {
  Room& r = ThreeLights();
  if (!r.target.Regions) return state.SkipWithError("measurement failed");
  LightingController& c = r.h->Controller();
  for (auto _ : state) {
    state.PauseTiming();
    Reset(r);
    const std::optional<FaceSample> sample = Sample(*r.h);
    if (!sample) return state.SkipWithError("no face");
    state.ResumeTiming();
    auto pass = r.h->Executor().Start(c.AdjustAsync(
        r.h->Sampler(), c.ControlledLights(*c.Profile()), r.target, *sample, false, {}, false));
    r.h->RunUntilDone(pass, std::chrono::minutes(5));
    benchmark::DoNotOptimize(pass.Done());
  }
}
BENCHMARK(BM_AdjustmentPass)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

void BM_SolveSameTarget(benchmark::State& state) {
  Room& r = ThreeLights();
  if (!r.target.Regions) return state.SkipWithError("measurement failed");
  LightingController& c = r.h->Controller();
  const auto lights = c.ControlledLights(*c.Profile());
  const LightBrightnessMap current = LightingController::BrightnessOf(lights);
  const auto outputs = LightingController::OutputsOf(lights);
  for (auto _ : state) {
    benchmark::DoNotOptimize(LightingSolver::Solve(c.Profile(), r.target, current, &outputs,
                                                   &c.Tolerances(),
                                                   std::numeric_limits<double>::infinity(), 0.002));
  }
}
BENCHMARK(BM_SolveSameTarget)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

// One face sample of the hold's watch, compared with the look (no settled face yet).
void BM_WatchSample(benchmark::State& state) {
  Room& r = ThreeLights();
  if (!r.target.Regions) return state.SkipWithError("measurement failed");
  LightingController& c = r.h->Controller();
  c.Load(c.Profile(), r.target);
  Reset(r);
  for (auto _ : state) {
    auto sample = r.h->Executor().Start(c.WatchSampleAsync(r.h->Sampler(), {}));
    r.h->RunUntilDone(sample, std::chrono::minutes(1));
    if (!sample.Done() || sample.Failed() || !sample.Value().Sampled) {
      return state.SkipWithError("no watch sample");
    }
    benchmark::DoNotOptimize(sample.Value().Drifted);
  }
}
BENCHMARK(BM_WatchSample)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

}  // namespace
