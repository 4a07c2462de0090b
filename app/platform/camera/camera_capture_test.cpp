// The capture against the fake port, with the engine's camera reports recorded by plain
// functions the way the engine's exports receive them.
#include "app/platform/camera/camera_capture.h"

#include <QtTest>
#include <cmath>
#include <condition_variable>
#include <future>
#include <mutex>

#include "app/engine/lighting_native.h"
#include "app/platform/camera/fake_camera_port.h"
#include "testing/eventually.h"

using namespace lumora::app::camera;
using lumora::testing::Eventually;

namespace {

// What the engine callbacks saw during one test. The callbacks can run on the capture thread while
// the test thread reads, so both sides take `mutex`.
struct Recorded {
  std::mutex mutex;
  std::vector<std::string> lists;
  std::vector<std::tuple<std::string, int32_t, int32_t>> formats;
  int frames = 0;
  int badFrames = 0;  // short rows or alpha other than 255
  int lastWidth = 0;
  int lastHeight = 0;
  std::array<uint8_t, 4> lastPixel{};
  int stopped = 0;
};
// Plain function pointers carry no context, so the callbacks find the current test's record
// through this global. They dereference it without a null check: it must be set before a capture
// exists and cleared after the capture is gone.
Recorded* recorded = nullptr;

void OnDevices(const char* list) {
  std::lock_guard lock(recorded->mutex);
  recorded->lists.emplace_back(list);
}
void OnFormat(const char* fourcc, int32_t numerator, int32_t denominator) {
  std::lock_guard lock(recorded->mutex);
  recorded->formats.emplace_back(fourcc, numerator, denominator);
}
// The scan runs before the lock is taken, so a large frame does not block a reading test. A short
// row marks the frame bad at once and skips the loop, which would otherwise read past the row. The
// stored pixel is the first one of the top row, in B, G, R, A order.
void OnFrame(const uint8_t* bgra, int32_t width, int32_t height, int32_t bytesPerRow) {
  bool bad = bytesPerRow < 4 * width;
  for (int y = 0; y < height && !bad; ++y) {
    for (int x = 0; x < width; ++x) bad = bad || bgra[y * bytesPerRow + x * 4 + 3] != 255;
  }
  std::lock_guard lock(recorded->mutex);
  ++recorded->frames;
  recorded->badFrames += bad ? 1 : 0;
  recorded->lastWidth = width;
  recorded->lastHeight = height;
  std::copy(bgra, bgra + 4, recorded->lastPixel.begin());
}
void OnStopped() {
  std::lock_guard lock(recorded->mutex);
  ++recorded->stopped;
}
// Takes the four host functions and drops them, for tests that need activation but never call back
// through the host.
void NoHost(int32_t (*)(const char*), void (*)(), int32_t (*)(int32_t, double*),
            int32_t (*)(int32_t, int32_t)) {}
int g_registered = 0;
// Counts a registration only when all four functions are set, so a partly filled registration
// shows up as a count that is too low.
void CountingHost(int32_t (*start)(const char*), void (*stop)(), int32_t (*read)(int32_t, double*),
                  int32_t (*setAutomatic)(int32_t, int32_t)) {
  if (start != nullptr && stop != nullptr && read != nullptr && setAutomatic != nullptr) {
    ++g_registered;
  }
}
void NoOpen() {}
void NoFrame(const uint8_t*, int32_t, int32_t, int32_t) {}

// The control numbers that `read` and `setAutomatic` take; readStates maps them to the port's
// CameraControl.
constexpr int32_t kExposure = 0;
constexpr int32_t kWhiteBalance = 1;

}  // namespace

class CameraCaptureTest : public QObject {
  Q_OBJECT

  std::unique_ptr<Recorded> rec_;
  // Borrowed: the port itself is moved into `capture_`, so this pointer dangles once `capture_` is
  // reset.
  FakeCameraPort* port_ = nullptr;
  std::unique_ptr<CameraCapture> capture_;

