// The lighting snapshot: writing one page of 16 light rows, four sliders and the flyout open,
// and handing the stored text out the way lm_lighting_snapshot does, beside a plain copy.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/allocation_count.h"
#include "engine/base/runtime/snapshot_holder.h"
#include "engine/looks/host/lighting_snapshot.h"

namespace lumora::looks {
namespace {

using Clock = std::chrono::steady_clock;

// Fills the record by hand with the same values on each call, so the benchmarks that call it all
// work on the same text.
LightingSnapshot BusyPage() {
  LightingSnapshot s;
  s.Revision = 1234;
  s.Status = "Applied Warm soft";
  s.Source = "Camera";
  s.Sources = {"Camera", "Simulated"};
  // \xC2\xB7 is the UTF-8 form of a middle dot. The space after it also ends the hex escape, which
  // would otherwise take in a following hex digit.
  s.SelectedPresetName = "Warm soft \xC2\xB7 Edited";
  s.FlyoutReady = true;
  s.SelectedRegion = 1;
  s.RegionEditorId = "light-03";
  for (int i = 0; i < 7; ++i) {
    s.Presets.push_back({"look-" + std::to_string(i), "Look " + std::to_string(i)});
    // Cards 5 and 6 carry a key side and cards 0 to 4 hold nullopt, so the writer meets both
    // states of the optional.
    s.Cards.push_back({.Id = "look-" + std::to_string(i),
                       .Name = "Look",
                       .IsAvailable = true,
                       .HasKeySide = i >= 5,
                       .KeySide = i >= 5 ? std::optional<std::string>("Left") : std::nullopt});
  }
  for (int i = 0; i < 16; ++i) {
    const std::string id = "light-" + std::to_string(i);
    s.Lights.push_back({.Id = id,
                        .Name = "Key light " + std::to_string(i),
                        .AffectsFace = true,
                        .Measured = true,
                        .Included = true,
                        .CanControl = true,
                        .Colour = LightingSnapshot::Hex(255, 200, static_cast<std::uint8_t>(i)),
                        .Mark = "Reaches your face",
                        .InclusionName = "Use Key light for Looks"});
    // The steps are quarters and halves, which a double holds exactly: disc 15 lies at x = 21.5 +
    // 198.75 = 220.25 and y = 80.125 + 112.5 = 192.625.
    s.Discs.push_back({.Id = id, .X = 21.5 + i * 13.25, .Y = 80.125 + i * 7.5});
  }
  for (int i = 0; i < 5; ++i) {
    s.Regions.push_back({.Name = "Left cheek",
                         .Reading = "L* 61.2   a* 12.4   b* 18.9",
                         .Interactive = true,
                         .Highlight = 0.35 * i});
  }
  for (int i = 0; i < 4; ++i) {
    // The ids repeat those of lights 0 to 3. Tones run from 4100 to 4130, inside the 2700 to 6500
    // range given beside them.
    s.Sliders.push_back({.LightId = "light-" + std::to_string(i),
                         .Name = "Key light",
                         .ToneKind = "Kelvin",
                         .ToneMinimum = 2700,
                         .ToneMaximum = 6500,
                         .Brightness = 42.5 + i,
                         .Tone = 4100 + 10.0 * i,
                         .ToneHeader = "Colour temperature",
                         .BrightnessName = "Key light brightness",
                         .ToneName = "Key light colour temperature"});
  }
  s.BrightnessTolerancePercent = 10;
  s.ColourTolerancePercent = 5;
  return s;
}

// Sorts the caller's vector in place, so the order of the samples is lost. It needs at least one
// sample: the indexing and the division both rely on a size above zero.
void Report(benchmark::State& state, std::vector<Clock::duration>& times,
            std::int64_t allocations) {
  std::sort(times.begin(), times.end());
  const auto us = [](Clock::duration d) {
    return std::chrono::duration<double, std::micro>(d).count();
  };
  state.counters["median_us"] = us(times[times.size() / 2]);
  // With 5000 samples this is index 4950, which leaves 49 slower ones above it; the median is
  // index 2500.
  state.counters["p99_us"] = us(times[times.size() * 99 / 100]);
  state.counters["allocs"] = static_cast<double>(allocations) / static_cast<double>(times.size());
}

// The writing half of a publish; the record stands for what From makes of the page.
void BM_SnapshotWrite(benchmark::State& state) {
  // Built before the loop, so filling the page is in neither the times nor the allocation count.
  const LightingSnapshot page = BusyPage();
  std::vector<Clock::duration> times;
  std::int64_t allocations = 0;
  std::size_t bytes = 0;
  for (auto _ : state) {
    const auto before = lumora::bench::AllocationCount();
    const auto start = Clock::now();
    std::string text = WriteLightingSnapshot(page);
    // The elapsed time is worked out before push_back runs, so growth of the vector is not in the
    // sample.
    times.push_back(Clock::now() - start);
    allocations += lumora::bench::AllocationCount() - before;
    bytes = text.size();
    benchmark::DoNotOptimize(text);
  }
  Report(state, times, allocations);
  state.counters["bytes"] = static_cast<double>(bytes);
}
// The fixed count gives the percentiles a known number of samples to stand on.
BENCHMARK(BM_SnapshotWrite)->Iterations(5000);

// What lm_lighting_snapshot does with the stored text: load it and hand out a malloc'd copy.
void BM_SnapshotHandOut(benchmark::State& state) {
  // The text is written once here; the loop pays only for the load, the allocation, the copy and
  // the free.
  core::SnapshotHolder<std::string> holder(
      std::make_shared<const std::string>(WriteLightingSnapshot(BusyPage())));
  for (auto _ : state) {
    const auto text = holder.Load();
    // The extra byte is for the terminating zero, which c_str() guarantees and the memcpy takes
    // along.
    char* out = static_cast<char*>(std::malloc(text->size() + 1));
    std::memcpy(out, text->c_str(), text->size() + 1);
    benchmark::DoNotOptimize(out);
    std::free(out);
  }
}
BENCHMARK(BM_SnapshotHandOut);

// The baseline for BM_SnapshotHandOut: the same allocation, copy and free from a local string, so
// the gap between the two is the cost of Load and of releasing what it returned.
void BM_PlainCopy(benchmark::State& state) {
  const std::string text = WriteLightingSnapshot(BusyPage());
  for (auto _ : state) {
    char* out = static_cast<char*>(std::malloc(text.size() + 1));
    std::memcpy(out, text.c_str(), text.size() + 1);
    benchmark::DoNotOptimize(out);
    std::free(out);
  }
}
BENCHMARK(BM_PlainCopy);

}  // namespace
}  // namespace lumora::looks
