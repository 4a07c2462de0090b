// The camera capture's conversions of a 1280 x 720 frame to BGRA, beside a memcpy of the
// converted frame in the same run; and a fake frame's way from its arrival on the capture thread
// to the return of lm_camera_frame (the built engine's when it exports it), median and p99: with
// no camera started in the engine (its drop path), and with the engine's Looks page on the camera
// source, its preview started and the preview copy asked for (the delivery path).
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "app/platform/camera/camera_capture.h"
#include "app/platform/camera/fake_camera_port.h"
#include "app/platform/camera/pixel_convert.h"

using namespace lumora::app::camera;

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;

std::vector<uint8_t> Pattern(size_t size) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + (i >> 11));
  return bytes;
}

void BM_YuyvToBgra(benchmark::State& state) {
  const auto src = Pattern(static_cast<size_t>(kWidth) * kHeight * 2);
  std::vector<uint8_t> dst(static_cast<size_t>(kWidth) * kHeight * 4);
  for (auto _ : state) {
    YuyvToBgra(src.data(), kWidth * 2, kWidth, kHeight, dst.data(), kWidth * 4);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_YuyvToBgra);

void BM_Bgr24ToBgra(benchmark::State& state) {
  const auto src = Pattern(static_cast<size_t>(kWidth) * kHeight * 3);
  std::vector<uint8_t> dst(static_cast<size_t>(kWidth) * kHeight * 4);
  for (auto _ : state) {
    Bgr24ToBgra(src.data(), kWidth * 3, kWidth, kHeight, dst.data(), kWidth * 4);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Bgr24ToBgra);

// The floor: copying the converted frame once.
void BM_MemcpyBgraFrame(benchmark::State& state) {
  const auto src = Pattern(static_cast<size_t>(kWidth) * kHeight * 4);
  std::vector<uint8_t> dst(src.size());
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), src.size());
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_MemcpyBgraFrame);

using Clock = std::chrono::steady_clock;
using FrameFn = void (*)(const uint8_t*, int32_t, int32_t, int32_t);

FrameFn g_engineFrame = nullptr;
std::atomic<int64_t> g_arrived{0};
std::atomic<int64_t> g_returned{0};
std::atomic<int> g_frames{0};

int64_t Now() { return Clock::now().time_since_epoch().count(); }

std::atomic<bool> g_running{false};
void Running(const char*, int32_t, int32_t) { g_running = true; }

void TimedFrame(const uint8_t* bgra, int32_t width, int32_t height, int32_t bytesPerRow) {
  if (g_engineFrame != nullptr) g_engineFrame(bgra, width, height, bytesPerRow);
  g_returned = Now();
  ++g_frames;
}

// The engine loaded here keeps its settings and logs in a folder of its own, never the user's.
void* OpenEngine() {
  static void* const engine = [] {
    char folder[] = "/tmp/lumora-camera-bench-XXXXXX";
    if (::mkdtemp(folder) != nullptr) {
      ::setenv("LUMORA_SETTINGS_PATH", (std::string(folder) + "/settings.json").c_str(), 1);
    }
    ::setenv("LUMORA_UITEST_NO_REAL_LIGHTS", "1", 1);
    return ::dlopen(LUMORA_NATIVE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  }();
  return engine;
}

template <class F>
F Bind(void* engine, const char* name) {
  return engine != nullptr ? reinterpret_cast<F>(::dlsym(engine, name)) : nullptr;
}

int32_t EngineStart(const char*) { return 1; }
void EngineStop() {}

// The engine's Looks page on the camera source with its preview on: the engine starts the one
// listed camera through the host functions above and takes the frames into its service.
bool StartEngineCamera(void* engine) {
  const auto set_host = Bind<decltype(&lm_camera_set_host)>(engine, "lm_camera_set_host");
  const auto devices = Bind<decltype(&lm_camera_devices)>(engine, "lm_camera_devices");
  const auto open = Bind<decltype(&lm_lighting_open)>(engine, "lm_lighting_open");
  const auto command = Bind<decltype(&lm_lighting_command)>(engine, "lm_lighting_command");
  if (!set_host || !devices || !open || !command) return false;
  set_host(EngineStart, EngineStop, nullptr, nullptr);
  devices((FakeCameraPort::idOf(0) + "\tFake camera 0").c_str());
  open();
  command("source", "Camera", 0);
  // The page builds its face sampler and starts the camera on its own thread.
  std::this_thread::sleep_for(std::chrono::seconds(2));
  return true;
}

void BM_FakeFrameToEngineReturn(benchmark::State& state) {
  void* engine = OpenEngine();
  using PreviewFn = decltype(&lm_camera_preview);
  PreviewFn preview = nullptr;
  if (state.range(0) != 0) {
    if (!StartEngineCamera(engine)) {
      state.SkipWithError("the engine has no Looks camera");
      return;
    }
    preview = Bind<PreviewFn>(engine, "lm_camera_preview");
  }
  g_engineFrame =
      engine != nullptr ? reinterpret_cast<FrameFn>(::dlsym(engine, "lm_camera_frame")) : nullptr;
  state.SetLabel(g_engineFrame == nullptr ? "no engine camera: no-op"
                 : preview != nullptr     ? "engine camera started, preview asked for"
                                          : "engine lm_camera_frame, no camera started");
  auto port = std::make_unique<FakeCameraPort>(1, /*paced=*/false);
  FakeCameraPort* fake = port.get();
  fake->setBeforeFrame([](const std::string&) { g_arrived = Now(); });
  CameraCapture capture(std::move(port), CameraEngine{nullptr, Running, TimedFrame, nullptr});
  g_running = false;
  bool started = capture.start(FakeCameraPort::idOf(0));
  const auto until = Clock::now() + std::chrono::seconds(5);
  while (started && !g_running && Clock::now() < until) std::this_thread::yield();
  if (!started || !g_running) {
    state.SkipWithError("the fake camera did not start");
    return;
  }
  std::vector<double> micros;
  int64_t kept = 0;  // the engine's preview version: above 0 once it kept a frame
  std::vector<uint8_t> picture(static_cast<size_t>(FakeCameraPort::kWidth) *
                               FakeCameraPort::kHeight * 4);
  for (auto _ : state) {
    const int before = g_frames;
    // Asks for the preview copy, as the Looks preview does, before the frame is timed.
    if (preview != nullptr) {
      kept = preview(kept, picture.data(), static_cast<int32_t>(picture.size()), nullptr, nullptr);
    }
    fake->emitFrames(0, 1);
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (g_frames == before && Clock::now() < deadline) std::this_thread::yield();
    if (g_frames == before) {
      state.SkipWithError("no frame arrived");
      break;
    }
    micros.push_back(static_cast<double>(g_returned - g_arrived) / 1000.0);
  }
  capture.stop();
  if (preview != nullptr && kept <= 0) state.SkipWithError("the engine kept no frame");
  if (micros.empty()) return;
  std::sort(micros.begin(), micros.end());
  state.counters["median_us"] = micros[micros.size() / 2];
  state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
}
BENCHMARK(BM_FakeFrameToEngineReturn)->Arg(0)->Arg(1)->Iterations(600)->UseRealTime();

}  // namespace