  // Builds a fresh record, port and capture. The old capture goes first, because its callbacks may
  // still write to the record that is replaced next. The port is unpaced, so frames come from
  // `emitFrames` alone and the tests can compare exact counts.
  void make(int cameras) {
    capture_.reset();
    rec_ = std::make_unique<Recorded>();
    recorded = rec_.get();
    auto port = std::make_unique<FakeCameraPort>(cameras, /*paced=*/false);
    port_ = port.get();
    capture_ = std::make_unique<CameraCapture>(
        std::move(port), CameraEngine{OnDevices, OnFormat, OnFrame, OnStopped});
  }
  // Returns a copy made under the lock, so the result can be compared without holding it. Each
  // call reads again, which is what the polling with Eventually depends on.
  template <class T>
  T locked(T Recorded::*field) {
    std::lock_guard lock(rec_->mutex);
    return rec_.get()->*field;
  }
  // Until the capture thread has run everything queued so far.
  void drain() {
    // Queues a marker task behind the earlier ones and waits for it to run. The time limit turns a
    // stuck capture thread into a failed check instead of a test run that hangs.
    std::promise<void> done;
    capture_->post([&] { done.set_value(); });
    QVERIFY(done.get_future().wait_for(std::chrono::seconds(10)) == std::future_status::ready);
  }
  // Holds the capture thread until the returned function is called.
  std::function<void()> holdQueue() {
    // The promises are shared because the queued task and the returned function both outlive this
    // call, and std::function needs captures it can copy.
    auto gate = std::make_shared<std::promise<void>>();
    auto entered = std::make_shared<std::promise<void>>();
    std::shared_future<void> open = gate->get_future().share();
    capture_->post([open, entered] {
      entered->set_value();
      open.wait();
    });
    // Returning only after the task has begun guarantees that whatever is posted next waits behind
    // it. The returned function may be called once: a second `set_value` on the same promise
    // throws.
    entered->get_future().wait();
    return [gate] { gate->set_value(); };
  }
  // Starts camera `index` and waits until it runs (its format arrived).
  bool startRunning(int index) {
    // The count is taken before the start, so a second start in the same test waits for its own
    // format and is not satisfied by the earlier one.
    const size_t before = locked(&Recorded::formats).size();
    if (!capture_->start(FakeCameraPort::idOf(index))) return false;
    return Eventually([&] { return locked(&Recorded::formats).size() > before; });
  }

 private slots:
  // QtTest calls this after each test function and each data row. Destroying the capture before
  // clearing the global keeps a late callback from dereferencing null.
  void cleanup() {
    capture_.reset();
    recorded = nullptr;
  }

  void listText_data() {
    QTest::addColumn<int>("cameras");
    QTest::addColumn<QString>("text");
    QTest::newRow("none") << 0 << "";
    QTest::newRow("one") << 1 << "fake-camera-0\tFake camera 0";
    QTest::newRow("three") << 3
                           << "fake-camera-0\tFake camera 0\nfake-camera-1\tFake camera 1\n"
                              "fake-camera-2\tFake camera 2";
  }
  void listText() {
    QFETCH(int, cameras);
    QFETCH(QString, text);
    make(cameras);
    capture_->activateWith(NoHost);
    // Read without waiting, so the report must have been made by the time `activateWith` returns.
    // One report is expected in the row without cameras too.
    const auto lists = locked(&Recorded::lists);
    QCOMPARE(lists.size(), size_t(1));
    QCOMPARE(QString::fromStdString(lists[0]), text);
  }

  void activationNeedsTheLightingAndCameraFunctions_data() {
    // Each row after the first takes away one function, which shows that every one of the three is
    // needed on its own.
    QTest::addColumn<bool>("open");
    QTest::addColumn<bool>("frame");
    QTest::addColumn<bool>("setHost");
    QTest::addColumn<bool>("registered");
    QTest::newRow("all three") << true << true << true << true;
    QTest::newRow("no lighting open") << false << true << true << false;
    QTest::newRow("no camera frame") << true << false << true << false;
    QTest::newRow("no set host") << true << true << false << false;
  }
  void activationNeedsTheLightingAndCameraFunctions() {
    QFETCH(bool, open);
    QFETCH(bool, frame);
    QFETCH(bool, setHost);
    QFETCH(bool, registered);
    make(1);
    LightingNative native({});
    native.open = open ? NoOpen : nullptr;
    native.cameraFrame = frame ? NoFrame : nullptr;
    native.cameraSetHost = setHost ? CountingHost : nullptr;
    g_registered = 0;
    capture_->activateFrom(native);
    // The second call must change nothing: with all functions present there is still one
    // registration and one list, and with one missing there are none.
    capture_->activateFrom(native);
    QCOMPARE(g_registered, registered ? 1 : 0);
    QCOMPARE(locked(&Recorded::lists).size(), size_t(registered ? 1 : 0));
  }

