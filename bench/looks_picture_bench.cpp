// The Looks picture: one face canvas pass (the engine's face at 418 x 235 over its mock lights
// and simulated source, then the paint) with the software painter and, on an X server of its
// own, through the OpenGL scene graph, median and p99; an orbit drag of 60 moves in a second and
// the frames it dropped; the camera preview over a fake camera at 30 frames a second, frames shown
// beside frames captured and the main-thread time per shown frame (the latestFrame copy
// included); and the disc layout with 5 targets and 8 discs.
#include <dlfcn.h>
#include <poll.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QQuickItem>
#include <QQuickView>
#include <QSGRendererInterface>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/engine/lighting_native.h"
#include "app/flyout/looks/camera_preview.h"
#include "app/flyout/looks/face_canvas.h"
#include "app/flyout/looks/looks_discs.h"
#include "app/platform/camera/camera_capture.h"
#include "app/platform/camera/fake_camera_port.h"
#include "benchmark/benchmark.h"
#include "lumora/native.h"
#include "testing/tray/x_session.h"

namespace {

using namespace lumora::app;
using Clock = std::chrono::steady_clock;

constexpr int kWidth = 418;
constexpr int kHeight = 235;

double Micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

void Report(benchmark::State& state, std::vector<double> us) {
  if (us.empty()) return;
  std::sort(us.begin(), us.end());
  state.counters["median_us"] = us[us.size() / 2];
  state.counters["p99_us"] = us[std::min(us.size() - 1, us.size() * 99 / 100)];
}

void Record(benchmark::State& state, std::vector<double>& us, Clock::duration took) {
  us.push_back(Micros(took));
  state.SetIterationTime(std::chrono::duration<double>(took).count());
}

// The process's X server (OpenGL when it offers it), the engine over its mock lights on the
// simulated source, and one window. Settings and logs stay in a folder of the run's own.
struct Fixture {
  lumora::testing::XSession x;
  std::string why;  // why there is no X server, empty when there is one
  QTemporaryDir* dir = nullptr;
  camera::LightingNative* native = nullptr;
  std::unique_ptr<QQuickView> view;
  FaceCanvas* canvas = nullptr;
  bool faceReady = false;

  static Fixture& Get() {
    static Fixture* f = [] {
      auto* x = new Fixture;
      x->why = lumora::testing::XSession::missing();
      if (x->why.empty() && !x->x.startServer("1024x768x24")) x->why = "Xvfb did not start";
      if (x->why.empty()) {
        qputenv("QT_QPA_PLATFORM", "xcb");
        QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
      } else {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qputenv("QT_QUICK_BACKEND", "software");
      }
      qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/lumora-bench-bus");
      qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/lumora-bench-bus");
      x->dir = new QTemporaryDir;
      qputenv("LUMORA_SETTINGS_PATH", x->dir->filePath("settings.json").toUtf8());
      qputenv("LUMORA_MOCK_LIGHTS", "1");
      qputenv("LUMORA_UITEST_NO_REAL_LIGHTS", "1");
      static int argc = 1;
      static char name[] = "looks_picture_bench";
      static char* argv[] = {name, nullptr};
      new QGuiApplication(argc, argv);
      x->native = new camera::LightingNative({LUMORA_NATIVE_LIBRARY});
      x->faceReady = x->openFace();
      x->view = std::make_unique<QQuickView>();
      x->view->resize(kWidth, kHeight);
      x->canvas = new FaceCanvas(x->view->contentItem());
      x->canvas->setNative(x->native);
      x->canvas->setSize(QSizeF(kWidth, kHeight));
      x->view->show();
      (void)QTest::qWaitForWindowExposed(x->view.get());
      return x;
    }();
    return *f;
  }

