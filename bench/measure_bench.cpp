// A whole simulated measurement of the four mock lights on virtual time (CPU time, samples taken,
// and the virtual time beside the measurer's own estimate), and one influence estimate with its
// nominal looks for a colour light with 40 responses.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "engine/core/model/light_controller.h"
#include "engine/core/model/mock_lights.h"
#include "engine/looks/lighting_measurer.h"
#include "engine/looks/simulated_scene.h"
#include "testing/test_executor.h"
#include "testing/virtual_clock.h"

namespace {

using namespace lumora;
using namespace lumora::looks;
using namespace std::chrono_literals;

// Counts the samples the measurement asks for.
class CountingSampler final : public IFaceSampler {
 public:
  explicit CountingSampler(std::shared_ptr<IFaceSampler> inner) : inner_(std::move(inner)) {}
  // Counts the request before awaiting the inner sampler, so a request that yields no sample is
  // counted as well.
  core::Task<std::optional<FaceSample>> SampleAsync(core::CancellationToken token) override {
    ++count;
    co_return co_await inner_->SampleAsync(std::move(token));
  }
  long count = 0;

 private:
  // Shared ownership keeps the wrapped sampler alive while a sampling coroutine is suspended in
  // it.
  std::shared_ptr<IFaceSampler> inner_;
};

void BM_SimulatedMeasurement(benchmark::State& state) {
  double samples = 0, virtual_seconds = 0, estimate_seconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto clock = std::make_shared<testing::VirtualClock>();
    clock->Advance(10s);
    testing::TestExecutor executor;
    // The same objects are held twice: by concrete type for the Dispose calls at the end, and by
    // interface for the scene and the measurer. They are made anew in each iteration, so no light
    // state carries over.
    std::vector<std::shared_ptr<core::LightController>> controllers;
    std::vector<std::shared_ptr<core::ILightController>> lights;
    for (const auto& light : core::MockLights::Create()) {
      controllers.push_back(std::make_shared<core::LightController>(light));
      lights.push_back(controllers.back());
    }
    auto scene = std::make_shared<SimulatedScene>(lights, *clock, 4242);
    auto sampler = std::make_shared<CountingSampler>(std::make_shared<SimulatedFaceSampler>(scene));
    LightingMeasurer measurer(executor.Get(), clock);
    measurer.Lights = lights;
    measurer.Sampler = sampler;
    measurer.Source = FaceSource::Simulated;
    // Taken after the 10 s advance, so that head start stays out of virtual_s.
    const auto start = clock->Now();
    state.ResumeTiming();

    auto outcome = executor.Start(measurer.MeasureAsync({}, {}));
    // Virtual time moves only here, in 10 ms steps, so the measurement's waits cost no real time.
    // The cap of 20,000 steps is 200 virtual seconds; a measurement that hangs ends the loop there
    // and is reported below.
    for (int i = 0; i < 20000 && !outcome.Done(); ++i) executor.AdvanceAndRun(*clock, 10ms);

    state.PauseTiming();
    if (!outcome.Done() || outcome.Failed()) state.SkipWithError("measurement did not finish");
    // These three are assigned, not summed, so the counters show the last iteration.
    samples = static_cast<double>(sampler->count);
    virtual_seconds = std::chrono::duration<double>(clock->Now() - start).count();
    estimate_seconds =
        std::chrono::duration<double>(LightingMeasurer::Estimate(lights, {})).count();
    // Torn down with timing paused. The lights go last, after the scene and the measurer that were
    // given them, and the measurer's disposal is run to its end on the executor while that still
    // exists.
    scene->Dispose();
    executor.Run(measurer.DisposeAsync());
    for (const auto& c : controllers) c->Dispose();
    state.ResumeTiming();
  }
  state.counters["samples"] = samples;
  state.counters["virtual_s"] = virtual_seconds;
  state.counters["estimate_s"] = estimate_seconds;
  // 1.0 means the estimate matched the virtual time taken; 1.2 means the measurement ran a fifth
  // longer than estimated.
  state.counters["virtual_per_estimate"] = virtual_seconds / estimate_seconds;
}
BENCHMARK(BM_SimulatedMeasurement)->Unit(benchmark::kMillisecond);

// A light with fixed answers that offers both white and colour, so the estimate has both kinds of
// output to work with. Its state is always the default one and applying an intent changes nothing.
class ColourLight final : public core::ILightController {
 public:
  std::string Id() const override { return "colour"; }
  std::string Name() const override { return "Colour"; }
  core::LightCapabilities Capabilities() const override {
    core::LightCapabilities c;
    c.HasWhite = true;
    c.HasColour = true;
    c.MinTemperatureK = 2700;
    c.MaxTemperatureK = 6500;
    return c;
  }
  core::LightControlState State() const override { return {}; }
  core::Task<core::ApplyResult> ApplyAsync(core::LightIntent, core::CancellationToken) override {
    co_return core::ApplyResult{};
  }
  // Hands out a reference to the member, so a subscriber must not use it after the light is gone.
  // Nothing in this class raises it.
  core::Event<std::string>& PropertyChanged() override { return changed_; }

 private:
  core::Event<std::string> changed_;
};

void BM_InfluenceWithNominalLooks(benchmark::State& state) {
  ColourLight light;
  std::vector<SamplePtr> responses;
  // The first three entries are taken as the whites, so the list must hold at least three; the
  // iterator range below relies on it.
  const std::vector<LightOutput> outputs = LightingMeasurer::Outputs(light.Capabilities());
  const double levels[] = {5, 20, 45, 100};
  // 40 responses: the three whites and seven hues at four levels, less two.
  std::vector<LightOutput> probed(outputs.begin(), outputs.begin() + 3);
  for (double hue : {30.0, 90.0, 150.0, 210.0, 270.0, 330.0, 0.0}) {
    LightOutput o;
    o.Mode = "colour";
    o.HueDegrees = hue;
    probed.push_back(o);
  }
  // Three whites and seven hues make ten outputs, and four levels of each give 40 responses. The
  // size check caps the list there if outputs or levels are added.
  for (const auto& o : probed) {
    for (double level : levels) {
      if (responses.size() == 40) break;
      LightResponseSample r;
      r.Output = o;
      r.Brightness = level;
      // The response is linear in brightness and the same for all regions and outputs: level 5
      // gives 0.01, 0.009 and 0.0075, level 100 gives 0.2, 0.18 and 0.15.
      r.Delta =
          RgbList(kRegionCount, util::LinearRgb{0.002 * level, 0.0018 * level, 0.0015 * level});
      r.Confidence = 0.9;
      r.Noise = 0.001;
      responses.push_back(std::make_shared<const LightResponseSample>(std::move(r)));
    }
  }
  for (auto _ : state) {
    // The responses are built once and only read here, while the influence is made afresh, so an
    // iteration times the estimate and its nominal looks without the set-up.
    auto influence = LightingMeasurer::Influence(light, responses, LightContribution::Contributing);
    benchmark::DoNotOptimize(LightingMeasurer::WithNominalLooks(light, influence));
  }
  state.counters["responses"] = static_cast<double>(responses.size());
}
BENCHMARK(BM_InfluenceWithNominalLooks)->Unit(benchmark::kMicrosecond);

}  // namespace
