// One closed-loop adjustment pass over three mock lights and the simulated face on virtual time,
// beside one solve of the same profile and target in the same run, one sample of the hold's
// watch, and one whole turn of the hold on the sixteen-light page.
#include <benchmark/benchmark.h>

#include <limits>

#include "bench/looks_bench_page.h"
#include "engine/looks/lighting_presets.h"
#include "engine/looks/lighting_solver.h"
#include "testing/looks/controller_harness.h"
#include "testing/looks/virtual_time.h"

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

// One turn of the continuous hold on the sixteen-light page (twelve lights measured with a
// direction): the watch's samples up to the next cycle, then the cycle's reading and its pass.
// The look is the face as it is, so the turns keep coming about every 30 s of virtual time.
void BM_HoldCycle(benchmark::State& state) {
  lumora::bench::LooksBenchPage page([](int i, testing::FixtureLight& fixture) {
    if (i % 4 != 3) {
      fixture.Direction = i % 2 == 0 ? testing::FixtureProfileBuilder::Left()
                                     : testing::FixtureProfileBuilder::Right();
    }
    fixture.DeltaY = {0.02, 0.02, 0.01, 0.01, 0.01};
  });
  IntelligentLightingViewModel& vm = page.Vm();
  LightingController& c = vm.Controller();
  const auto run = [&](auto done, core::Duration limit) {
    return testing::RunOnVirtualTime(page.Executor(), page.Clock(), done, limit);
  };
  const std::shared_ptr<IFaceSampler> sampler = vm.Sampler();
  if (!c.Profile() || !sampler) return state.SkipWithError("no profile or sampler");
  for (const auto& light : c.ControlledLights(*c.Profile())) {
    auto on =
        page.Executor().Start(c.SetLightAsync(light->Id(), {.Power = true, .Brightness = 40}, {}));
    run([&] { return on.Done(); }, std::chrono::minutes(1));
  }
  auto now = page.Executor().Start(sampler->SampleAsync({}));
  run([&] { return now.Done(); }, std::chrono::minutes(1));
  if (now.Failed() || !now.Value()) return state.SkipWithError("no face");
  c.SetTolerances({.Brightness = 0.2, .Colour = 0.2});
  auto started = page.Executor().Start(
      c.StartContinuousAsync(sampler, LightingTarget::Capture(now.Value()->Regions)));
  run([&] { return started.Done(); }, std::chrono::minutes(30));
  if (started.Failed() || !started.Value() || !c.HoldRunning()) {
    return state.SkipWithError(("the hold did not start: " + c.StatusText()).c_str());
  }
  // A cycle reads the face (the watch's samples do not) and has ended when nothing holds the
  // lock on its behalf.
  const auto read_at = [&] {
    return c.LastSample() ? c.LastSample()->Timestamp : core::TimePoint{};
  };
  const core::TimePoint first = page.Clock().Now();
  for (auto _ : state) {
    const core::TimePoint before = read_at();
    if (!run([&] { return read_at() != before && c.CanReadPreview(); }, std::chrono::minutes(2))) {
      return state.SkipWithError(("no cycle: " + c.StatusText()).c_str());
    }
  }
  // Virtual seconds a turn took: about 30 while the face stays within the look.
  state.counters["virtual_s"] =
      benchmark::Counter(std::chrono::duration<double>(page.Clock().Now() - first).count(),
                         benchmark::Counter::kAvgIterations);
  state.SetLabel(c.StatusText());
  auto stopped = page.Executor().Start(c.StopKeepActiveAsync());
  run([&] { return stopped.Done(); }, std::chrono::minutes(1));
}
BENCHMARK(BM_HoldCycle)
    ->Iterations(10)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

}  // namespace
