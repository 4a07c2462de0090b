/*
 * Runs a camera for the engine on one capture thread that alternates between queued tasks and
 * waiting for the next frame. Calls from the engine replace the request id at once and post the
 * slow work, so tasks and frames of a superseded request find a different id and are dropped. A
 * frame is checked, converted to BGRA, handed to the engine and then kept for the preview. Control
 * holds run on the caller's thread instead, under controlLock_, and the mode in force before a
 * hold is remembered per camera and put back before the stream is let go.
 */
#include "app/platform/camera/camera_capture.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "app/engine/lighting_native.h"
#include "app/platform/camera/fake_camera_port.h"
#include "app/platform/camera/pixel_convert.h"
#include "app/platform/camera/v4l2_camera_port.h"

namespace lumora::app::camera {

namespace {

// Zero is exposure; every other number is taken as white balance.
CameraControl ControlOf(int32_t control) {
  return control == 0 ? CameraControl::exposure : CameraControl::whiteBalance;
}

// A control that cannot be read counts as not held. Exposure has two held modes, white balance is
// held at 0.
bool IsHeld(CameraControl control, std::optional<int32_t> value) {
  if (!value) return false;
  if (control == CameraControl::exposure) {
    return *value == kExposureManual || *value == kExposureShutterPriority;
  }
  return *value == 0;
}

// Ids are compared only for equality. Each 64-bit word is joined from two 32-bit draws.
CameraCapture::RequestId NewRequestId() {
  std::random_device random;
  auto word = [&] { return (static_cast<uint64_t>(random()) << 32) | random(); };
  return {word(), word()};
}

// The host functions carry no instance, so their calls land on the shared capture whichever
// capture registered them. A null id becomes an empty one.
int32_t HostStart(const char* id) {
  return CameraCapture::shared().start(id == nullptr ? "" : id) ? 1 : 0;
}
void HostStop() { CameraCapture::shared().stop(); }
int32_t HostRead(int32_t control, double* value) {
  return CameraCapture::shared().read(control, value);
}
int32_t HostSetAutomatic(int32_t control, int32_t automatic) {
  return CameraCapture::shared().setAutomatic(control, automatic != 0) ? 1 : 0;
}

// The variable's presence alone selects the fake port: "abc" or "-3" gives a fake port with no
// cameras, not V4L2.
std::unique_ptr<CameraPort> PortFromEnvironment() {
  if (const char* fake = std::getenv("LUMORA_FAKE_CAMERAS")) {
    return std::make_unique<FakeCameraPort>(std::max(0, std::atoi(fake)));
  }
  return std::make_unique<V4l2CameraPort>();
}

}  // namespace

CameraCapture& CameraCapture::shared() {
  static CameraCapture* instance = [] {
    const LightingNative& native = LightingNative::shared();
    CameraEngine engine;
    engine.devices = native.cameraDevices;
    engine.format = native.cameraFormat;
    engine.frame = native.cameraFrame;
    engine.stopped = native.cameraStopped;
    return new CameraCapture(PortFromEnvironment(), engine);
  }();
  return *instance;
}

CameraCapture::CameraCapture(std::unique_ptr<CameraPort> port, CameraEngine engine)
    : port_(std::move(port)), engine_(engine), wakeFd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
  // Started in the body, when every member is constructed, because the loop uses the queue and the
  // wake descriptor straight away.
  thread_ = std::thread([this] { loop(); });
  ::pthread_setname_np(thread_.native_handle(), "lumora-camera");
}

// The device callback is removed first so that it posts no more work. The cleanup is queued before
// quit_ is set, so the controls are restored and the stream is released on the capture thread. The
// descriptor is closed only after the join, as the loop still reads it.
CameraCapture::~CameraCapture() {
  port_->setDevicesChanged(nullptr);
  post([this] {
    wanted_.reset();
    queuedRequest_.reset();
    {
      std::lock_guard control(controlLock_);
      clearCaptureDevice();
    }
    stream_.reset();
  });
  {
    std::lock_guard lock(queueLock_);
    quit_ = true;
  }
  queueCv_.notify_one();
  const uint64_t one = 1;
  [[maybe_unused]] ssize_t n = ::write(wakeFd_, &one, sizeof one);
  thread_.join();
  ::close(wakeFd_);
}

