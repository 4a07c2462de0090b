// The V4L2 backend against a v4l2loopback device: YUYV frames written into its output side come
// back through the port. Skips where no such device exists (the module cannot be loaded here).
#include "app/platform/camera/v4l2_camera_port.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <QtTest>
#include <atomic>
#include <chrono>
#include <thread>

using namespace lumora::app::camera;

class V4l2CameraPortTest : public QObject {
  Q_OBJECT

 private slots:
  void readsFramesWrittenIntoLoopback() {
    V4l2CameraPort port;
    std::optional<V4l2CameraPort::Node> loopback;
    for (const auto& node : port.nodes()) {
      if (node.driver == "v4l2 loopback") loopback = node;
    }
    if (!loopback) QSKIP("no v4l2loopback device: load the v4l2loopback module to run this test");

    constexpr int kWidth = 640;
    constexpr int kHeight = 480;
    const int writer = ::open(loopback->path.c_str(), O_RDWR | O_CLOEXEC);
    QVERIFY(writer >= 0);
    v4l2_format fmt{};
    fmt.type = V4L2_BUF_TYPE_VIDEO_OUTPUT;
    fmt.fmt.pix.width = kWidth;
    fmt.fmt.pix.height = kHeight;
    fmt.fmt.pix.pixelformat = V4L2_PIX_FMT_YUYV;
    fmt.fmt.pix.field = V4L2_FIELD_NONE;
    fmt.fmt.pix.bytesperline = kWidth * 2;
    fmt.fmt.pix.sizeimage = kWidth * kHeight * 2;
    QVERIFY(::ioctl(writer, VIDIOC_S_FMT, &fmt) == 0);
    std::atomic<bool> done{false};
    std::thread feed([&] {
      std::vector<uint8_t> frame(static_cast<size_t>(kWidth) * kHeight * 2);
      for (size_t i = 0; i < frame.size(); i += 2) frame[i] = 81, frame[i + 1] = i % 4 ? 240 : 90;
      for (int n = 0; n < 300 && !done; ++n) {
        [[maybe_unused]] ssize_t w = ::write(writer, frame.data(), frame.size());
        std::this_thread::sleep_for(std::chrono::milliseconds(33));
      }
    });

    std::shared_ptr<CameraStream> stream = port.open(loopback->info.id);
    QVERIFY(stream != nullptr);
    QCOMPARE(stream->format().width, kWidth);
    QCOMPARE(stream->format().height, kHeight);
    const int wake = ::eventfd(0, EFD_CLOEXEC);
    int frames = 0;
    RawFrame last;
    std::vector<uint8_t> copy;
    for (int i = 0; i < 200 && frames < 3; ++i) {
      const auto result = stream->waitFrame(wake, [&](const RawFrame& f) {
        ++frames;
        last = f;
        copy.assign(f.data, f.data + std::min<size_t>(f.size, 4));
        last.data = copy.data();
      });
      QVERIFY(result != CameraStream::Wait::failed);
    }
    done = true;
    feed.join();
    ::close(wake);
    ::close(writer);
    QCOMPARE(frames, 3);
    QCOMPARE(last.width, kWidth);
    QCOMPARE(last.format, PixelFormat::yuyv);
    QCOMPARE(copy[0], uint8_t(81));
    QCOMPARE(copy[1], uint8_t(90));
  }
};

QTEST_APPLESS_MAIN(V4l2CameraPortTest)
#include "v4l2_camera_port_test.moc"
