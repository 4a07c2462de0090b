// The per-frame face work of the camera path (region measuring and head pose on a 1280 x 720
// frame with a face about 300 px wide, each on its own) and one settled five-sample reading of
// the simulated face on virtual time; the face view rebuilt as on a pointer move; and one solve of
// a continuous hold's adjustment step.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "engine/looks/face_readings.h"
#include "engine/looks/face_sample.h"
#include "engine/looks/face_scene.h"
#include "engine/looks/lighting_solver.h"
#include "engine/looks/simulated_scene.h"
#include "testing/test_executor.h"
#include "testing/virtual_clock.h"

namespace {

using namespace lumora;
using namespace lumora::looks;
using namespace std::chrono_literals;

constexpr int kWidth = 1280;
constexpr int kHeight = 720;

// The projection runs on the first call and is kept in a function static, so later calls, from the
// benchmarks and from FaceWidth, get a reference to the same landmarks.
const LandmarkList& Face() {
  static const LandmarkList face = CanonicalFaceMesh::Project({8, -4, 60, 1160, 640, 360});
  return face;
}

// Horizontal extent of the landmarks in pixels, reported as a counter so the timing can be read
// against the face size. The start values lie far outside the frame, so the first point replaces
// both.
double FaceWidth() {
  float lo = 1e9f, hi = -1e9f;
  for (const auto& p : Face()) {
    lo = std::min(lo, p.X);
    hi = std::max(hi, p.X);
  }
  return hi - lo;
}

// Four bytes per pixel, 1280 * 720 * 4 = 3,686,400 in all. The pattern is the same in each run and
// spans 0 to 250: byte 1 is 7, byte 35 is 245, and byte 36 wraps from 252 to 1. Its period of 251
// bytes is not a multiple of four, so the colour channels do not stay constant.
std::vector<std::uint8_t> Frame() {
  std::vector<std::uint8_t> frame(static_cast<std::size_t>(kWidth) * kHeight * 4);
  for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<std::uint8_t>(i * 7 % 251);
  return frame;
}

void BM_MeasureRegions(benchmark::State& state) {
  // Built before the loop, so filling the frame is not timed.
  const auto frame = Frame();
  for (auto _ : state) {
    // The row stride is kWidth * 4 = 5120 bytes, rows without padding. DoNotOptimize keeps the
    // compiler from dropping a call whose result nobody reads.
    benchmark::DoNotOptimize(
        FaceSample::MeasureRegions(frame, kWidth, kHeight, kWidth * 4, Face()));
  }
  state.counters["face_px"] = FaceWidth();
}
BENCHMARK(BM_MeasureRegions)->Unit(benchmark::kMicrosecond);

// Works from the landmarks alone; no frame is read.
void BM_EstimateHeadPose(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(FaceSample::EstimateHeadPose(Face()));
}
BENCHMARK(BM_EstimateHeadPose)->Unit(benchmark::kMicrosecond);

// CPU time of one settled reading; the virtual time it covers is reported beside it.
void BM_SimulatedSettledReading(benchmark::State& state) {
  double virtual_ms = 0;
  for (auto _ : state) {
    // Clock, executor and sampler are new in each iteration, so one reading cannot start from
    // state left by the last. Their construction is part of the measured time.
    testing::VirtualClock clock;
    testing::TestExecutor executor;
    // The scene has an empty controller list: the reading sees the simulated face with no lights
    // attached.
    SimulatedFaceSampler sampler(std::make_shared<SimulatedScene>(
        std::vector<std::shared_ptr<core::ILightController>>{}, clock, 1));
    const auto start = clock.Now();
    auto outcome = executor.Start(FaceReadings::ReadStepAsync(sampler, clock, 5, {}, 0.02));
    // Nothing waits in real time: each step moves the virtual clock 33 ms and runs the work that
    // is due. The bound of 1000 steps, 33 s of virtual time, ends the loop if the reading does not
    // finish.
    for (int i = 0; i < 1000 && !outcome.Done(); ++i) executor.AdvanceAndRun(clock, 33ms);
    if (!outcome.Done() || outcome.Failed()) state.SkipWithError("the reading did not settle");
    virtual_ms = std::chrono::duration<double, std::milli>(clock.Now() - start).count();
  }
  state.counters["virtual_ms"] = virtual_ms;
}
BENCHMARK(BM_SimulatedSettledReading)->Unit(benchmark::kMicrosecond);

}  // namespace