  void binderWithoutALibraryLeavesEverySlotNull() {
    const LightingNative native({"/nonexistent/libLumora.Native.so"});
    QVERIFY(native.open == nullptr && native.command == nullptr &&
            native.cameraSetHost == nullptr && native.cameraFrame == nullptr &&
            native.free == nullptr);
    // There is no result to compare; the call only has to return when no library is bound.
    native.send("flyoutOpen", "", 0);
  }

  void listSentAgainOnPlugAndUnplug() {
    make(3);
    capture_->activateWith(NoHost);
    // Index 3 is new, as `make(3)` created 0 to 2. The port calls its change callback on the
    // calling thread, and the lists are read below without a wait, so each report must be complete
    // when the hook returns. `lists[0]` is the one from activation.
    port_->plug(3);
    port_->unplug(1);
    const auto lists = locked(&Recorded::lists);
    QCOMPARE(lists.size(), size_t(3));
    QCOMPARE(QString::fromStdString(lists[1]),
             "fake-camera-0\tFake camera 0\nfake-camera-1\tFake camera 1\n"
             "fake-camera-2\tFake camera 2\nfake-camera-3\tFake camera 3");
    QCOMPARE(QString::fromStdString(lists[2]),
             "fake-camera-0\tFake camera 0\nfake-camera-2\tFake camera 2\n"
             "fake-camera-3\tFake camera 3");
  }

  void framesReachTheEngineAsBgra() {
    make(1);
    QVERIFY(startRunning(0));
    QCOMPARE(locked(&Recorded::formats).back(), std::make_tuple(std::string("YUYV"), 30, 1));
    // Frames are numbered from 0 when the stream opens, so these three have Y = 16, 32 and 48.
    port_->emitFrames(0, 3);
    QVERIFY(Eventually([&] { return locked(&Recorded::frames) == 3; }));
    QCOMPARE(locked(&Recorded::badFrames), 0);
    QCOMPARE(locked(&Recorded::lastWidth), 640);
    QCOMPARE(locked(&Recorded::lastHeight), 480);
    // Third frame: Y = 48, grey 37 in full range.
    const auto pixel = locked(&Recorded::lastPixel);
    // With neutral chroma each channel is (298 x (48 - 16) + 128) >> 8 = 9664 >> 8 = 37.
    QCOMPARE(pixel, (std::array<uint8_t, 4>{37, 37, 37, 255}));
    const auto info = capture_->frameInfo();
    QVERIFY(info.has_value());
    QCOMPARE(info->id, std::string("fake-camera-0"));
    QCOMPARE(info->width, 640);
    const auto latest = capture_->latestFrame();
    QVERIFY(latest.has_value());
    QCOMPARE(latest->bgra.size(), size_t(640 * 480 * 4));
    QCOMPARE(latest->bgra[0], uint8_t(37));
  }

  void unplugInUseReportsStopped() {
    make(2);
    capture_->activateWith(NoHost);
    QVERIFY(startRunning(1));
    port_->unplug(1);
    QVERIFY(Eventually([&] { return locked(&Recorded::stopped) == 1; }));
    // The stop report can arrive before the capture thread has finished ending the run. Draining
    // lets the remaining work complete, so the frame info is gone and a duplicate report would
    // have been counted.
    drain();
    QCOMPARE(locked(&Recorded::stopped), 1);
    QVERIFY(!capture_->frameInfo().has_value());
    // Unplugging another camera reports nothing more.
    port_->unplug(0);
    drain();
    QCOMPARE(locked(&Recorded::stopped), 1);
  }

  void startThenStopBeforeTheQueueRanOpensNothing() {
    make(1);
    // With the thread held, both the start and the stop are in place before the capture can act on
    // either.
    auto release = holdQueue();
    QVERIFY(capture_->start(FakeCameraPort::idOf(0)));
    capture_->stop();
    release();
    drain();
    // The start was accepted but overtaken, so the port never opened a stream. A stop that the
    // caller asked for is not reported back either.
    QCOMPARE(port_->openCount(FakeCameraPort::idOf(0)), 0);
    QCOMPARE(locked(&Recorded::stopped), 0);
  }

  void ofTwoQuickStartsOnlyTheSecondOpens() {
    make(2);
    auto release = holdQueue();
    // Both starts answer true, since the answer comes before any opening; the first is simply
    // overtaken by the second.
    QVERIFY(capture_->start(FakeCameraPort::idOf(0)));
    QVERIFY(capture_->start(FakeCameraPort::idOf(1)));
    release();
    drain();
    QCOMPARE(port_->openCount(FakeCameraPort::idOf(0)), 0);
    QCOMPARE(port_->openCount(FakeCameraPort::idOf(1)), 1);
    QCOMPARE(locked(&Recorded::formats).size(), size_t(1));
  }

