/*
 * Simulates cameras as records in a map, guarded by one mutex that the port and its streams share.
 * A hook changes a record under that mutex and pokes the open streams; a stream blocked in
 * `waitFrame` wakes, checks its record again and then delivers a frame or fails. Streams keep a
 * plain pointer to the port and lock its mutex even while being destroyed, so the port must
 * outlive them. The frame hook and the change callback are copied under the lock and called
 * outside it, which lets them call back into the port.
 */
#include "app/platform/camera/fake_camera_port.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace lumora::app::camera {

// Looks its camera up by id on each call instead of keeping a pointer to the record. The
// generation copied at opening ties the stream to one plug of the camera.
class FakeCameraPort::Stream : public CameraStream {
 public:
  Stream(FakeCameraPort* port, std::string id, uint64_t generation)
      : port_(port),
        id_(std::move(id)),
        generation_(generation),
        poke_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)),
        pixels_(static_cast<size_t>(kWidth) * kHeight * 2),
        next_(std::chrono::steady_clock::now()) {
    format_ = StreamFormat{"YUYV", 30, 1, kWidth, kHeight};
  }
  // Leaves the port's list before the descriptor is closed. The hooks poke streams under the same
  // mutex, so they cannot write to a closed descriptor.
  ~Stream() override {
    {
      std::lock_guard lock(port_->mutex_);
      auto& list = port_->streams_;
      list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
    ::close(poke_);
  }

  // An eventfd adds up its writes, so several pokes before a read become one wake. No frame is
  // lost by that, because the number allowed is kept in `pending`.
  void poke() {
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(poke_, &one, sizeof one);
  }

  const std::string& cameraId() const override { return id_; }
  const StreamFormat& format() const override { return format_; }

  Wait waitFrame(int wakeFd, const std::function<void(const RawFrame&)>& deliver) override {
    int timeout = -1;
    {
      std::lock_guard lock(port_->mutex_);
      Camera* camera = port_->find(id_);
      // One poke can stand for several frames: `emitFrames(0, 3)` pokes once and the first wait
      // consumes it. The other two frames are found through this zero timeout.
      if (camera != nullptr && camera->pending > 0) timeout = 0;
    }
    if (port_->paced_) {
      // Rounds down to whole milliseconds, so the poll may end slightly early; the time check
      // further down covers that. A frame that is overdue gives zero, as a negative timeout would
      // wait without limit.
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          next_ - std::chrono::steady_clock::now());
      timeout = static_cast<int>(std::max<int64_t>(0, left.count()));
    }
    pollfd fds[2] = {{wakeFd, POLLIN, 0}, {poke_, POLLIN, 0}};
    ::poll(fds, 2, timeout);
    // A wake by the caller wins over a waiting frame. The descriptor is left unread, so emptying
    // it is up to the caller.
    if (fds[0].revents & POLLIN) return Wait::woken;
    if (fds[1].revents & POLLIN) {
      uint64_t count = 0;
      [[maybe_unused]] ssize_t n = ::read(poke_, &count, sizeof count);
    }
    std::function<void(const std::string&)> before;
    {
      // The state is checked again because the camera may have been unplugged, or the poke sent
      // for another reason, while the poll was waiting.
      std::lock_guard lock(port_->mutex_);
      Camera* camera = port_->find(id_);
      if (camera == nullptr || !camera->present || camera->generation != generation_) {
        return Wait::failed;
      }
      if (port_->paced_) {
        // `Wait::frame` can come back without a delivery after an early or unrelated wake, so a
        // caller must count deliveries and not return values.
        if (std::chrono::steady_clock::now() < next_) return Wait::frame;
        // Advances from the planned time and not from now, so small delays do not add up. After a
        // long pause the missed frames follow without waiting.
        next_ += std::chrono::microseconds(33333);
      } else {
        if (camera->pending == 0) return Wait::frame;
        --camera->pending;
      }
      before = port_->beforeFrame_;
    }
    // Fills everything with neutral chroma, then puts the luma on the even bytes, as YUYV stores Y
    // at 0 and 2 and U and V at 1 and 3.
    std::memset(pixels_.data(), 128, pixels_.size());
    const uint8_t luma = lumaOf(frameNumber_++);
    for (size_t i = 0; i < pixels_.size(); i += 2) pixels_[i] = luma;
    if (before) before(id_);
    deliver(
        RawFrame{PixelFormat::yuyv, pixels_.data(), pixels_.size(), kWidth, kHeight, kWidth * 2});
    return Wait::frame;
  }

  std::optional<int32_t> control(CameraControl control) override {
    std::lock_guard lock(port_->mutex_);
    Camera* camera = port_->find(id_);
    if (camera == nullptr) return std::nullopt;
    return control == CameraControl::exposure ? camera->exposure : camera->whiteBalance;
  }

  // Of the exposure modes only manual and aperture priority are offered; auto and shutter priority
  // are refused.
  bool supports(CameraControl control, int32_t value) override {
    std::lock_guard lock(port_->mutex_);
    Camera* camera = port_->find(id_);
    if (camera == nullptr) return false;
    if (control == CameraControl::exposure) {
      return camera->exposure.has_value() &&
             (value == kExposureManual || value == kExposureAperturePriority);
    }
    return camera->whiteBalance.has_value() && (value == 0 || value == 1);
  }

  bool setControl(CameraControl control, int32_t value) override {
    // `supports` locks the mutex itself, so it has to finish before the lock below; std::mutex
    // cannot be locked twice by one thread. The camera is looked up again because the lock was
    // released in between.
    if (!supports(control, value)) return false;
    std::lock_guard lock(port_->mutex_);
    Camera* camera = port_->find(id_);
    if (camera == nullptr) return false;
    const bool exposure = control == CameraControl::exposure;
    if (exposure ? camera->failExposure : camera->failWhiteBalance) return false;
    (exposure ? camera->exposure : camera->whiteBalance) = value;
    return true;
  }

 private:
  FakeCameraPort* port_;
  const std::string id_;
  const uint64_t generation_;
  const int poke_;
  StreamFormat format_;
  std::vector<uint8_t> pixels_;
  int64_t frameNumber_ = 0;
  std::chrono::steady_clock::time_point next_;
};

