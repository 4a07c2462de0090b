// The cameras the app can open for the engine: a port lists them, opens one as a stream, and the
// stream delivers raw frames and reads and sets the two controls the engine holds. The V4L2
// backend and the fake port implement it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lumora::app::camera {

struct CameraInfo {
  std::string id;    // stable across reconnects (the by-id link name where there is one)
  std::string name;  // shown to the user
  bool operator==(const CameraInfo&) const = default;
};

enum class PixelFormat { yuyv, bgr24 };

// One frame as the device delivered it; valid only during the delivery call.
struct RawFrame {
  PixelFormat format = PixelFormat::yuyv;
  const uint8_t* data = nullptr;
  size_t size = 0;
  int width = 0;
  int height = 0;
  int bytesPerLine = 0;
};

struct StreamFormat {
  std::string fourcc;  // the device's own pixel format, "?" when not ASCII
  uint32_t rateNumerator = 0;
  uint32_t rateDenominator = 1;
  int width = 0;
  int height = 0;
};

enum class CameraControl { exposure, whiteBalance };

// The V4L2 values the capture compares with; the fake port uses the same numbers.
inline constexpr int32_t kExposureAuto = 0;
inline constexpr int32_t kExposureManual = 1;
inline constexpr int32_t kExposureShutterPriority = 2;
inline constexpr int32_t kExposureAperturePriority = 3;

class CameraStream {
 public:
  enum class Wait { frame, woken, failed };

  virtual ~CameraStream() = default;
  virtual const std::string& cameraId() const = 0;
  virtual const StreamFormat& format() const = 0;
  // Waits for the next frame (handing it to `deliver`) or for `wakeFd` to become readable.
  // `failed`: the device vanished or errored; the stream delivers nothing more.
  virtual Wait waitFrame(int wakeFd, const std::function<void(const RawFrame&)>& deliver) = 0;

  // The control's current value; none when the camera has no such control or cannot read it.
  // Thread-safe against waitFrame.
  virtual std::optional<int32_t> control(CameraControl control) = 0;
  // Whether the control exists and accepts `value` (a menu entry the camera offers).
  virtual bool supports(CameraControl control, int32_t value) = 0;
  // False when the camera refused the value.
  virtual bool setControl(CameraControl control, int32_t value) = 0;
};

class CameraPort {
 public:
  virtual ~CameraPort() = default;
  virtual std::vector<CameraInfo> list() = 0;
  // Whether the camera's node can be opened by this process now.
  virtual bool canOpen(const std::string& id) = 0;
  // Opens the camera, picks its format and starts streaming; null when any of it fails.
  virtual std::shared_ptr<CameraStream> open(const std::string& id) = 0;
  // Called on a thread of the port's whenever a camera was plugged in or unplugged; set once,
  // before the first change can matter.
  virtual void setDevicesChanged(std::function<void()> changed) = 0;
};

}  // namespace lumora::app::camera