  void lateFramesOfTheFirstStartAreDropped() {
    make(2);
    QVERIFY(startRunning(0));
    // A newer start lands while a frame of the first camera is on its way.
    port_->setBeforeFrame([&](const std::string& id) {
      if (id == FakeCameraPort::idOf(0)) capture_->start(FakeCameraPort::idOf(1));
    });
    port_->emitFrames(0, 1);
    // Two formats mean that the second camera is running and the first stream has been left, so
    // the frame count checked next can no longer grow from camera 0.
    QVERIFY(Eventually([&] { return locked(&Recorded::formats).size() == 2; }));
    port_->setBeforeFrame(nullptr);
    QCOMPARE(locked(&Recorded::frames), 0);
    port_->emitFrames(1, 2);
    QVERIFY(Eventually([&] { return locked(&Recorded::frames) == 2; }));
    QCOMPARE(capture_->frameInfo()->id, FakeCameraPort::idOf(1));
  }

  void readWithoutCameraLeavesTheValue() {
    make(1);
    // NaN marks the value as untouched: a `read` that wrote any number would make the isnan checks
    // fail.
    double value = std::nan("");
    QCOMPARE(capture_->read(kExposure, &value), 0);
    QVERIFY(std::isnan(value));
    QCOMPARE(capture_->read(kWhiteBalance, &value), 0);
    QVERIFY(std::isnan(value));
    QVERIFY(!capture_->setAutomatic(kExposure, false));
  }

  void readStates_data() {
    QTest::addColumn<int32_t>("control");
    QTest::addColumn<std::optional<int32_t>>("value");
    QTest::addColumn<int32_t>("state");
    // The states expected here are 1 for a running camera without the control, 2 for automatic and
    // 3 for held. Shutter priority counts as held although it is not the manual mode. State 0,
    // with no camera running, is covered by the test above.
    QTest::newRow("exposure aperture priority") << kExposure << std::optional(3) << 2;
    QTest::newRow("exposure manual") << kExposure << std::optional(1) << 3;
    QTest::newRow("exposure shutter priority") << kExposure << std::optional(2) << 3;
    QTest::newRow("no exposure control") << kExposure << std::optional<int32_t>() << 1;
    QTest::newRow("white balance auto") << kWhiteBalance << std::optional(1) << 2;
    QTest::newRow("white balance held") << kWhiteBalance << std::optional(0) << 3;
    QTest::newRow("no white balance control") << kWhiteBalance << std::optional<int32_t>() << 1;
  }
  void readStates() {
    QFETCH(int32_t, control);
    QFETCH(std::optional<int32_t>, value);
    QFETCH(int32_t, state);
    make(1);
    const auto which = control == kExposure ? CameraControl::exposure : CameraControl::whiteBalance;
    // The port hook stores the value without asking whether the camera offers it, so shutter
    // priority can be planted here even though the stream's `setControl` would refuse it.
    port_->setControl(0, which, value);
    QVERIFY(startRunning(0));
    double out = std::nan("");
    QCOMPARE(capture_->read(control, &out), state);
    QVERIFY(std::isnan(out));
  }

  void exposureAlreadyManualRefusesAHold() {
    make(1);
    // Set before the start, so the capture meets a manual exposure that it did not cause itself.
    port_->setControl(0, CameraControl::exposure, kExposureManual);
    QVERIFY(startRunning(0));
    QVERIFY(!capture_->setAutomatic(kExposure, false));
    // Nothing was saved: a release finds the exposure held and answers not done.
    QVERIFY(!capture_->setAutomatic(kExposure, true));
    QCOMPARE(port_->controlValue(0, CameraControl::exposure), std::optional(kExposureManual));
  }

  void secondHoldKeepsTheSavedMode() {
    make(1);
    QVERIFY(startRunning(0));
    QVERIFY(capture_->setAutomatic(kExposure, false));
    QCOMPARE(port_->controlValue(0, CameraControl::exposure), std::optional(kExposureManual));
    // The refused second hold must not save the current mode over the first one. If it did, manual
    // would be saved and the release below would put back manual instead of aperture priority.
    QVERIFY(!capture_->setAutomatic(kExposure, false));
    QVERIFY(capture_->setAutomatic(kExposure, true));
    QCOMPARE(port_->controlValue(0, CameraControl::exposure),
             std::optional(kExposureAperturePriority));
  }

