// One camera face sample of a 1280 × 720 BGRA frame with the real networks: the frame copy,
// tracking (detector every 30th frame, landmarks every frame), regions, pose and Assess. The two
// networks' forwards are timed in the same run, so "own_ms" is the sampler's share without them
// (filling the networks' inputs from the frame included). Run on one core:
// taskset -c 0 build/bench/face_sample_bench
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <vector>

#include "bench/allocation_count.h"
#include "engine/looks/camera/camera_face_sampler.h"
#include "engine/looks/models/embedded_models.h"
#include "engine/looks/models/face_models.h"
#include "engine/looks/models/inference_session.h"
#include "testing/camera/face_render.h"
#include "testing/camera/fake_camera_control_device.h"
#include "testing/camera/fake_camera_service.h"
#include "testing/test_executor.h"
#include "testing/virtual_clock.h"

namespace lumora::looks {
namespace {

constexpr int kW = 1280;
constexpr int kH = 720;
using Clock = std::chrono::steady_clock;

// Running totals that the two timed sessions write through references. Both networks add to the
// one allocation count, while time and runs are kept apart.
struct Forwards {
  Clock::duration detector{};
  Clock::duration landmarks{};
  std::int64_t detector_runs = 0;
  std::int64_t landmark_runs = 0;
  std::int64_t allocations = 0;  // inside the two networks' forwards
};

// Times the network's forward alone: filling its input from the frame is the sampler's own work.
class TimedSession final : public IInferenceSession {
 public:
  // Owns the wrapped session but only refers to the totals, so those must outlive it.
  TimedSession(std::unique_ptr<IInferenceSession> inner, Clock::duration& time, std::int64_t& runs,
               std::int64_t& allocations)
      : inner_(std::move(inner)), time_(time), runs_(runs), allocations_(allocations) {}

  // Runs the forward and adds its time, its allocations and one run to the totals. The callable
  // must return a value, because the result is held in a variable until the figures are taken. If
  // it throws, nothing is added.
  template <class F>
  auto Timed(F run) {
    const auto start = Clock::now();
    const std::int64_t before = lumora::bench::AllocationCount();
    auto out = run();
    allocations_ += lumora::bench::AllocationCount() - before;
    time_ += Clock::now() - start;
    ++runs_;
    return out;
  }

  std::vector<std::vector<float>> Run(std::span<const NamedTensor> inputs,
                                      std::span<const std::string> output_names) override {
    return Timed([&] { return inner_->Run(inputs, output_names); });
  }
  void RunInto(std::span<const NamedTensor> inputs, std::span<const std::string> output_names,
               std::span<const std::span<float>> outputs, std::span<std::size_t> lengths) override {
    // RunInto returns nothing, so the lambda returns a dummy 0 to satisfy Timed.
    Timed([&] {
      inner_->RunInto(inputs, output_names, outputs, lengths);
      return 0;
    });
  }

