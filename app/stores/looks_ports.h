// What the Looks store asks of the world, each behind an interface so tests run on virtual time
// with a scripted camera and permission: the clocks and the preview's timer, the camera
// capture's latest frame, and the camera permission.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <optional>

#include "app/platform/camera/camera_capture.h"

namespace lumora::app {

class LooksClock {
 public:
  virtual ~LooksClock() = default;
  // Wall-clock seconds since 1970; may jump when the clock is set.
  virtual double wallNow() const = 0;
  // Monotonic milliseconds.
  virtual int64_t monotonicMs() const = 0;
  // Runs `work` once after `ms` on the main thread, unless `context` is gone by then.
  virtual void after(int64_t ms, QObject* context, std::function<void()> work) = 0;
};

class QtLooksClock final : public LooksClock {
 public:
  QtLooksClock() { started_.start(); }
  double wallNow() const override { return camera::WallClockSeconds(); }
  int64_t monotonicMs() const override { return started_.elapsed(); }
  void after(int64_t ms, QObject* context, std::function<void()> work) override {
    // A precise timer: the preview's passes are every 0.3 s with no tolerance.
    QTimer::singleShot(std::chrono::milliseconds(ms), Qt::PreciseTimer, context, std::move(work));
  }

 private:
  QElapsedTimer started_;
};

// The camera capture as the Looks store uses it.
class LooksCamera {
 public:
  using RequestId = camera::CameraCapture::RequestId;
  virtual ~LooksCamera() = default;
  virtual void activate() = 0;
  virtual std::optional<camera::CameraFrameInfo> frameInfo() const = 0;
  virtual bool isCurrentRequest(const RequestId& request) const = 0;
};

class CaptureLooksCamera final : public LooksCamera {
 public:
  explicit CaptureLooksCamera(camera::CameraCapture& capture) : capture_(capture) {}
  void activate() override { capture_.activate(); }
  std::optional<camera::CameraFrameInfo> frameInfo() const override { return capture_.frameInfo(); }
  bool isCurrentRequest(const RequestId& request) const override {
    return capture_.isCurrentRequest(request);
  }

 private:
  camera::CameraCapture& capture_;
};

// The camera permission: not determined 0, restricted 1, denied 2, authorized 3.
class CameraPermission {
 public:
  virtual ~CameraPermission() = default;
  virtual int status() const = 0;
  // Asks the user; `done` gets the answer on the main thread.
  virtual void request(std::function<void(bool)> done) = 0;
};

// Linux has no camera permission: whoever may open the device node may capture.
class LinuxCameraPermission final : public CameraPermission {
 public:
  int status() const override { return 3; }
  void request(std::function<void(bool)> done) override { done(true); }
};

}  // namespace lumora::app