// Tasks run without queueLock_ held, so a task may itself post.
void CameraCapture::post(std::function<void()> task) {
  {
    std::lock_guard lock(queueLock_);
    tasks_.push_back(std::move(task));
  }
  queueCv_.notify_one();
  // Breaks a wait for the next frame, so queued work never waits on the camera.
  const uint64_t one = 1;
  [[maybe_unused]] ssize_t n = ::write(wakeFd_, &one, sizeof one);
}

void CameraCapture::loop() {
  for (;;) {
    std::deque<std::function<void()>> tasks;
    bool quit = false;
    {
      std::unique_lock lock(queueLock_);
      // With a stream open this does not sleep; the thread then blocks in waitFrame.
      queueCv_.wait(lock, [&] { return quit_ || !tasks_.empty() || stream_ != nullptr; });
      // Drained before the tasks are taken: a task posted after this leaves the fd readable.
      uint64_t count = 0;
      // One read resets the counter, however many posts were made. The descriptor has to be
      // non-blocking, since this often runs with nothing to read while queueLock_ is held. A post
      // whose write lands after its task was taken costs just one early wake.
      [[maybe_unused]] ssize_t n = ::read(wakeFd_, &count, sizeof count);
      tasks.swap(tasks_);
      quit = quit_;
    }
    for (auto& task : tasks) task();
    // Leaves only with an empty queue, so tasks posted by the last batch still run.
    if (quit) {
      std::lock_guard lock(queueLock_);
      if (tasks_.empty()) return;
      continue;
    }
    if (stream_ != nullptr) {
      const auto result =
          stream_->waitFrame(wakeFd_, [this](const RawFrame& frame) { deliver(frame); });
      // Closes the stream, so the loop goes back to sleep. For a superseded request it does
      // nothing, and the queued start or stop replaces the stream.
      if (result == CameraStream::Wait::failed) reportStopped();
    }
  }
}

void CameraCapture::activate() { activateFrom(LightingNative::shared()); }

void CameraCapture::activateFrom(const LightingNative& native) {
  if (native.open == nullptr || native.cameraFrame == nullptr) return;
  if (native.cameraSetHost == nullptr) return;
  activateWith(native.cameraSetHost);
}

void CameraCapture::activateWith(CameraSetHost setHost) {
  if (activated_ || setHost == nullptr) return;
  activated_ = true;
  // Registered before the list goes out, so an engine that reacts to the list can already call
  // back.
  setHost(HostStart, HostStop, HostRead, HostSetAutomatic);
  publishDevices();
  port_->setDevicesChanged([this] {
    publishDevices();
    // wanted_ belongs to the capture thread, so the check whether the open camera has vanished is
    // posted there.
    post([this] {
      if (wanted_ && !findCamera(*wanted_)) reportStopped();
    });
  });
}

// One "id, tab, name" line per camera, joined by newlines, and an empty string when there are
// none. The text lives only for the duration of the call.
void CameraCapture::publishDevices() {
  std::string text;
  for (const CameraInfo& camera : port_->list()) {
    if (!text.empty()) text += '\n';
    text += camera.id + '\t' + camera.name;
  }
  if (engine_.devices != nullptr) engine_.devices(text.c_str());
}

std::optional<CameraInfo> CameraCapture::findCamera(const std::string& id) {
  for (CameraInfo& camera : port_->list()) {
    if (camera.id == id) return std::move(camera);
  }
  return std::nullopt;
}

// After a stop requestID_ is empty and equals no request, so all earlier work is stale.
bool CameraCapture::isCurrentRequest(const RequestId& request) const {
  std::lock_guard lock(lock_);
  return requestID_ == request;
}

// A refused start leaves the running request untouched. Otherwise the new id is in place before
// the task runs, which already stops delivery of the old camera's frames.
bool CameraCapture::start(const std::string& id) {
  if (!findCamera(id) || !port_->canOpen(id)) return false;
  const RequestId request = NewRequestId();
  {
    std::lock_guard lock(lock_);
    requestID_ = request;
  }
  post([this, id, request] {
    wanted_ = id;
    queuedRequest_ = request;
    run(id);
  });
  return true;
}

