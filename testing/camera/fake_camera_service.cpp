#include "testing/camera/fake_camera_service.h"

#include <chrono>
#include <stdexcept>
#include <utility>

namespace lumora::testing {

FakeCameraService::FakeCameraService(const core::IClock& clock,
                                     std::vector<std::shared_ptr<looks::ICamera>> cameras)
    : clock_(clock), cameras_(std::move(cameras)) {
  if (!cameras_.empty()) active_ = cameras_.front();
}

bool FakeCameraService::IsAccessDenied() const {
  std::lock_guard lock(mu_);
  return access_denied_;
}

std::shared_ptr<looks::ICamera> FakeCameraService::ActiveCamera() const {
  std::lock_guard lock(mu_);
  return active_;
}

bool FakeCameraService::IsActiveCameraRunning() const {
  std::lock_guard lock(mu_);
  return active_ != nullptr && running_;
}

core::Task<std::vector<std::shared_ptr<looks::ICamera>>> FakeCameraService::GetCamerasAsync() {
  std::vector<std::shared_ptr<looks::ICamera>> cameras;
  {
    std::lock_guard lock(mu_);
    cameras = cameras_;
  }
  co_return cameras;
}

core::Task<void> FakeCameraService::SetActiveCameraAsync(std::shared_ptr<looks::ICamera> camera) {
  SelectCamera(std::move(camera));
  co_return;
}

core::Task<void> FakeCameraService::StartCameraAsync() {
  std::string failure;
  {
    std::lock_guard lock(mu_);
    ++starts_;
    failure = std::exchange(start_failure_, {});
    if (failure.empty()) running_ = active_ != nullptr;
  }
  if (!failure.empty()) throw std::runtime_error(failure);
  co_return;
}

core::Task<void> FakeCameraService::StopCameraAsync() {
  std::string failure;
  {
    std::lock_guard lock(mu_);
    ++stops_;
    failure = std::exchange(stop_failure_, {});
    if (failure.empty()) running_ = false;
  }
  if (!failure.empty()) throw std::runtime_error(failure);
  co_return;
}

bool FakeCameraService::MatchesRecentFrame(std::optional<std::int32_t> width,
                                           std::optional<std::int32_t> height) const {
  std::lock_guard lock(mu_);
  if (!last_frame_at_ || clock_.Now() - *last_frame_at_ >= std::chrono::seconds(1)) return false;
  if (width && *width != last_width_) return false;
  if (height && *height != last_height_) return false;
  return true;
}

void FakeCameraService::SelectCamera(std::shared_ptr<looks::ICamera> camera) {
  {
    std::lock_guard lock(mu_);
    if (camera != active_) {
      active_ = std::move(camera);
      running_ = false;
      last_frame_at_.reset();
    }
  }
  ActiveCameraChanged.Raise();
}

void FakeCameraService::SetAccessDenied(bool denied) {
  {
    std::lock_guard lock(mu_);
    access_denied_ = denied;
  }
  AccessChanged.Raise();
}

void FakeCameraService::FailStart(std::string message) {
  std::lock_guard lock(mu_);
  start_failure_ = std::move(message);
}

void FakeCameraService::FailStop(std::string message) {
  std::lock_guard lock(mu_);
  stop_failure_ = std::move(message);
}

bool FakeCameraService::Deliver(const looks::NativeCameraFrame& frame) {
  {
    std::lock_guard lock(mu_);
    if (active_ == nullptr || !running_) return false;
    last_frame_at_ = clock_.Now();
    last_width_ = frame.Width;
    last_height_ = frame.Height;
  }
  CameraFrameArrived.Raise(this, frame);
  return true;
}

bool FakeCameraService::DeliverBgra(std::int32_t width, std::int32_t height,
                                    std::span<const std::uint8_t> pixels) {
  looks::NativeCameraFrame frame;
  frame.Width = width;
  frame.Height = height;
  frame.PixelFormat = looks::CameraPixelFormat::Bgra;
  frame.Plane = pixels;
  frame.Stride = width * 4;
  return Deliver(frame);
}

bool FakeCameraService::DeliverSolid(std::int32_t width, std::int32_t height, std::uint8_t b,
                                     std::uint8_t g, std::uint8_t r) {
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4);
  for (std::size_t i = 0; i < pixels.size(); i += 4) {
    pixels[i] = b;
    pixels[i + 1] = g;
    pixels[i + 2] = r;
    pixels[i + 3] = 255;
  }
  looks::NativeCameraFrame frame;
  frame.Width = width;
  frame.Height = height;
  frame.PixelFormat = looks::CameraPixelFormat::Bgra;
  frame.Plane = pixels;
  frame.Stride = width * 4;
  return Deliver(frame);
}

int FakeCameraService::StartCount() const {
  std::lock_guard lock(mu_);
  return starts_;
}

int FakeCameraService::StopCount() const {
  std::lock_guard lock(mu_);
  return stops_;
}

}  // namespace lumora::testing
