// Cameras without hardware, for UI tests (LUMORA_FAKE_CAMERAS) and the capture's tests:
// "fake-camera-<i>" named "Fake camera <i>", 640 x 480 YUYV at 30 fps, every pixel Y = 16 + 16 x
// (frame number mod 14) with U = V = 128. Exposure and white balance are automatic until held.
// The hooks plug, unplug, lock a node and pace frames by hand.
#pragma once

#include <map>
#include <mutex>

#include "app/platform/camera/camera_port.h"

namespace lumora::app::camera {

class FakeCameraPort : public CameraPort {
 public:
  static constexpr int kWidth = 640;
  static constexpr int kHeight = 480;

  // `paced`: streams make a frame every 1/30 s by themselves; otherwise only `emitFrames` does.
  explicit FakeCameraPort(int count, bool paced = true);
  ~FakeCameraPort() override;

  static std::string idOf(int index);
  static uint8_t lumaOf(int64_t frameNumber);

  std::vector<CameraInfo> list() override;
  bool canOpen(const std::string& id) override;
  std::shared_ptr<CameraStream> open(const std::string& id) override;
  void setDevicesChanged(std::function<void()> changed) override;

  // Test hooks, any thread.
  void plug(int index);
  void unplug(int index);
  void setAccessible(int index, bool accessible);
  // Lets the open stream of camera `index` deliver `n` more frames (unpaced ports).
  void emitFrames(int index, int n);
  // Runs on the capture thread just before each frame is handed over.
  void setBeforeFrame(std::function<void(const std::string& id)> hook);
  int openCount(const std::string& id);
  // The camera's stored control value; absent control when `present` is false.
  void setControl(int index, CameraControl control, std::optional<int32_t> value);
  std::optional<int32_t> controlValue(int index, CameraControl control);
  // Makes every later set of the control fail (as a failing S_CTRL).
  void failSets(int index, CameraControl control, bool fail);

 private:
  class Stream;
  struct Camera {
    int index = 0;
    bool present = true;
    bool accessible = true;
    int opens = 0;
    std::optional<int32_t> exposure = kExposureAperturePriority;
    std::optional<int32_t> whiteBalance = 1;
    bool failExposure = false;
    bool failWhiteBalance = false;
    int pending = 0;          // frames allowed (unpaced)
    uint64_t generation = 0;  // bumped on unplug, so a stream of the old plug fails
  };

  Camera* find(const std::string& id);  // lock held
  void notifyChanged();

  const bool paced_;
  std::mutex mutex_;
  std::map<std::string, Camera> cameras_;
  std::function<void()> devicesChanged_;
  std::function<void(const std::string&)> beforeFrame_;
  std::vector<Stream*> streams_;  // open streams, poked by the hooks
};

}  // namespace lumora::app::camera