// Returns before the camera is closed; clearing the id keeps frames that arrive in the meantime
// from being delivered.
void CameraCapture::stop() {
  {
    std::lock_guard lock(lock_);
    requestID_.reset();
  }
  post([this] {
    wanted_.reset();
    queuedRequest_.reset();
    {
      std::lock_guard control(controlLock_);
      clearCaptureDevice();
    }
    stream_.reset();
  });
}

void CameraCapture::run(const std::string& id) {
  // With start A and start B in quick succession, A's task finds B's id here and returns without
  // opening A.
  if (wanted_ != id || !queuedRequest_ || !isCurrentRequest(*queuedRequest_)) return;
  const std::optional<CameraInfo> camera = findCamera(id);
  if (!camera) {
    reportStopped();
    return;
  }
  {
    // Has to come before the stream is released, because restoring the controls needs the open
    // device.
    std::lock_guard control(controlLock_);
    clearCaptureDevice();
  }
  stream_.reset();
  std::shared_ptr<CameraStream> stream = port_->open(id);
  if (stream == nullptr) {
    std::fprintf(stderr, "[camera] Could not open %s.\n", camera->name.c_str());
    reportStopped();
    return;
  }
  stream_ = stream;
  // A stop or a newer start is queued behind and cleans up.
  if (!isCurrentRequest(*queuedRequest_)) return;
  {
    std::lock_guard control(controlLock_);
    // Retries modes that could not be put back when this camera was last used. device_ is still
    // empty, so no new hold can come in between.
    restoreControls(*stream);
    std::lock_guard lock(lock_);
    device_ = stream;
  }
  if (engine_.format != nullptr) {
    const StreamFormat& format = stream->format();
    // A zero denominator is passed on as 1, so the engine never gets a rate it cannot divide.
    engine_.format(format.fourcc.c_str(), static_cast<int32_t>(format.rateNumerator),
                   static_cast<int32_t>(std::max<uint32_t>(1, format.rateDenominator)));
  }
}

void CameraCapture::deliver(const RawFrame& frame) {
  if (engine_.frame == nullptr || !wanted_ || !queuedRequest_) return;
  if (!isCurrentRequest(*queuedRequest_)) return;
  const int width = frame.width;
  const int height = frame.height;
  if (width <= 0 || height <= 0 || frame.data == nullptr) return;
  const bool yuyv = frame.format == PixelFormat::yuyv;
  // YUYV packs two pixels into four bytes, so an odd width has no whole last pair.
  if (yuyv && width % 2 != 0) return;
  const int64_t minLine = static_cast<int64_t>(width) * (yuyv ? 2 : 3);
  // The last line may come without padding: 640x480 YUYV at 1344 bytes per line needs 1344 * 479 +
  // 1280 = 645056 bytes. The sums are 64-bit so that large sizes do not overflow.
  if (frame.bytesPerLine < minLine ||
      static_cast<int64_t>(frame.size) <
          static_cast<int64_t>(frame.bytesPerLine) * (height - 1) + minLine) {
    return;
  }
  const int bytesPerRow = width * 4;
  converted_.resize(static_cast<size_t>(bytesPerRow) * height);
  if (yuyv) {
    YuyvToBgra(frame.data, frame.bytesPerLine, width, height, converted_.data(), bytesPerRow);
  } else {
    Bgr24ToBgra(frame.data, frame.bytesPerLine, width, height, converted_.data(), bytesPerRow);
  }
  const double now = WallClockSeconds();
  {
    // Set before the engine sees the frame, and unlocked again before the call, because lock_ is
    // not recursive and the engine may call `read` from its callback.
    std::lock_guard lock(lock_);
    frameInfo_ = FrameInfo{*wanted_, width, height, now};
  }
  engine_.frame(converted_.data(), width, height, bytesPerRow);
  // Kept for the preview by swapping buffers; the old one is reused for the next frame.
  std::lock_guard lock(lock_);
  if (!latest_) latest_.emplace();
  latest_->width = width;
  latest_->height = height;
  latest_->bytesPerRow = bytesPerRow;
  latest_->bgra.swap(converted_);
}