namespace {

// The face view rebuilt as on a pointer move at 400 x 300: four lights, two regions marked.
void BM_FaceSceneBuild(benchmark::State& state) {
  // The input is filled once, outside the timed loop; from one build to the next only the yaw
  // changes.
  FaceSceneInput input;
  input.Interactive.assign(kRegionCount, true);
  input.Highlights = {0, 0.5, 0, 0, 0};
  input.Hovered = FaceRegion::LeftCheek;
  input.Selected = FaceRegion::Nose;
  for (std::size_t r = 0; r < kRegionCount; ++r) {
    // Red rises by 0.1 per region, so region 0 gets 0.2 and region 3 gets 0.5, and the regions
    // differ in colour.
    input.RegionColours[r] = util::LinearRgb{0.2 + 0.1 * r, 0.15, 0.1};
  }
  // Three lights have a direction of about unit length and the fourth has none, so a build meets
  // both cases. The first also names the left cheek, the region hovered above.
  input.Lights = {{"a", "A", LightDirection{0.6, 0.2, 0.77}, true, {}, FaceRegion::LeftCheek},
                  {"b", "B", LightDirection{-0.6, 0.2, 0.77}, true, {}, {}},
                  {"c", "C", LightDirection{0, 0.6, 0.8}, true, {}, {}},
                  {"d", "D", std::nullopt, true, {}, {}}};
  float yaw = 0;
  for (auto _ : state) {
    // Yaw climbs in half degrees until it passes 30, so 30 is followed by 30.5 and then by -30.
    // Consecutive builds thus differ in angle, and a result kept from the last one could not be
    // reused.
    yaw = yaw > 30 ? -30 : yaw + 0.5f;
    benchmark::DoNotOptimize(FaceScene::Build(input, {255, 20, 20, 20}, {255, 0, 120, 255}, false,
                                              400, 300, yaw, -5, 0, 0));
  }
}
BENCHMARK(BM_FaceSceneBuild)->Unit(benchmark::kMicrosecond);

// The depth sort alone, over the same number of entries, to show its share of a build.
void BM_FaceSceneDepthSort(benchmark::State& state) {
  const auto projected = CanonicalFaceMesh::Project({10, -5, 60, 450, 200, 150});
  std::vector<std::pair<float, int>> depths;
  for (std::size_t t = 0; t < CanonicalFaceMesh::kTriangleCount; ++t) {
    const auto& tri = CanonicalFaceMesh::Triangles()[t];
    // The sort key is the mean Z of the triangle's three corners; the index travels with it so the
    // order can be traced back to triangles.
    depths.emplace_back((projected[tri[0]].Z + projected[tri[1]].Z + projected[tri[2]].Z) / 3,
                        static_cast<int>(t));
  }
  // Integer arithmetic: 900 entries would become 540. The entries kept are the first by triangle
  // index, still unsorted.
  depths.resize(depths.size() * 3 / 5);  // about the visible share
  for (auto _ : state) {
    // A new copy per iteration, since sorting the same vector again would time an already sorted
    // input. The copy is included in the figure.
    auto copy = depths;
    // Larger Z comes first, and triangles of equal depth keep their index order because the sort
    // is stable.
    std::stable_sort(copy.begin(), copy.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(BM_FaceSceneDepthSort)->Unit(benchmark::kMicrosecond);

}  // namespace

namespace {

// One adjustment step of a continuous hold: four lights (two colour lights with 40 samples over
// three hues, two white), maxChange 25 and change weight 0.002.
std::shared_ptr<const LightingProfile> SolveProfile() {
  // Makes one measured response: what a light adds to each region at the given output and
  // brightness.
  auto sample = [](LightOutput output, double brightness, std::array<double, 5> reach) {
    LightResponseSample s;
    s.Output = std::move(output);
    s.Brightness = brightness;
    s.Delta = RgbList(kRegionCount);
    for (std::size_t r = 0; r < kRegionCount; ++r) {
      // The response is linear in brightness: a reach of 0.3 at brightness 50 gives y = 0.15,
      // stored as 0.165, 0.15, 0.135.
      const double y = reach[r] * brightness / 100;
      (*s.Delta)[r] = {y * 1.1, y, y * 0.9};
    }
    s.Confidence = 0.9;
    s.Statistics = StatisticsList(kRegionCount, RegionStatistics{0.1, 0.2, 0.3, 0, 0, 1});
    s.ShadowDelta = ValueList(kRegionCount, 0);
    s.HighlightDelta = ValueList(kRegionCount, 0);
    return std::make_shared<const LightResponseSample>(std::move(s));
  };
  // Builds a light with its responses; the colour flag chooses its capabilities, its colour kind
  // and which set of samples it gets.
  auto light = [&](std::string id, bool colour, std::array<double, 5> reach) {
    LightInfluence l;
    l.LightId = id;
    core::LightCapabilities caps;
    caps.HasWhite = true;
    caps.HasColour = colour;
    caps.MinTemperatureK = 2700;
    caps.MaxTemperatureK = 6500;
    l.Capabilities = caps;
    l.AffectsFace = true;
    l.MaxBrightness = 100;
    l.ColourKind = colour ? ColourKind::Hue : ColourKind::Kelvin;
    SampleList samples;
    if (colour) {
      for (double hue : {0.0, 120.0, 240.0}) {
        // Thirteen levels per hue, about 7.7 apart, with the last exactly 100. Three hues give 39
        // samples.
        for (int b = 1; b <= 13; ++b) {
          samples.push_back(sample({.Mode = "colour", .HueDegrees = hue}, b * 100.0 / 13, reach));
        }
      }
      // The one white sample brings a colour light to 40.
      samples.push_back(sample({.Mode = "white", .TemperatureK = 5000}, 100, reach));
    } else {
      // Two temperatures at three levels: six samples for a white light.
      for (double k : {3000.0, 5000.0}) {
        for (double b : {20.0, 50.0, 100.0}) {
          samples.push_back(sample({.Mode = "white", .TemperatureK = k}, b, reach));
        }
      }
    }
    l.Responses = std::move(samples);
    return std::make_shared<const LightInfluence>(std::move(l));
  };
  LightingProfile p;
  p.Version = 2;
  p.Ambient = RgbList(kRegionCount, util::LinearRgb{0.05, 0.05, 0.05});
  // The reach differs between the lights, so they are not interchangeable to the solver.
  p.Lights = std::vector<InfluencePtr>{
      light("c1", true, {0.2, 0.3, 0.1, 0.2, 0.1}), light("c2", true, {0.2, 0.1, 0.3, 0.2, 0.1}),
      light("w1", false, {0.3, 0.2, 0.2, 0.3, 0.2}), light("w2", false, {0.1, 0.1, 0.1, 0.1, 0.3})};
  return std::make_shared<const LightingProfile>(std::move(p));
}

void BM_SolveFourLights(benchmark::State& state) {
  const auto profile = SolveProfile();
  LightingTarget target;
  target.PresetId = "custom";
  target.Regions = std::vector<std::optional<RegionTarget>>(kRegionCount);
  // All regions ask for the same target, well above the 0.05 ambient, at a temperature inside the
  // lights' 2700 to 6500 K range.
  for (auto& r : *target.Regions) r = RegionTarget{.Y = 0.25, .Kelvin = 4500};
  // The keys are the light ids given in SolveProfile. The map is not updated with the result, so
  // each iteration solves the same step.
  const LightBrightnessMap current{{"c1", 40}, {"c2", 40}, {"w1", 60}, {"w2", 30}};
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        LightingSolver::Solve(profile, target, current, nullptr, nullptr, 25, 0.002));
  }
}
BENCHMARK(BM_SolveFourLights)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(20)
    ->ComputeStatistics("p99",
                        [](const std::vector<double>& v) {
                          // The values are one time per repetition, not one per solve, so this is
                          // a p99 over 20 averages. They arrive const, hence the copy to sort.
                          std::vector<double> s = v;
                          std::sort(s.begin(), s.end());
                          // With 20 values the index is 0.99 * 19 = 18.81, cut to 18: the second
                          // largest.
                          return s[static_cast<std::size_t>(0.99 * (s.size() - 1))];
                        })
    ->ReportAggregatesOnly(true);

}  // namespace