  // The engine's Looks page on the simulated source, told the picture's size.
  bool openFace() {
    void* engine = ::dlopen(LUMORA_NATIVE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (engine == nullptr) return false;
    const auto bind = [engine](const char* name) { return ::dlsym(engine, name); };
    auto seed = reinterpret_cast<void (*)()>(bind("lm_seed_mock_lights"));
    auto discover = reinterpret_cast<void (*)()>(bind("lm_start_discovery"));
    auto open = reinterpret_cast<void (*)()>(bind("lm_lighting_open"));
    auto command =
        reinterpret_cast<void (*)(const char*, const char*, double)>(bind("lm_lighting_command"));
    auto face = reinterpret_cast<int32_t (*)(uint32_t, uint32_t, float*, int32_t, float, float)>(
        bind("lm_lighting_face"));
    if (discover == nullptr || open == nullptr || command == nullptr || face == nullptr) {
      return false;
    }
    if (seed != nullptr) seed();
    discover();
    open();
    command("flyoutOpen", "", 0);
    command("source", "Simulated", 0);
    command("flyoutSize", "418.0", kHeight);
    const auto until = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < until) {
      if (face(0xFFFFFFFF, 0xFF3366FF, nullptr, 0, kWidth, kHeight) > 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  bool gl() const {
    return view->rendererInterface() != nullptr &&
           view->rendererInterface()->graphicsApi() == QSGRendererInterface::OpenGL;
  }

  // Waits for the next frame; false when none came within a second.
  bool frame() {
    QSignalSpy swapped(view.get(), &QQuickWindow::frameSwapped);
    view->update();
    return swapped.wait(1000);
  }
};

// The fixture with the engine's face drawn; null (and the benchmark skipped) without one.
Fixture* Face(benchmark::State& state) {
  Fixture& f = Fixture::Get();
  if (f.faceReady) return &f;
  state.SkipWithError("the engine drew no face");
  return nullptr;
}

// The engine call and the paint into a 418 x 235 image, as the painted item's software path.
void BM_FaceCanvasPassSoftware(benchmark::State& state) {
  Fixture* face = Face(state);
  if (face == nullptr) return;
  Fixture& f = *face;
  QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
  std::vector<double> us;
  for (auto _ : state) {
    const auto start = Clock::now();
    f.canvas->refresh();
    image.fill(Qt::transparent);
    QPainter painter(&image);
    f.canvas->paint(&painter);
    painter.end();
    Record(state, us, Clock::now() - start);
  }
  state.counters["items"] = f.canvas->itemCount();
  Report(state, us);
}
BENCHMARK(BM_FaceCanvasPassSoftware)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(300);

// The engine call to the swapped frame through the window's scene graph.
void BM_FaceCanvasPassWindow(benchmark::State& state) {
  Fixture* face = Face(state);
  if (face == nullptr) return;
  Fixture& f = *face;
  f.frame();
  state.SetLabel(f.gl() ? "OpenGL on Xvfb" : "software (no OpenGL here)");
  std::vector<double> us;
  for (auto _ : state) {
    QSignalSpy swapped(f.view.get(), &QQuickWindow::frameSwapped);
    const auto start = Clock::now();
    f.canvas->refresh();
    if (!swapped.wait(1000)) {
      state.SkipWithError("no frame");
      break;
    }
    Record(state, us, Clock::now() - start);
  }
  Report(state, us);
}
BENCHMARK(BM_FaceCanvasPassWindow)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(300);

// A press on the face away from its discs, then 60 moves spread over one second: how many of
// those sixtieths ended without a new frame.
void BM_OrbitDragFramesDropped(benchmark::State& state) {
  Fixture* face = Face(state);
  if (face == nullptr) return;
  Fixture& f = *face;
  f.frame();
  double dropped = 0;
  double frames = 0;
  for (auto _ : state) {
    QSignalSpy swapped(f.view.get(), &QQuickWindow::frameSwapped);
    const QPoint from(kWidth / 2, kHeight / 2);
    QTest::mousePress(f.view.get(), Qt::LeftButton, {}, from);
    QElapsedTimer clock;
    clock.start();
    int missed = 0;
    for (int i = 1; i <= 60; ++i) {
      const int before = static_cast<int>(swapped.count());
      QTest::mouseMove(f.view.get(), from + QPoint(i, i % 7));
      const qint64 due = i * 1000 / 60;
      while (clock.elapsed() < due) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
      }
      if (swapped.count() == before) ++missed;
    }
    QTest::mouseRelease(f.view.get(), Qt::LeftButton, {}, from + QPoint(60, 4));
    dropped = missed;
    frames = static_cast<double>(swapped.count());
  }
  state.SetLabel(f.gl() ? "OpenGL on Xvfb" : "software (no OpenGL here)");
  state.counters["dropped"] = dropped;
  state.counters["frames"] = frames;
}
BENCHMARK(BM_OrbitDragFramesDropped)->Unit(benchmark::kMillisecond)->Iterations(3);

// A camera of 1280 x 720 YUYV frames at 30 a second, paced on the capture thread, with the
// fake port's look (a flat grey that steps every frame).
class WideCameraPort : public camera::CameraPort {
 public:
  static constexpr int kW = 1280;
  static constexpr int kH = 720;
  std::vector<camera::CameraInfo> list() override { return {{"wide-camera", "Wide camera"}}; }
  bool canOpen(const std::string&) override { return true; }
  std::shared_ptr<camera::CameraStream> open(const std::string& id) override {
    return std::make_shared<Stream>(id);
  }
  void setDevicesChanged(std::function<void()>) override {}

 private:
  class Stream : public camera::CameraStream {
   public:
    explicit Stream(std::string id) : id_(std::move(id)), bytes_(size_t{kW} * kH * 2, 128) {
      format_ = {"YUYV", 1, 30, kW, kH};
    }
    const std::string& cameraId() const override { return id_; }
    const camera::StreamFormat& format() const override { return format_; }
    Wait waitFrame(int wakeFd, const std::function<void(const camera::RawFrame&)>& deliver) override {
      const auto due = next_;
      const auto now = Clock::now();
      const int ms = due > now ? static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                      due - now).count()) : 0;
      pollfd wake{wakeFd, POLLIN, 0};
      if (::poll(&wake, 1, ms) > 0) return Wait::woken;
      next_ = std::max(due, now) + std::chrono::microseconds(33333);
      const uint8_t y = camera::FakeCameraPort::lumaOf(frame_++);
      for (size_t i = 0; i < bytes_.size(); i += 2) bytes_[i] = y;
      deliver({camera::PixelFormat::yuyv, bytes_.data(), bytes_.size(), kW, kH, kW * 2});
      return Wait::frame;
    }
    std::optional<int32_t> control(camera::CameraControl) override { return std::nullopt; }
    bool supports(camera::CameraControl, int32_t) override { return false; }
    bool setControl(camera::CameraControl, int32_t) override { return false; }

   private:
    std::string id_;
    camera::StreamFormat format_;
    std::vector<uint8_t> bytes_;
    int64_t frame_ = 0;
    Clock::time_point next_ = Clock::now();
  };
};

std::atomic<int> g_captured{0};
void Running(const char*, int32_t, int32_t) {}
void Captured(const uint8_t*, int32_t, int32_t, int32_t) { ++g_captured; }

// Arg 0: the LUMORA_FAKE_CAMERAS port (640 x 480); arg 1: 1280 x 720. Three seconds of frames
// at 30 a second into the preview; the main-thread time is the preview's read of a new frame
// (frame description, latestFrame copy, picture: read_median_us) and with the frame it causes
// (median_us, p99_us).
void BM_CameraPreviewAt30(benchmark::State& state) {
  Fixture& f = Fixture::Get();
  const bool wide = state.range(0) != 0;
  std::unique_ptr<camera::CameraPort> port;
  std::string id;
  if (wide) {
    port = std::make_unique<WideCameraPort>();
    id = "wide-camera";
  } else {
    port = std::make_unique<camera::FakeCameraPort>(1);
    id = camera::FakeCameraPort::idOf(0);
  }
  camera::CameraCapture capture(std::move(port),
                                camera::CameraEngine{nullptr, Running, Captured, nullptr});
  auto* preview = new CameraPreview(f.view->contentItem());
  preview->setSize(QSizeF(kWidth, kHeight));
  preview->setZ(1);
  std::vector<double> us, reads;
  preview->setSource({[&capture] { return capture.frameInfo(); },
                      [&capture] { return capture.latestFrame(); }});
  if (!capture.start(id)) {
    state.SkipWithError("the camera did not start");
    delete preview;
    return;
  }
  double shown = 0, captured = 0;
  for (auto _ : state) {
    const int shownBefore = preview->framesShown();
    g_captured = 0;
    std::optional<double> stamp;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 3000) {
      const auto info = capture.frameInfo();
      if (info && (!stamp || info->timestamp != *stamp)) {
        stamp = info->timestamp;
        // The preview's own read of the new frame, then the frame it draws.
        const qint64 before = preview->picture().cacheKey();
        const auto start = Clock::now();
        preview->poll();
        // Counted only when this read took the frame (not the preview's own poll before it).
        if (preview->picture().cacheKey() != before) {
          reads.push_back(Micros(Clock::now() - start));
          f.frame();
          us.push_back(Micros(Clock::now() - start));
        }
      }
      QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    shown = preview->framesShown() - shownBefore;
    captured = g_captured;
  }
  capture.stop();
  delete preview;
  state.SetLabel(std::string(wide ? "1280x720" : "640x480 fake port") +
                 (f.gl() ? ", OpenGL" : ", software"));
  state.counters["shown"] = shown;
  state.counters["captured"] = captured;
  Report(state, us);
  if (!reads.empty()) {
    std::sort(reads.begin(), reads.end());
    state.counters["read_median_us"] = reads[reads.size() / 2];
  }
}
BENCHMARK(BM_CameraPreviewAt30)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

// Eight discs, five dots: every disc starts inside a dot's square.
void BM_ClearFaceTargets(benchmark::State& state) {
  const QList<QPointF> targets{{180, 90}, {240, 90}, {210, 130}, {170, 170}, {250, 170}};
  QList<LightingDisc> discs;
  for (int i = 0; i < 8; ++i) {
    LightingDisc d;
    d.id = QStringLiteral("light-%1").arg(i);
    d.x = targets[i % 5].x() + i;
    d.y = targets[i % 5].y() - i;
    discs << d;
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        LooksDiscLayout::clearFaceTargets(discs, targets, QSizeF(kWidth, kHeight)));
  }
}
BENCHMARK(BM_ClearFaceTargets)->Unit(benchmark::kMicrosecond);

}  // namespace
