#include "app/platform/camera/v4l2_camera_port.h"

#include <fcntl.h>
#include <libudev.h>
#include <libv4l2.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace lumora::app::camera {

namespace {

constexpr int kWantWidth = 1280;
constexpr int kWantHeight = 720;
constexpr int kBufferCount = 4;

int Xioctl(int fd, unsigned long request, void* arg) {
  int r;
  do {
    r = v4l2_ioctl(fd, request, arg);
  } while (r < 0 && errno == EINTR);
  return r;
}

uint32_t ControlId(CameraControl control) {
  return control == CameraControl::exposure ? V4L2_CID_EXPOSURE_AUTO : V4L2_CID_AUTO_WHITE_BALANCE;
}

std::string FourCc(uint32_t code) {
  std::string text;
  for (int shift : {0, 8, 16, 24}) {
    const auto c = static_cast<unsigned char>((code >> shift) & 0xff);
    if (c < 0x20 || c > 0x7e) return "?";
    text += static_cast<char>(c);
  }
  return text;
}

// Capture and streaming, from the node's own capabilities (not the whole device's).
bool IsCaptureNode(const v4l2_capability& cap) {
  const uint32_t caps =
      (cap.capabilities & V4L2_CAP_DEVICE_CAPS) != 0 ? cap.device_caps : cap.capabilities;
  return (caps & V4L2_CAP_VIDEO_CAPTURE) != 0 && (caps & V4L2_CAP_STREAMING) != 0;
}

std::string Basename(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

struct Size {
  int width;
  int height;
};

// The size nearest 1280 x 720 not above it, else the smallest above it.
Size ChooseSize(const std::vector<Size>& sizes) {
  const Size* below = nullptr;
  const Size* above = nullptr;
  for (const Size& s : sizes) {
    const int64_t area = static_cast<int64_t>(s.width) * s.height;
    if (s.width <= kWantWidth && s.height <= kWantHeight) {
      if (below == nullptr || area > static_cast<int64_t>(below->width) * below->height) {
        below = &s;
      }
    } else if (above == nullptr || area < static_cast<int64_t>(above->width) * above->height) {
      above = &s;
    }
  }
  if (below != nullptr) return *below;
  if (above != nullptr) return *above;
  return {kWantWidth, kWantHeight};
}

std::vector<Size> FrameSizes(int fd, uint32_t pixelFormat) {
  std::vector<Size> sizes;
  v4l2_frmsizeenum e{};
  e.pixel_format = pixelFormat;
  for (e.index = 0; Xioctl(fd, VIDIOC_ENUM_FRAMESIZES, &e) == 0; ++e.index) {
    if (e.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
      sizes.push_back({static_cast<int>(e.discrete.width), static_cast<int>(e.discrete.height)});
    } else {
      const auto& s = e.stepwise;
      sizes.push_back(
          {static_cast<int>(std::clamp<uint32_t>(kWantWidth, s.min_width, s.max_width)),
           static_cast<int>(std::clamp<uint32_t>(kWantHeight, s.min_height, s.max_height))});
      break;
    }
  }
  return sizes;
}

bool Offers30(int fd, uint32_t pixelFormat, uint32_t width, uint32_t height) {
  v4l2_frmivalenum e{};
  e.pixel_format = pixelFormat;
  e.width = width;
  e.height = height;
  for (e.index = 0; Xioctl(fd, VIDIOC_ENUM_FRAMEINTERVALS, &e) == 0; ++e.index) {
    if (e.type == V4L2_FRMIVAL_TYPE_DISCRETE) {
      if (e.discrete.numerator != 0 && e.discrete.denominator == 30 * e.discrete.numerator) {
        return true;
      }
    } else {
      // 1/30 s within the range: min <= 1/30 <= max.
      const auto& s = e.stepwise;
      return static_cast<uint64_t>(s.min.numerator) * 30 <= s.min.denominator &&
             static_cast<uint64_t>(s.max.numerator) * 30 >= s.max.denominator;
    }
  }
  return false;
}

class V4l2Stream : public CameraStream {
 public:
  V4l2Stream(std::string id, int fd) : id_(std::move(id)), fd_(fd) {}
  ~V4l2Stream() override {
    if (streaming_) {
      v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
      Xioctl(fd_, VIDIOC_STREAMOFF, &type);
    }
    for (const Buffer& b : buffers_) v4l2_munmap(b.start, b.length);
    v4l2_close(fd_);
  }

  // Format, buffers and streaming; false when the camera refuses any of it.
  bool setUp() {
    bool yuyv = false;
    v4l2_fmtdesc desc{};
    desc.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    for (desc.index = 0; Xioctl(fd_, VIDIOC_ENUM_FMT, &desc) == 0; ++desc.index) {
      if (desc.pixelformat == V4L2_PIX_FMT_YUYV && (desc.flags & V4L2_FMT_FLAG_EMULATED) == 0) {
        yuyv = true;
      }
    }
    pixel_ = yuyv ? PixelFormat::yuyv : PixelFormat::bgr24;
    const uint32_t code = yuyv ? V4L2_PIX_FMT_YUYV : V4L2_PIX_FMT_BGR24;
    const Size size = ChooseSize(FrameSizes(fd_, code));

    v4l2_format fmt{};
    fmt.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    fmt.fmt.pix.width = static_cast<uint32_t>(size.width);
    fmt.fmt.pix.height = static_cast<uint32_t>(size.height);
    fmt.fmt.pix.pixelformat = code;
    fmt.fmt.pix.field = V4L2_FIELD_ANY;
    if (Xioctl(fd_, VIDIOC_S_FMT, &fmt) < 0 || fmt.fmt.pix.pixelformat != code) return false;
    width_ = static_cast<int>(fmt.fmt.pix.width);
    height_ = static_cast<int>(fmt.fmt.pix.height);
    const int bpp = yuyv ? 2 : 3;
    bytesPerLine_ = std::max<int>(static_cast<int>(fmt.fmt.pix.bytesperline), width_ * bpp);

    if (Offers30(fd_, code, fmt.fmt.pix.width, fmt.fmt.pix.height)) {
      v4l2_streamparm parm{};
      parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
      parm.parm.capture.timeperframe = {1, 30};
      Xioctl(fd_, VIDIOC_S_PARM, &parm);
    }
    v4l2_streamparm parm{};
    parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    uint32_t numerator = 0;
    uint32_t denominator = 1;
    if (Xioctl(fd_, VIDIOC_G_PARM, &parm) == 0) {
      numerator = parm.parm.capture.timeperframe.denominator;
      denominator = std::max<uint32_t>(1, parm.parm.capture.timeperframe.numerator);
    }
    // The device's own format, past libv4l2's conversion.
    v4l2_format native{};
    native.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    const uint32_t nativeCode =
        ::ioctl(fd_, VIDIOC_G_FMT, &native) == 0 ? native.fmt.pix.pixelformat : code;
    format_ = StreamFormat{FourCc(nativeCode), numerator, denominator, width_, height_};

    // A camera that mirrors by default would hand the engine a flipped face.
    v4l2_queryctrl flip{};
    flip.id = V4L2_CID_HFLIP;
    if (Xioctl(fd_, VIDIOC_QUERYCTRL, &flip) == 0 && (flip.flags & V4L2_CTRL_FLAG_DISABLED) == 0) {
      v4l2_control off{V4L2_CID_HFLIP, 0};
      Xioctl(fd_, VIDIOC_S_CTRL, &off);
    }

    v4l2_requestbuffers req{};
    req.count = kBufferCount;
    req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    req.memory = V4L2_MEMORY_MMAP;
    if (Xioctl(fd_, VIDIOC_REQBUFS, &req) < 0 || req.count == 0) return false;
    for (uint32_t i = 0; i < req.count; ++i) {
      v4l2_buffer buf{};
      buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
      buf.memory = V4L2_MEMORY_MMAP;
      buf.index = i;
      if (Xioctl(fd_, VIDIOC_QUERYBUF, &buf) < 0) return false;
      void* start =
          v4l2_mmap(nullptr, buf.length, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, buf.m.offset);
      if (start == MAP_FAILED) return false;
      buffers_.push_back({start, buf.length});
      if (Xioctl(fd_, VIDIOC_QBUF, &buf) < 0) return false;
    }
    v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (Xioctl(fd_, VIDIOC_STREAMON, &type) < 0) return false;
    streaming_ = true;
    return true;
  }

  const std::string& cameraId() const override { return id_; }
  const StreamFormat& format() const override { return format_; }

  Wait waitFrame(int wakeFd, const std::function<void(const RawFrame&)>& deliver) override {
    pollfd fds[2] = {{fd_, POLLIN, 0}, {wakeFd, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) return errno == EINTR ? Wait::frame : Wait::failed;
    if (fds[1].revents & POLLIN) return Wait::woken;
    if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) return Wait::failed;
    if ((fds[0].revents & POLLIN) == 0) return Wait::frame;
    v4l2_buffer buf{};
    buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    buf.memory = V4L2_MEMORY_MMAP;
    if (Xioctl(fd_, VIDIOC_DQBUF, &buf) < 0) return errno == EAGAIN ? Wait::frame : Wait::failed;
    if (buf.index < buffers_.size()) {
      const Buffer& b = buffers_[buf.index];
      const size_t used = buf.bytesused != 0 ? std::min<size_t>(buf.bytesused, b.length) : b.length;
      deliver(RawFrame{pixel_, static_cast<const uint8_t*>(b.start), used, width_, height_,
                       bytesPerLine_});
    }
    return Xioctl(fd_, VIDIOC_QBUF, &buf) < 0 ? Wait::failed : Wait::frame;
  }

  std::optional<int32_t> control(CameraControl control) override {
    if (!query(control)) return std::nullopt;
    v4l2_control c{ControlId(control), 0};
    if (Xioctl(fd_, VIDIOC_G_CTRL, &c) < 0) return std::nullopt;
    return c.value;
  }

  bool supports(CameraControl control, int32_t value) override {
    const std::optional<v4l2_queryctrl> q = query(control);
    if (!q || value < q->minimum || value > q->maximum) return false;
    if (q->type != V4L2_CTRL_TYPE_MENU && q->type != V4L2_CTRL_TYPE_INTEGER_MENU) return true;
    v4l2_querymenu menu{};
    menu.id = q->id;
    menu.index = static_cast<uint32_t>(value);
    return Xioctl(fd_, VIDIOC_QUERYMENU, &menu) == 0;
  }

  bool setControl(CameraControl control, int32_t value) override {
    v4l2_control c{ControlId(control), value};
    return Xioctl(fd_, VIDIOC_S_CTRL, &c) == 0;
  }

 private:
  struct Buffer {
    void* start;
    size_t length;
  };

  std::optional<v4l2_queryctrl> query(CameraControl control) {
    v4l2_queryctrl q{};
    q.id = ControlId(control);
    if (Xioctl(fd_, VIDIOC_QUERYCTRL, &q) < 0 || (q.flags & V4L2_CTRL_FLAG_DISABLED) != 0) {
      return std::nullopt;
    }
    return q;
  }

  const std::string id_;
  const int fd_;
  PixelFormat pixel_ = PixelFormat::yuyv;
  int width_ = 0;
  int height_ = 0;
  int bytesPerLine_ = 0;
  StreamFormat format_;
  std::vector<Buffer> buffers_;
  bool streaming_ = false;
};

}  // namespace

V4l2CameraPort::V4l2CameraPort() : stopFd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
  // Receiving before the constructor returns, so no plug after it is missed.
  monitorUdev_ = udev_new();
  if (monitorUdev_ != nullptr) {
    udev_monitor* mon = udev_monitor_new_from_netlink(monitorUdev_, "udev");
    if (mon != nullptr) {
      udev_monitor_filter_add_match_subsystem_devtype(mon, "video4linux", nullptr);
      if (udev_monitor_enable_receiving(mon) < 0) {
        udev_monitor_unref(mon);
        mon = nullptr;
      }
    }
    monitorHandle_ = mon;
  }
  monitor_ = std::thread([this] { monitor(); });
  ::pthread_setname_np(monitor_.native_handle(), "lumora-v4l2-udev");
}