// Emptying queuedRequest_ limits this to one report per request; a request that was stopped or
// replaced ends silently.
void CameraCapture::reportStopped() {
  if (!queuedRequest_ || !isCurrentRequest(*queuedRequest_)) return;
  wanted_.reset();
  queuedRequest_.reset();
  {
    std::lock_guard control(controlLock_);
    clearCaptureDevice();
  }
  stream_.reset();
  if (engine_.stopped != nullptr) engine_.stopped();
}

void CameraCapture::clearCaptureDevice() {
  std::shared_ptr<CameraStream> device;
  {
    std::lock_guard lock(lock_);
    device = device_;
  }
  // Runs on a copied pointer without lock_, so slow device calls do not hold up the readers of
  // frame data.
  if (device != nullptr) restoreControls(*device);
  std::lock_guard lock(lock_);
  device_.reset();
  frameInfo_.reset();
  latest_.reset();
}

int32_t CameraCapture::read(int32_t control, double* /*value*/) {
  std::shared_ptr<CameraStream> device;
  {
    std::lock_guard lock(lock_);
    device = device_;
  }
  if (device == nullptr) return 0;
  const CameraControl which = ControlOf(control);
  if (which == CameraControl::exposure) {
    // Exposure can be held only if the camera offers the manual mode; for white balance a readable
    // value is enough.
    if (!device->supports(which, kExposureManual)) return 1;
  } else if (!device->control(which)) {
    return 1;
  }
  return IsHeld(which, device->control(which)) ? 3 : 2;
}

bool CameraCapture::setAutomatic(int32_t control, bool automatic) {
  std::lock_guard guard(controlLock_);
  std::shared_ptr<CameraStream> device;
  {
    std::lock_guard lock(lock_);
    device = device_;
  }
  if (device == nullptr) return false;
  const CameraControl which = ControlOf(control);
  if (automatic) return restoreControl(which, *device);
  const std::optional<int32_t> current = device->control(which);
  // An existing hold is refused, so a held mode is never saved as the one to go back to.
  if (!current || IsHeld(which, current)) return false;
  const int32_t held = which == CameraControl::exposure ? kExposureManual : 0;
  // The current mode has to be settable too, or the hold could not be released later.
  if (!device->supports(which, held) || !device->supports(which, *current)) return false;
  // Saved only once the camera took the hold, so a refused set keeps what was saved before.
  if (!device->setControl(which, held)) return false;
  auto& saved = which == CameraControl::exposure ? exposureBeforeHold_ : whiteBalanceBeforeHold_;
  saved[device->cameraId()] = *current;
  return true;
}

// With nothing saved, success just means that the control is not held. A saved mode is forgotten
// only after it reads back as set; otherwise it stays for the next attempt.
bool CameraCapture::restoreControl(CameraControl control, CameraStream& device) {
  auto& saved = control == CameraControl::exposure ? exposureBeforeHold_ : whiteBalanceBeforeHold_;
  const auto it = saved.find(device.cameraId());
  if (it == saved.end()) return !IsHeld(control, device.control(control));
  const int32_t mode = it->second;
  if (device.supports(control, mode) && device.setControl(control, mode) &&
      device.control(control) == mode) {
    saved.erase(it);
    return true;
  }
  return false;
}

void CameraCapture::restoreControls(CameraStream& device) {
  const std::string& id = device.cameraId();
  // Spares the device any access when no hold is outstanding for this camera.
  if (!exposureBeforeHold_.count(id) && !whiteBalanceBeforeHold_.count(id)) return;
  restoreControl(CameraControl::exposure, device);
  restoreControl(CameraControl::whiteBalance, device);
}

std::optional<CameraCapture::FrameInfo> CameraCapture::frameInfo() const {
  std::lock_guard lock(lock_);
  return frameInfo_;
}

// Copies the whole picture under lock_, 3686400 bytes at 1280x720, so the caller's copy is
// unaffected by later frames.
std::optional<CameraCapture::Picture> CameraCapture::latestFrame() const {
  std::lock_guard lock(lock_);
  return latest_;
}

}  // namespace lumora::app::camera
