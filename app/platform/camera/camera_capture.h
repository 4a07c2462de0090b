// The camera the engine's Looks works from: lists the cameras for the engine, opens the one the
// engine asks for, hands every frame to it as BGRA, reports the format and the end of capture,
// and holds or releases a camera's automatic exposure and white balance while the engine
// measures. All capture work and frame delivery run on one thread of its own ("lumora-camera").
#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/platform/camera/camera_port.h"
#include "lumora/native.h"

namespace lumora::app::camera {

class LightingNative;

// The engine's camera reports, as bound from the library (null when absent).
struct CameraEngine {
  decltype(&lm_camera_devices) devices = nullptr;
  decltype(&lm_camera_format) format = nullptr;
  decltype(&lm_camera_frame) frame = nullptr;
  decltype(&lm_camera_stopped) stopped = nullptr;
};

using CameraSetHost = decltype(&lm_camera_set_host);

// Wall-clock seconds since 1970 at the system clock's full resolution: frames are stamped with
// it and the Looks page reads their age with it, so both sides stand on one clock.
inline double WallClockSeconds() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// The last delivered frame, for the Looks page.
struct CameraFrameInfo {
  std::string id;  // the camera the engine asked for
  int width = 0;
  int height = 0;
  double timestamp = 0;  // seconds since 1970
};

struct CameraPicture {
  int width = 0;
  int height = 0;
  int bytesPerRow = 0;
  std::vector<uint8_t> bgra;
};

class CameraCapture {
 public:
  using RequestId = std::array<uint64_t, 2>;

  using FrameInfo = CameraFrameInfo;
  using Picture = CameraPicture;

  // The process's capture: the fake port when LUMORA_FAKE_CAMERAS is set (that many cameras),
  // else V4L2; bound to the engine through LightingNative. Created on first use, never released.
  static CameraCapture& shared();

  CameraCapture(std::unique_ptr<CameraPort> port, CameraEngine engine);
  ~CameraCapture();
  CameraCapture(const CameraCapture&) = delete;
  CameraCapture& operator=(const CameraCapture&) = delete;

  // Registers the four host functions with the engine and publishes the camera list; only the
  // shared capture, once. Does nothing when the engine lacks the lighting or camera functions.
  void activate();
  void activateFrom(const LightingNative& native);
  // The same for any capture with the engine's registration function (tests pass their own).
  void activateWith(CameraSetHost setHost);

  bool isCurrentRequest(const RequestId& request) const;
  // True when the camera exists and its node can be opened; opening runs on the capture thread.
  bool start(const std::string& id);
  void stop();
  // 0 no camera delivering, 1 the control cannot be held here, 2 automatic, 3 held. `value` is
  // left as the engine set it: V4L2 gives no exposure time or colour temperature to report.
  int32_t read(int32_t control, double* value);
  // Holds (`automatic` false) or releases the control; takes the control lock.
  bool setAutomatic(int32_t control, bool automatic);

  std::optional<FrameInfo> frameInfo() const;
  // The latest converted frame, for the Looks preview.
  std::optional<Picture> latestFrame() const;
  // Runs `task` on the capture thread after everything queued before it.
  void post(std::function<void()> task);

 private:
  void publishDevices();
  void run(const std::string& id);
  void reportStopped();
  void clearCaptureDevice();                                         // controlLock_ held
  void restoreControls(CameraStream& device);                        // controlLock_ held
  bool restoreControl(CameraControl control, CameraStream& device);  // controlLock_ held
  void deliver(const RawFrame& frame);
  void loop();
  std::optional<CameraInfo> findCamera(const std::string& id);

  const std::unique_ptr<CameraPort> port_;
  const CameraEngine engine_;

  // Guards device_, frameInfo_, latest_ and requestID_; held only for short reads and writes.
  mutable std::mutex lock_;
  std::shared_ptr<CameraStream> device_;
  std::optional<FrameInfo> frameInfo_;
  std::optional<Picture> latest_;
  std::optional<RequestId> requestID_;

  // Taken before lock_, never after it.
  std::mutex controlLock_;
  std::map<std::string, int32_t> exposureBeforeHold_;
  std::map<std::string, int32_t> whiteBalanceBeforeHold_;

  // Capture thread only.
  std::optional<std::string> wanted_;
  std::optional<RequestId> queuedRequest_;
  std::shared_ptr<CameraStream> stream_;
  std::vector<uint8_t> converted_;

  std::mutex queueLock_;
  std::condition_variable queueCv_;
  std::deque<std::function<void()>> tasks_;
  bool quit_ = false;
  int wakeFd_ = -1;
  bool activated_ = false;
  std::thread thread_;
};

}  // namespace lumora::app::camera