V4l2CameraPort::~V4l2CameraPort() {
  const uint64_t one = 1;
  [[maybe_unused]] ssize_t n = ::write(stopFd_, &one, sizeof one);
  monitor_.join();
  ::close(stopFd_);
  if (monitorHandle_ != nullptr) udev_monitor_unref(monitorHandle_);
  if (monitorUdev_ != nullptr) udev_unref(monitorUdev_);
}

std::vector<V4l2CameraPort::Node> V4l2CameraPort::nodes() {
  std::vector<Node> out;
  // A context per call: libudev objects are not shared between threads.
  udev* context = udev_new();
  if (context == nullptr) return out;
  udev_enumerate* e = udev_enumerate_new(context);
  udev_enumerate_add_match_subsystem(e, "video4linux");
  udev_enumerate_scan_devices(e);
  udev_list_entry* entry;
  udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(e)) {
    udev_device* dev = udev_device_new_from_syspath(context, udev_list_entry_get_name(entry));
    if (dev == nullptr) continue;
    const char* devnode = udev_device_get_devnode(dev);
    if (devnode != nullptr) {
      Node node;
      node.path = devnode;
      bool capture = false;
      const int fd = ::open(devnode, O_RDWR | O_NONBLOCK | O_CLOEXEC);
      if (fd >= 0) {
        v4l2_capability cap{};
        if (::ioctl(fd, VIDIOC_QUERYCAP, &cap) == 0 && IsCaptureNode(cap)) {
          capture = true;
          node.info.name = reinterpret_cast<const char*>(cap.card);
          node.driver = reinterpret_cast<const char*>(cap.driver);
        }
        ::close(fd);
      } else if (const char* caps = udev_device_get_property_value(dev, "ID_V4L_CAPABILITIES")) {
        // A node this user may not open is still listed, from udev's own probe.
        capture = std::strstr(caps, ":capture:") != nullptr;
        const char* product = udev_device_get_property_value(dev, "ID_V4L_PRODUCT");
        node.info.name = product != nullptr ? product : Basename(devnode);
      }
      if (capture) {
        std::string byId;
        std::string byPath;
        std::vector<std::string> links;
        udev_list_entry* link;
        udev_list_entry_foreach(link, udev_device_get_devlinks_list_entry(dev)) {
          links.emplace_back(udev_list_entry_get_name(link));
        }
        // The same links as one property, where the udev database carries only that.
        if (const char* all = udev_device_get_property_value(dev, "DEVLINKS")) {
          std::string text = all;
          for (size_t start = 0; start < text.size();) {
            const size_t end = std::min(text.find(' ', start), text.size());
            if (end > start) links.push_back(text.substr(start, end - start));
            start = end + 1;
          }
        }
        for (const std::string& name : links) {
          if (byId.empty() && name.rfind("/dev/v4l/by-id/", 0) == 0) byId = Basename(name);
          if (byPath.empty() && name.rfind("/dev/v4l/by-path/", 0) == 0) byPath = Basename(name);
        }
        node.info.id = !byId.empty() ? byId : (!byPath.empty() ? byPath : node.path);
        out.push_back(std::move(node));
      }
    }
    udev_device_unref(dev);
  }
  udev_enumerate_unref(e);
  udev_unref(context);
  std::sort(out.begin(), out.end(), [](const Node& a, const Node& b) { return a.path < b.path; });
  return out;
}