FakeCameraPort::FakeCameraPort(int count, bool paced) : paced_(paced) {
  for (int i = 0; i < count; ++i) {
    Camera camera;
    camera.index = i;
    cameras_.emplace(idOf(i), camera);
  }
}

FakeCameraPort::~FakeCameraPort() = default;

std::string FakeCameraPort::idOf(int index) { return "fake-camera-" + std::to_string(index); }

// Frame 0 gives 16, frame 13 gives 224 and frame 14 starts again at 16.
uint8_t FakeCameraPort::lumaOf(int64_t frameNumber) {
  return static_cast<uint8_t>(16 + 16 * (frameNumber % 14));
}

// Unplugged cameras stay in the map, so a non-null result does not mean that the camera is
// present.
FakeCameraPort::Camera* FakeCameraPort::find(const std::string& id) {
  auto it = cameras_.find(id);
  return it == cameras_.end() ? nullptr : &it->second;
}

std::vector<CameraInfo> FakeCameraPort::list() {
  std::lock_guard lock(mutex_);
  std::vector<const Camera*> present;
  for (const auto& [id, camera] : cameras_) {
    if (camera.present) present.push_back(&camera);
  }
  // The map orders ids as text, which would put "fake-camera-10" before "fake-camera-2".
  std::sort(present.begin(), present.end(),
            [](const Camera* a, const Camera* b) { return a->index < b->index; });
  std::vector<CameraInfo> out;
  for (const Camera* camera : present) {
    out.push_back({idOf(camera->index), "Fake camera " + std::to_string(camera->index)});
  }
  return out;
}