 private:
  std::unique_ptr<IInferenceSession> inner_;
  Clock::duration& time_;
  std::int64_t& runs_;
  std::int64_t& allocations_;
};

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Drives the sampler frame by frame with a fake camera, a virtual clock and a test executor, while
// the measured durations come from the real steady clock.
void BM_CameraFaceSample(benchmark::State& state) {
  testing::VirtualClock clock;
  testing::TestExecutor executor;
  auto camera = std::make_shared<testing::FakeCamera>("cam-front", "Front");
  testing::FakeCameraService cameras(clock, {camera});
  // Declared before the holder, the models and the sampler, so it is destroyed after them and the
  // sessions' references stay valid.
  Forwards forwards;
  // The holder gets a factory, not a session. Whenever the factory runs, the session it makes adds
  // to the same detector totals.
  auto holder = std::make_shared<DetectorSessionHolder>([&forwards] {
    return std::make_unique<TimedSession>(EmbeddedSession("face_detection_yunet.onnx")(),
                                          forwards.detector, forwards.detector_runs,
                                          forwards.allocations);
  });
  auto finder = std::make_shared<YuNetFaceFinder>(std::make_shared<OnnxYuNetModel>(holder));
  // Unlike the detector, the landmark session is created here, at once.
  auto landmarks = std::make_shared<OnnxLandmarkModel>(
      std::make_unique<TimedSession>(EmbeddedSession("facelandmark.onnx")(), forwards.landmarks,
                                     forwards.landmark_runs, forwards.allocations));
  auto sampler = std::make_shared<CameraFaceSampler>(
      cameras, std::make_shared<testing::FakeCameraControls>(nullptr), landmarks, finder,
      CameraSamplerServices{clock, executor.Get(), {}});

  // The face is rendered once, before any timing, and all samples are given these same pixels.
  testing::FaceRenderSpec spec;
  spec.Width = kW;
  spec.Height = kH;
  spec.Faces = {testing::FaceCameraFor(kW, kH)};
  const auto pixels = testing::RenderFaces(spec);
  // One whole sample. The order matters: the request is started and run as far as it can go, then
  // the frame is delivered, then the executor runs again to finish it. Moving the clock on 33 ms
  // gives the next frame a later time. The result is true only if the sample finished and found a
  // face; Done is checked before the value is read.
  const auto sample_once = [&] {
    auto outcome = executor.Start(sampler->SampleAsync({}));
    executor.RunUntilIdle();
    cameras.DeliverBgra(kW, kH, pixels);
    executor.RunUntilIdle();
    clock.Advance(std::chrono::milliseconds(33));
    return outcome.Done() && outcome.Value().has_value();
  };
  // With the detector due every 30th frame, 35 samples take the warm-up past a repeat detection,
  // so first-use costs stay out of the figures.
  for (int i = 0; i < 35; ++i) {
    if (!sample_once()) {
      state.SkipWithError("no face in the warm-up");
      return;
    }
  }

  // Clears the warm-up's totals in place; the sessions refer to this same object and go on
  // counting into it.
  forwards = {};
  std::int64_t frames = 0;
  std::int64_t faces = 0;
  const std::int64_t allocations_before = lumora::bench::AllocationCount();
  const auto start = Clock::now();
  for (auto _ : state) {
    // A missed face does not stop the run but lowers the counter: 297 hits in 300 frames report
    // 0.99.
    faces += sample_once() ? 1 : 0;
    ++frames;
  }
  // Taken with the same clock as the forwards, so their times can be subtracted. It also covers
  // the fake delivery and the executor's work.
  const auto total = Clock::now() - start;
  const std::int64_t allocations = lumora::bench::AllocationCount() - allocations_before;

  const double n = static_cast<double>(frames);
  state.counters["faces"] = static_cast<double>(faces) / n;
  // Averaged over the detector's own runs, not over frames; the check avoids dividing by zero when
  // it did not run.
  state.counters["detector_ms"] =
      forwards.detector_runs ? Ms(forwards.detector) / forwards.detector_runs : 0;
  state.counters["detector_runs"] = static_cast<double>(forwards.detector_runs);
  state.counters["landmarks_ms"] =
      forwards.landmark_runs ? Ms(forwards.landmarks) / forwards.landmark_runs : 0;
  // Totals are subtracted before dividing: 3000 ms in all, less 100 for the detector and 1400 for
  // the landmarks, over 300 frames gives 5 ms.
  state.counters["own_ms"] = Ms(total - forwards.detector - forwards.landmarks) / n;
  state.counters["allocs_per_frame"] = static_cast<double>(allocations) / n;
  state.counters["own_allocs_per_frame"] =
      static_cast<double>(allocations - forwards.allocations) / n;
  // Disposal is asynchronous, so it is run to its end here, while the cameras, clock and executor
  // still exist, and after the figures are taken.
  executor.Run(sampler->DisposeAsync());
}
BENCHMARK(BM_CameraFaceSample)->Unit(benchmark::kMillisecond)->Iterations(300);

// The parts of the sampler's own share, on the same rendered frame.
void BM_SamplePieces(benchmark::State& state) {
  testing::FaceRenderSpec spec;
  spec.Width = kW;
  spec.Height = kH;
  const MeshCamera camera = testing::FaceCameraFor(kW, kH);
  spec.Faces = {camera};
  const auto pixels = testing::RenderFaces(spec);
  // Computed from the camera that rendered the face, so the landmarks match the pixels without
  // running a network.
  const LandmarkList landmarks = testing::RenderedLandmarks(camera);
  const NativeCameraFrame frame{kW, kH, CameraPixelFormat::Bgra, true, pixels, kW * 4, {}, 0};
  testing::VirtualClock clock;
  // Kept across iterations and handed to each copy; it is null for the first one.
  std::shared_ptr<std::vector<std::uint8_t>> buffer;
  // Returns how long one call took. Each part adds to its own sum, so the three can be told apart
  // within one iteration.
  const auto time = [](auto fn) {
    const auto start = Clock::now();
    fn();
    return Clock::now() - start;
  };
  Clock::duration copy{}, regions{}, pose{};
  FaceSample sample;
  for (auto _ : state) {
    copy += time([&] { benchmark::DoNotOptimize(frame.CopyBgra8(buffer, clock)); });
    regions += time(
        [&] { sample.Regions = FaceSample::MeasureRegions(pixels, kW, kH, kW * 4, landmarks); });
    // The angles are stored in the sample, which goes to DoNotOptimize below, so the estimate
    // counts as used.
    pose += time([&] {
      const HeadPose p = FaceSample::EstimateHeadPose(landmarks);
      sample.YawDegrees = p.YawDegrees;
      sample.PitchDegrees = p.PitchDegrees;
    });
    benchmark::DoNotOptimize(sample);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["copy_ms"] = Ms(copy) / n;
  state.counters["regions_ms"] = Ms(regions) / n;
  state.counters["pose_ms"] = Ms(pose) / n;
}
BENCHMARK(BM_SamplePieces)->Unit(benchmark::kMillisecond)->Iterations(100);

}  // namespace
}  // namespace lumora::looks
