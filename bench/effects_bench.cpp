// Light effects, all lights off and the showing preset at the engine level, on the real clock and
// pools: 30 USB lights (40 ms frames) playing "pulse-slow" together (frames per light beside the
// ideal 100, the last frame's level error, process CPU time); switching 50 lights off and back
// on (time until the last light was switched, each way); and the preset a group of 50 shows
// (what lm_preset_showing answers for a group handle), median and 99th percentile.
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/runtime/runtime.h"
#include "engine/core/model/light_controller.h"
#include "engine/core/model/light_group_controller.h"
#include "engine/scenes/blackout/light_blackout.h"
#include "engine/scenes/effects/light_effect_service.h"
#include "engine/scenes/presets/preset_service.h"
#include "testing/in_memory_settings.h"
#include "testing/transient_fake_light.h"

namespace {

using namespace lumora;
using Clock = std::chrono::steady_clock;

// CPU time of the whole process, so the difference between two readings covers the runtime's pool
// threads as well as the calling thread, while time spent asleep adds nothing.
double CpuSeconds() {
  timespec ts{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// The level of 40 reported here is the one the pulse benchmark measures its last-frame error
// against, so the two numbers must change together.
std::shared_ptr<testing::TransientFakeLight> UsbLight(int i, core::IClock& clock) {
  auto light = std::make_shared<testing::TransientFakeLight>("light-" + std::to_string(i), clock);
  light->SetConnectivity(core::Connectivity::Usb);
  light->ReportIsOn(true);
  light->ReportBrightness(40);
  return light;
}

void BM_ThirtyLightsPlayASlowPulse(benchmark::State& state) {
  core::SystemClock clock;
  core::Runtime runtime(2, 1);
  auto player = std::make_shared<scenes::LightEffectPlayer>(clock, runtime.GetExecutor());
  const scenes::LightEffect* effect = scenes::LightEffectCatalogue::ById("pulse-slow");
  // Declared outside the loop because the counters are filled after it; each iteration overwrites
  // them, so they describe the last one.
  double frames_min = 0, frames_mean = 0, frames_max = 0, error_max = 0, cpu = 0;
  for (auto _ : state) {
    std::vector<std::shared_ptr<testing::TransientFakeLight>> lights;
    for (int i = 0; i < 30; ++i) lights.push_back(UsbLight(i, clock));
    // Read after the lights are built, so that their construction is not counted as playback.
    const double cpu_before = CpuSeconds();
    // All thirty plays are requested before the first wait; waiting inside this loop would play
    // the lights one after another.
    std::vector<core::Completion<scenes::EffectPlayback>> plays;
    for (const auto& light : lights) {
      plays.push_back(player->PlayAsync(light, effect, std::nullopt, {}, {}));
    }
    // Waiting in request order still ends with the slowest play. An error does not leave the loop,
    // so the remaining plays are waited for too.
    for (auto& play : plays) {
      if (core::BlockOn(runtime.GetExecutor(), play.Wait()) != scenes::EffectPlayback::Played) {
        state.SkipWithError("an effect did not play to its end");
      }
    }
    cpu = CpuSeconds() - cpu_before;
    // The minimum starts above any real frame count, so the first light replaces it.
    frames_min = 1e9;
    frames_max = frames_mean = error_max = 0;
    for (const auto& light : lights) {
      const auto frames = light->Frames();
      const double n = static_cast<double>(frames.size());
      frames_min = std::min(frames_min, n);
      frames_max = std::max(frames_max, n);
      // Each light adds its share of the mean: thirty lights with 98 frames each add 98/30 thirty
      // times, giving 98. The 30 must match the number of lights made above.
      frames_mean += n / 30;
      // The curve ends at the light's own level: how far the last frame written was from it.
      error_max = std::max(error_max, std::fabs(frames.back().level - 40));
    }
  }
  state.counters["frames_min"] = frames_min;
  state.counters["frames_mean"] = frames_mean;
  state.counters["frames_max"] = frames_max;
  // Written in rather than derived: 100 frames of 40 ms are 4 seconds of effect. A change to the
  // effect's length or frame time must be repeated here.
  state.counters["frames_ideal"] = 100;
  state.counters["last_level_error_pct"] = error_max;
  state.counters["cpu_ms"] = cpu * 1000;
  core::BlockOn(runtime.GetExecutor(), player->DisposeAsync());
}
// One iteration is a whole playback. Real time is used because the calling thread spends most of
// it blocked, so its own CPU time would say little.
BENCHMARK(BM_ThirtyLightsPlayASlowPulse)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_FiftyLightsOffAndBack(benchmark::State& state) {
  core::SystemClock clock;
  core::Runtime runtime(2, 1);
  core::LightManager manager;
  std::vector<std::shared_ptr<testing::TransientFakeLight>> lights;
  for (int i = 0; i < 50; ++i) {
    lights.push_back(UsbLight(i, clock));
    manager.Add(lights.back());
  }
  auto player = std::make_shared<scenes::LightEffectPlayer>(clock, runtime.GetExecutor());
  // The blackout gets a plain pointer to the manager, which is declared earlier and therefore
  // destroyed later.
  auto blackout = scenes::LightBlackout::Make(
      &manager, std::make_shared<scenes::LightEffectService>(player), nullptr, clock);
  std::vector<double> off_ms, on_ms;
  // The same lights serve every round: the restore has to bring them back on, or the next round
  // would time switching off lights that are already dark.
  for (auto _ : state) {
    auto start = Clock::now();
    core::BlockOn(runtime.GetExecutor(), blackout->BlackoutAsync(std::nullopt, {}));
    off_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    start = Clock::now();
    core::BlockOn(runtime.GetExecutor(), blackout->RestoreAsync());
    on_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  for (const auto& light : lights) {
    if (!light->IsOn()) state.SkipWithError("a light stayed off");
  }
  // Takes a copy, so sorting leaves the caller's samples in order. With 200 samples it picks index
  // 100, the upper of the two middle values; an empty list is not allowed.
  const auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  state.counters["off_median_ms"] = median(off_ms);
  state.counters["restore_median_ms"] = median(on_ms);
  core::BlockOn(runtime.GetExecutor(), player->DisposeAsync());
}
BENCHMARK(BM_FiftyLightsOffAndBack)->Iterations(200)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PresetShowingOnAGroupOfFifty(benchmark::State& state) {
  core::SystemClock clock;
  auto group = std::make_shared<core::LightGroupController>("group", "Studio");
  std::vector<std::shared_ptr<core::LightController>> members;
  for (int i = 0; i < 50; ++i) {
    auto light = UsbLight(i, clock);
    light->ReportTemperature(5500);
    members.push_back(std::make_shared<core::LightController>(light));
    group->Attach(members.back());
  }
  auto settings = std::make_shared<testing::InMemorySettingsService>();
  scenes::PresetService presets(scenes::PresetCatalogue::Load(), settings);
  settings->Set("light.group.preset", std::string_view("full-beam"));
  std::vector<double> us;
  for (auto _ : state) {
    const auto start = Clock::now();
    const auto* showing = presets.ShowingPresetFor(group.get());
    // The end time is read before push_back stores the sample, so growth of the vector stays out
    // of that sample.
    us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    benchmark::DoNotOptimize(showing);
  }
  std::sort(us.begin(), us.end());
  state.counters["median_us"] = us[us.size() / 2];
  // Multiplying before dividing keeps the integer index right: 2000 * 99 / 100 is 1980, leaving 19
  // slower samples above it, whereas 99 / 100 on its own would be 0.
  state.counters["p99_us"] = us[us.size() * 99 / 100];
}
BENCHMARK(BM_PresetShowingOnAGroupOfFifty)->Iterations(2000)->Unit(benchmark::kMicrosecond);

}  // namespace
