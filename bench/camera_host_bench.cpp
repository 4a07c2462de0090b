// A 1280 × 720 BGRA frame from the app's push to its subscribers, with the preview copy on and a
// subscriber copying the frame as the face sampler does, or the real face sampler's frame source
// with a request waiting, beside a bare memcpy of the frame; and the face view's full scene
// written as items. Run on one core:
// taskset -c 0 build/bench/camera_host_bench
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "engine/base/runtime/snapshot_holder.h"
#include "engine/looks/camera/callback_camera_host.h"
#include "engine/looks/camera/camera_face_sampler.h"
#include "engine/looks/camera/face_finder.h"
#include "engine/looks/camera/native_camera_service.h"
#include "engine/looks/face_interaction.h"
#include "engine/looks/models/face_models.h"
#include "testing/camera/fake_app_camera.h"
#include "testing/test_executor.h"
#include "testing/virtual_clock.h"

namespace lumora::looks {
namespace {

// The two push benchmarks build a real camera service over a callback host, start it on a test
// executor and push one prepared frame over and over. They differ in the subscriber: a bare
// copying lambda, or the full sampler with a request renewed before each push. The memcpy
// benchmark gives the floor to read them against. The last one is separate and times writing the
// face scene into a float buffer.
constexpr int kW = 1280;
constexpr int kH = 720;

// Accepts a start request without opening a device, so the only frames are those the benchmarks
// push.
std::int32_t AcceptStart(const char*) { return 1; }

void BM_CameraFramePushWithPreviewAndSampler(benchmark::State& state) {
  testing::VirtualClock clock;
  testing::TestExecutor executor;
  auto host = std::make_shared<CallbackCameraHost>();
  host->Register({&AcceptStart, nullptr, nullptr, nullptr});
  host->SetDevices("cam\tCamera");
  auto service = NativeCameraService::Create(host, clock, executor.Get());
  executor.Run(service->StartCameraAsync());
  // Lives outside the lambda, so the buffer can carry over from frame to frame as a long-lived
  // subscriber's would.
  std::shared_ptr<std::vector<std::uint8_t>> sampler_buffer;
  auto sub =
      service->CameraFrameArrived.Subscribe([&](ICameraService*, const NativeCameraFrame& frame) {
        benchmark::DoNotOptimize(frame.CopyBgra8(sampler_buffer, clock));
      });
  std::vector<std::uint8_t> preview(static_cast<std::size_t>(kW) * kH * 4);
  std::int32_t width = 0, height = 0;
  service->CopyPreview(0, preview.data(), static_cast<std::int32_t>(preview.size()), &width,
                       &height);  // the preview stays on: virtual time does not move
  const auto pixels = testing::FakeAppCamera::Pattern(kW, kH, 0);
  const auto frame = NativeCameraFrame::OverBgra(pixels.data(), kW, kH, kW * 4);
  for (auto _ : state) host->Push(*frame);
  // Without this check, a service that ignored the pushes would be reported as a very fast one.
  if (!service->HasRecentFrame()) state.SkipWithError("no frame delivered");
  // The service works with this function's clock and executor, so it is shut down while both still
  // exist.
  executor.Run(service->DisposeAsync());
}
BENCHMARK(BM_CameraFramePushWithPreviewAndSampler)->Unit(benchmark::kMicrosecond);

// The real sampler over the embedded models: each frame meets a waiting request, as it does
// while the sampler measures, and is copied by its frame source.
void BM_CameraFramePushWithPreviewAndRealSampler(benchmark::State& state) {
  testing::VirtualClock clock;
  testing::TestExecutor executor;
  auto host = std::make_shared<CallbackCameraHost>();
  host->Register({&AcceptStart, nullptr, nullptr, nullptr});
  host->SetDevices("cam\tCamera");
  auto service = NativeCameraService::Create(host, clock, executor.Get());
  executor.Run(service->StartCameraAsync());
  auto detector =
      std::make_shared<DetectorSessionHolder>(EmbeddedSession("face_detection_yunet.onnx"));
  auto sampler = std::make_shared<CameraFaceSampler>(
      *service, std::make_shared<NativeCameraControls>(host),
      std::make_shared<OnnxLandmarkModel>(EmbeddedSession("facelandmark.onnx")()),
      std::make_shared<YuNetFaceFinder>(std::make_shared<OnnxYuNetModel>(detector)),
      CameraSamplerServices{clock, executor.Get(), {}});
  std::vector<std::uint8_t> preview(static_cast<std::size_t>(kW) * kH * 4);
  std::int32_t width = 0, height = 0;
  service->CopyPreview(0, preview.data(), static_cast<std::int32_t>(preview.size()), &width,
                       &height);
  const auto pixels = testing::FakeAppCamera::Pattern(kW, kH, 0);
  const auto frame = NativeCameraFrame::OverBgra(pixels.data(), kW, kH, kW * 4);
  std::int64_t copied = 0;
  for (auto _ : state) {
    // Renewing the request is not part of the push, so the timer is paused around it. Pausing and
    // resuming has a cost of its own, so small differences from the first push benchmark mean
    // little.
    state.PauseTiming();
    auto next = executor.Start(sampler->FrameSource().NextAsync({}));
    // Runs the new request up to the point where it waits for a frame; a push made earlier could
    // find nobody waiting.
    executor.RunUntilIdle();
    state.ResumeTiming();
    host->Push(*frame);
    state.PauseTiming();
    executor.RunUntilIdle();
    // Counts a request only if it finished, did not fail and returned a frame. If that never
    // happens, the copied check after the loop turns the run into an error.
    if (next.Done() && !next.Failed() && next.Value()) ++copied;
    state.ResumeTiming();
  }
  if (copied == 0) state.SkipWithError("the sampler took no frame");
  // The sampler was given a reference to the service, so it is disposed first.
  executor.Run(sampler->DisposeAsync());
  executor.Run(service->DisposeAsync());
}
BENCHMARK(BM_CameraFramePushWithPreviewAndRealSampler)->Unit(benchmark::kMicrosecond);

void BM_MemcpyOfTheFrame(benchmark::State& state) {
  const auto pixels = testing::FakeAppCamera::Pattern(kW, kH, 0);
  // The vector is zero-filled here, so the first touch of its pages is paid before the loop
  // starts.
  std::vector<std::uint8_t> out(pixels.size());
  for (auto _ : state) {
    std::memcpy(out.data(), pixels.data(), pixels.size());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_MemcpyOfTheFrame)->Unit(benchmark::kMicrosecond);

void BM_FaceViewFullScene(benchmark::State& state) {
  core::SnapshotHolder<FaceSceneInput> input;
  auto full = std::make_shared<FaceSceneInput>();
  // Marks every region interactive and half highlighted; with the six lights added below, this
  // makes the scene a full one.
  full->Interactive.assign(kRegionCount, true);
  full->Highlights.assign(kRegionCount, 0.5);
  for (int i = 0; i < 6; ++i) {
    full->Lights.push_back({"light" + std::to_string(i), "Light", std::nullopt, true, {}, {}});
  }
  // The callback given to FaceInteraction loads from this holder, so the scene has to be stored
  // before the first WriteFace.
  input.Store(full);
  FaceInteraction face([&] { return input.Load(); }, [](FaceOrbit::Action) {});
  // With a null buffer of size 0 the call is used only for its return value, the number of items.
  // A count of 100 would make the buffer 100 × kFloatsPerItem floats.
  const std::int32_t count = face.WriteFace(0xFFFFFFFF, 0xFF3377FF, false, nullptr, 0, 400, 300);
  std::vector<float> items(static_cast<std::size_t>(count) * FaceInteraction::kFloatsPerItem);
  for (auto _ : state) {
    // Colours and size match the counting call, so the buffer fits the scene. Its capacity is
    // passed in floats, not in items.
    benchmark::DoNotOptimize(face.WriteFace(0xFFFFFFFF, 0xFF3377FF, false, items.data(),
                                            static_cast<std::int32_t>(items.size()), 400, 300));
  }
  state.counters["items"] = count;
}
BENCHMARK(BM_FaceViewFullScene)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace lumora::looks