std::vector<CameraInfo> V4l2CameraPort::list() {
  std::vector<CameraInfo> out;
  for (Node& node : nodes()) out.push_back(std::move(node.info));
  return out;
}

bool V4l2CameraPort::canOpen(const std::string& id) {
  for (const Node& node : nodes()) {
    if (node.info.id == id) return ::access(node.path.c_str(), R_OK | W_OK) == 0;
  }
  return false;
}

std::shared_ptr<CameraStream> V4l2CameraPort::open(const std::string& id) {
  for (const Node& node : nodes()) {
    if (node.info.id != id) continue;
    const int fd = v4l2_open(node.path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    auto stream = std::make_shared<V4l2Stream>(id, fd);
    if (!stream->setUp()) return nullptr;
    return stream;
  }
  return nullptr;
}

void V4l2CameraPort::setDevicesChanged(std::function<void()> changed) {
  std::lock_guard lock(mutex_);
  changed_ = std::move(changed);
}

void V4l2CameraPort::monitor() {
  udev_monitor* mon = monitorHandle_;
  const int monFd = mon != nullptr ? udev_monitor_get_fd(mon) : -1;
  for (;;) {
    pollfd fds[2] = {{stopFd_, POLLIN, 0}, {monFd, POLLIN, 0}};
    if (::poll(fds, monFd >= 0 ? 2 : 1, -1) < 0 && errno != EINTR) break;
    if (fds[0].revents & POLLIN) break;
    if ((fds[1].revents & POLLIN) == 0) continue;
    if (udev_device* dev = udev_monitor_receive_device(mon)) udev_device_unref(dev);
    std::function<void()> changed;
    {
      std::lock_guard lock(mutex_);
      changed = changed_;
    }
    if (changed) changed();
  }
}

}  // namespace lumora::app::camera
