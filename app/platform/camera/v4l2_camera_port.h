// Cameras through V4L2: capture nodes found with libudev ("video4linux"), opened through libv4l2
// (which converts formats the device lacks), streamed with four mmap buffers. A udev monitor on
// a thread of its own announces plugs and unplugs.
#pragma once

#include <mutex>
#include <thread>

#include "app/platform/camera/camera_port.h"

struct udev;
struct udev_monitor;

namespace lumora::app::camera {

class V4l2CameraPort : public CameraPort {
 public:
  V4l2CameraPort();
  ~V4l2CameraPort() override;

  std::vector<CameraInfo> list() override;
  bool canOpen(const std::string& id) override;
  std::shared_ptr<CameraStream> open(const std::string& id) override;
  void setDevicesChanged(std::function<void()> changed) override;

  // A capture node with its id and the driver QUERYCAP names.
  struct Node {
    CameraInfo info;
    std::string path;
    std::string driver;
  };
  std::vector<Node> nodes();

 private:
  void monitor();

  std::mutex mutex_;
  std::function<void()> changed_;
  int stopFd_ = -1;
  // The monitor's own context: libudev objects stay on one thread at a time.
  udev* monitorUdev_ = nullptr;
  udev_monitor* monitorHandle_ = nullptr;
  std::thread monitor_;
};

}  // namespace lumora::app::camera
