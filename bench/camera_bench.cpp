// The camera side of a face sample, piece by piece, for a 1280 × 720 frame: copying a frame
// into BGRA, fitting it into the detector's input, the two networks' forwards and the landmark
// crop. Run on one core: taskset -c 0 build/bench/camera_bench
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "engine/looks/camera/camera_service.h"
#include "engine/looks/camera/face_finder.h"
#include "engine/looks/camera/landmark_model.h"
#include "engine/looks/models/face_models.h"
#include "testing/virtual_clock.h"

namespace lumora::looks {
namespace {

// Each stage gets its own benchmark over made-up pixels, so no camera is needed and the costs can
// be compared stage by stage. Frames, models and output buffers are set up before the timed loops.
// The input-filling benchmarks run no network, while the forward ones run the embedded ONNX
// models.
constexpr int kW = 1280;
constexpr int kH = 720;

// The bytes are the same in every run and vary from one to the next: index 7 gives 259 % 251 = 8.
// Values stay within 0 to 250, so the cast loses nothing.
std::vector<std::uint8_t> Pattern(std::size_t n) {
  std::vector<std::uint8_t> out(n);
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(i * 37 % 251);
  return out;
}

void BM_CopyNv12Frame(benchmark::State& state) {
  const auto luma = Pattern(static_cast<std::size_t>(kW) * kH);
  // NV12 stores its interleaved colour samples at half height, here 460800 bytes beside 921600 of
  // luma, with rows as wide as the luma rows.
  const auto chroma = Pattern(static_cast<std::size_t>(kW) * kH / 2);
  const NativeCameraFrame frame{kW, kH, CameraPixelFormat::Nv12, false, luma, kW, chroma, kW};
  testing::VirtualClock clock;
  // Kept outside the loop so that a buffer set by one copy is there for the next.
  std::shared_ptr<std::vector<std::uint8_t>> buffer;
  for (auto _ : state) benchmark::DoNotOptimize(frame.CopyBgra8(buffer, clock));
}
BENCHMARK(BM_CopyNv12Frame)->Unit(benchmark::kMillisecond);

std::shared_ptr<const std::vector<std::uint8_t>> Bgra() {
  return std::make_shared<const std::vector<std::uint8_t>>(
      Pattern(static_cast<std::size_t>(kW) * kH * 4));
}

// Fills the finder's constructor argument; FillInput is timed without a network behind it.
class NoModel final : public IYuNetModel {
 public:
  std::vector<std::vector<float>> Run(std::span<const float>) override { return {}; }
};

void BM_DetectorInputFill(benchmark::State& state) {
  YuNetFaceFinder finder(std::make_shared<NoModel>());
  const CameraBitmap frame(Bgra(), kW, kH, {});
  for (auto _ : state) benchmark::DoNotOptimize(finder.FillInput(frame));
}
BENCHMARK(BM_DetectorInputFill)->Unit(benchmark::kMillisecond);

void BM_DetectorForward(benchmark::State& state) {
  auto holder =
      std::make_shared<DetectorSessionHolder>(EmbeddedSession("face_detection_yunet.onnx"));
  OnnxYuNetModel model(holder);
  const std::vector<float> input(3 * YuNetFaceFinder::kPlane, 100.0f);
  for (auto _ : state) benchmark::DoNotOptimize(model.Run(input));
}
BENCHMARK(BM_DetectorForward)->Unit(benchmark::kMillisecond);

void BM_LandmarkCropAndForward(benchmark::State& state) {
  // EmbeddedSession returns a callable. The trailing call creates the session here, before the
  // loop, whereas the detector's holder is given the callable itself.
  OnnxLandmarkModel model(EmbeddedSession("facelandmark.onnx")());
  const CameraBitmap frame(Bgra(), kW, kH, {});
  std::vector<float> out(ILandmarkModel::kOutputFloats);
  for (auto _ : state) benchmark::DoNotOptimize(model.Run(frame, 400, 100, 420, out));
}
BENCHMARK(BM_LandmarkCropAndForward)->Unit(benchmark::kMillisecond);

void BM_LandmarkInputFill(benchmark::State& state) {
  LandmarkInput input;
  const auto bytes = Bgra();
  for (auto _ : state) {
    // The crop arguments match those in BM_LandmarkCropAndForward, so the gap between the two
    // results is roughly the cost of the forward.
    input.Fill(*bytes, kW * 4, 400, 100, 420);
    benchmark::DoNotOptimize(input.Buffer().data());
  }
}
BENCHMARK(BM_LandmarkInputFill)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace lumora::looks