  void releaseWithNothingSaved_data() {
    QTest::addColumn<int32_t>("control");
    QTest::newRow("exposure") << kExposure;
    QTest::newRow("white balance") << kWhiteBalance;
  }
  void releaseWithNothingSaved() {
    QFETCH(int32_t, control);
    make(1);
    QVERIFY(startRunning(0));
    // The control is already automatic, so a release with nothing saved answers done. With an
    // exposure found in manual the same call answers not done.
    QVERIFY(capture_->setAutomatic(control, true));
  }

  void stopWhileHeldRestoresFirst() {
    make(1);
    QVERIFY(startRunning(0));
    QVERIFY(capture_->setAutomatic(kExposure, false));
    QVERIFY(capture_->setAutomatic(kWhiteBalance, false));
    QCOMPARE(port_->controlValue(0, CameraControl::whiteBalance), std::optional(0));
    // `stop` only asks for the end of the run; the saved modes are put back on the capture thread,
    // so the test drains before it looks at the controls.
    capture_->stop();
    drain();
    QCOMPARE(port_->controlValue(0, CameraControl::exposure),
             std::optional(kExposureAperturePriority));
    QCOMPARE(port_->controlValue(0, CameraControl::whiteBalance), std::optional(1));
    QCOMPARE(locked(&Recorded::stopped), 0);
  }

  void failingSetIsNotDoneAndKeepsTheSavedValue() {
    make(1);
    QVERIFY(startRunning(0));
    // The stream still says that it supports the value and then refuses to set it, which separates
    // a failed set from a missing control.
    port_->failSets(0, CameraControl::whiteBalance, true);
    QVERIFY(!capture_->setAutomatic(kWhiteBalance, false));
    QCOMPARE(port_->controlValue(0, CameraControl::whiteBalance), std::optional(1));
    port_->failSets(0, CameraControl::whiteBalance, false);
    QVERIFY(capture_->setAutomatic(kWhiteBalance, false));
    // A refused restore keeps the saved mode for the next one.
    port_->failSets(0, CameraControl::whiteBalance, true);
    QVERIFY(!capture_->setAutomatic(kWhiteBalance, true));
    port_->failSets(0, CameraControl::whiteBalance, false);
    QVERIFY(capture_->setAutomatic(kWhiteBalance, true));
    QCOMPARE(port_->controlValue(0, CameraControl::whiteBalance), std::optional(1));
  }

  void heldModesLeftByAnEarlierRunArePutBack() {
    make(1);
    QVERIFY(startRunning(0));
    QVERIFY(capture_->setAutomatic(kExposure, false));
    // The restore at the end of the run fails, so the next run of the camera puts it back.
    port_->failSets(0, CameraControl::exposure, true);
    capture_->stop();
    drain();
    QCOMPARE(port_->controlValue(0, CameraControl::exposure), std::optional(kExposureManual));
    port_->failSets(0, CameraControl::exposure, false);
    // The value is compared as soon as the second format arrives, so the saved mode must be put
    // back before the format is reported.
    QVERIFY(startRunning(0));
    QCOMPARE(port_->controlValue(0, CameraControl::exposure),
             std::optional(kExposureAperturePriority));
  }

  void inaccessibleNodeRefusesTheStart() {
    make(1);
    port_->setAccessible(0, false);
    // The refusal is the direct answer of `start`, so no stop report follows for a run that never
    // began.
    QVERIFY(!capture_->start(FakeCameraPort::idOf(0)));
    QVERIFY(!capture_->start("no-such-camera"));
    drain();
    QCOMPARE(port_->openCount(FakeCameraPort::idOf(0)), 0);
    QCOMPARE(locked(&Recorded::stopped), 0);
  }

  void nodeLockedAfterTheStartEndsWithAStopReport() {
    make(1);
    auto release = holdQueue();
    QVERIFY(capture_->start(FakeCameraPort::idOf(0)));
    // Access is lost after `start` has checked it and before the stream is opened. The caller
    // already holds a true answer, so the stop report is how the engine learns that the run
    // failed.
    port_->setAccessible(0, false);
    release();
    QVERIFY(Eventually([&] { return locked(&Recorded::stopped) == 1; }));
    QCOMPARE(locked(&Recorded::formats).size(), size_t(0));
  }
};

// Runs the tests without creating a QCoreApplication, so the code here must not depend on a Qt
// event loop.
QTEST_APPLESS_MAIN(CameraCaptureTest)
#include "camera_capture_test.moc"
