// The seam between Looks and the app's camera: the camera list, the active camera, its frames.
// The engine's camera host implements it; tests use testing/camera.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/base/runtime/clock.h"
#include "engine/base/runtime/event.h"
#include "engine/base/runtime/task.h"
#include "engine/looks/camera/camera_bitmap.h"

namespace lumora::looks {

enum class CameraPixelFormat : int { Bgra = 0, Yuyv = 1, Nv12 = 2 };

// One frame as the app delivered it. The planes are borrowed: valid only during the
// CameraFrameArrived call that carries the frame.
struct NativeCameraFrame {
  std::int32_t Width = 0;
  std::int32_t Height = 0;
  CameraPixelFormat PixelFormat = CameraPixelFormat::Bgra;
  bool FullRange = true;
  std::span<const std::uint8_t> Plane{};  // BGRA, YUYV, or NV12 luma
  std::int32_t Stride = 0;
  std::span<const std::uint8_t> ChromaPlane{};  // NV12 only
  std::int32_t ChromaStride = 0;

  // Converts into `buffer` (width × height × 4 bytes, replaced only when its length differs) and
  // returns a bitmap over it, stamped with the clock's wall time.
  CameraBitmap CopyBgra8(std::shared_ptr<std::vector<std::uint8_t>>& buffer,
                         const core::IClock& clock) const;
  // Converts into `destination`, which holds width × height × 4 bytes.
  void WriteBgra(std::span<std::uint8_t> destination) const;
  // width × height × 4; std::length_error when it does not fit in 32 bits.
  std::size_t BgraLength() const;

  // A full-range BGRA frame over the app's pixels; none unless the pixels are there, the size is
  // positive, rows hold 4 × width bytes and the frame's extent fits in 32 bits.
  static std::optional<NativeCameraFrame> OverBgra(const std::uint8_t* pixels, std::int32_t width,
                                                   std::int32_t height, std::int32_t row_bytes);
};

class ICamera {
 public:
  virtual ~ICamera() = default;
  virtual std::string Id() const = 0;
  virtual std::string Name() const = 0;
};

class ICameraService {
 public:
  virtual ~ICameraService() = default;
  virtual bool IsAccessDenied() const = 0;
  virtual std::shared_ptr<ICamera> ActiveCamera() const = 0;
  virtual bool IsActiveCameraRunning() const = 0;
  virtual core::Task<std::vector<std::shared_ptr<ICamera>>> GetCamerasAsync() = 0;
  virtual core::Task<void> SetActiveCameraAsync(std::shared_ptr<ICamera> camera) = 0;
  virtual core::Task<void> StartCameraAsync() = 0;
  virtual core::Task<void> StopCameraAsync() = 0;
  // True when the last frame arrived less than 1 s ago and, when a size is given, has that size.
  virtual bool MatchesRecentFrame(std::optional<std::int32_t> width,
                                  std::optional<std::int32_t> height) const = 0;

  // Raised on the thread that made the change.
  core::Event<> ActiveCameraChanged;
  core::Event<> AccessChanged;
  // Raised on the capture thread; the frame's planes are valid only during the call.
  core::Event<ICameraService*, NativeCameraFrame> CameraFrameArrived;
};

}  // namespace lumora::looks