bool FakeCameraPort::canOpen(const std::string& id) {
  std::lock_guard lock(mutex_);
  Camera* camera = find(id);
  return camera != nullptr && camera->present && camera->accessible;
}

std::shared_ptr<CameraStream> FakeCameraPort::open(const std::string& id) {
  std::lock_guard lock(mutex_);
  Camera* camera = find(id);
  if (camera == nullptr || !camera->present || !camera->accessible) return nullptr;
  ++camera->opens;
  // Frames allowed before the opening are discarded, so a test has to open the stream before it
  // calls `emitFrames`.
  camera->pending = 0;
  auto stream = std::make_shared<Stream>(this, id, camera->generation);
  streams_.push_back(stream.get());
  return stream;
}

void FakeCameraPort::setDevicesChanged(std::function<void()> changed) {
  std::lock_guard lock(mutex_);
  devicesChanged_ = std::move(changed);
}

// Pokes under the lock, because a stream being destroyed edits the same list, but calls the
// callback after releasing it, as the callback may ask for `list`.
void FakeCameraPort::notifyChanged() {
  std::function<void()> changed;
  {
    std::lock_guard lock(mutex_);
    for (Stream* stream : streams_) stream->poke();
    changed = devicesChanged_;
  }
  if (changed) changed();
}

void FakeCameraPort::plug(int index) {
  {
    std::lock_guard lock(mutex_);
    // A camera that returns keeps its earlier record, including its control values and open count.
    // Plugging one that is already present changes nothing and notifies nobody.
    auto [it, inserted] = cameras_.try_emplace(idOf(index));
    if (!inserted && it->second.present) return;
    it->second.index = index;
    it->second.present = true;
  }
  notifyChanged();
}

void FakeCameraPort::unplug(int index) {
  {
    std::lock_guard lock(mutex_);
    Camera* camera = find(idOf(index));
    if (camera == nullptr || !camera->present) return;
    camera->present = false;
    // A stream opened at generation 0 fails from here on, even if the camera is plugged in again
    // before the stream looks: the record then says 1.
    ++camera->generation;
  }
  notifyChanged();
}

void FakeCameraPort::setAccessible(int index, bool accessible) {
  std::lock_guard lock(mutex_);
  if (Camera* camera = find(idOf(index))) camera->accessible = accessible;
}

void FakeCameraPort::emitFrames(int index, int n) {
  std::lock_guard lock(mutex_);
  Camera* camera = find(idOf(index));
  if (camera == nullptr) return;
  camera->pending += n;
  for (Stream* stream : streams_) {
    if (stream->cameraId() == idOf(index)) stream->poke();
  }
}

void FakeCameraPort::setBeforeFrame(std::function<void(const std::string&)> hook) {
  std::lock_guard lock(mutex_);
  beforeFrame_ = std::move(hook);
}

int FakeCameraPort::openCount(const std::string& id) {
  std::lock_guard lock(mutex_);
  Camera* camera = find(id);
  return camera == nullptr ? 0 : camera->opens;
}

// Writes the record directly, past both the `supports` check and the failure flags.
void FakeCameraPort::setControl(int index, CameraControl control, std::optional<int32_t> value) {
  std::lock_guard lock(mutex_);
  if (Camera* camera = find(idOf(index))) {
    (control == CameraControl::exposure ? camera->exposure : camera->whiteBalance) = value;
  }
}

std::optional<int32_t> FakeCameraPort::controlValue(int index, CameraControl control) {
  std::lock_guard lock(mutex_);
  Camera* camera = find(idOf(index));
  if (camera == nullptr) return std::nullopt;
  return control == CameraControl::exposure ? camera->exposure : camera->whiteBalance;
}

void FakeCameraPort::failSets(int index, CameraControl control, bool fail) {
  std::lock_guard lock(mutex_);
  if (Camera* camera = find(idOf(index))) {
    (control == CameraControl::exposure ? camera->failExposure : camera->failWhiteBalance) = fail;
  }
}

}  // namespace lumora::app::camera
