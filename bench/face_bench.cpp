// The per-frame face work of the camera path (region measuring and head pose on a 1280 x 720
// frame with a face about 300 px wide, each on its own) and one settled five-sample reading of
// the simulated face on virtual time; and the face view rebuilt as on a pointer move.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "engine/looks/face_readings.h"
#include "engine/looks/face_sample.h"
#include "engine/looks/face_scene.h"
#include "engine/looks/simulated_scene.h"
#include "testing/test_executor.h"
#include "testing/virtual_clock.h"

namespace {

using namespace lumora;
using namespace lumora::looks;
using namespace std::chrono_literals;

constexpr int kWidth = 1280;
constexpr int kHeight = 720;

const LandmarkList& Face() {
  static const LandmarkList face = CanonicalFaceMesh::Project({8, -4, 60, 1160, 640, 360});
  return face;
}

double FaceWidth() {
  float lo = 1e9f, hi = -1e9f;
  for (const auto& p : Face()) {
    lo = std::min(lo, p.X);
    hi = std::max(hi, p.X);
  }
  return hi - lo;
}

std::vector<std::uint8_t> Frame() {
  std::vector<std::uint8_t> frame(static_cast<std::size_t>(kWidth) * kHeight * 4);
  for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<std::uint8_t>(i * 7 % 251);
  return frame;
}

void BM_MeasureRegions(benchmark::State& state) {
  const auto frame = Frame();
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        FaceSample::MeasureRegions(frame, kWidth, kHeight, kWidth * 4, Face()));
  }
  state.counters["face_px"] = FaceWidth();
}
BENCHMARK(BM_MeasureRegions)->Unit(benchmark::kMicrosecond);

void BM_EstimateHeadPose(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(FaceSample::EstimateHeadPose(Face()));
}
BENCHMARK(BM_EstimateHeadPose)->Unit(benchmark::kMicrosecond);

// CPU time of one settled reading; the virtual time it covers is reported beside it.
void BM_SimulatedSettledReading(benchmark::State& state) {
  double virtual_ms = 0;
  for (auto _ : state) {
    testing::VirtualClock clock;
    testing::TestExecutor executor;
    SimulatedFaceSampler sampler(std::make_shared<SimulatedScene>(
        std::vector<std::shared_ptr<core::ILightController>>{}, clock, 1));
    const auto start = clock.Now();
    auto outcome = executor.Start(FaceReadings::ReadStepAsync(sampler, clock, 5, {}, 0.02));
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
  FaceSceneInput input;
  input.Interactive.assign(kRegionCount, true);
  input.Highlights = {0, 0.5, 0, 0, 0};
  input.Hovered = FaceRegion::LeftCheek;
  input.Selected = FaceRegion::Nose;
  for (std::size_t r = 0; r < kRegionCount; ++r) {
    input.RegionColours[r] = util::LinearRgb{0.2 + 0.1 * r, 0.15, 0.1};
  }
  input.Lights = {{"a", "A", LightDirection{0.6, 0.2, 0.77}, true, {}, FaceRegion::LeftCheek},
                  {"b", "B", LightDirection{-0.6, 0.2, 0.77}, true, {}, {}},
                  {"c", "C", LightDirection{0, 0.6, 0.8}, true, {}, {}},
                  {"d", "D", std::nullopt, true, {}, {}}};
  float yaw = 0;
  for (auto _ : state) {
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
    depths.emplace_back((projected[tri[0]].Z + projected[tri[1]].Z + projected[tri[2]].Z) / 3,
                        static_cast<int>(t));
  }
  depths.resize(depths.size() * 3 / 5);  // about the visible share
  for (auto _ : state) {
    auto copy = depths;
    std::stable_sort(copy.begin(), copy.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(BM_FaceSceneDepthSort)->Unit(benchmark::kMicrosecond);

}  // namespace
