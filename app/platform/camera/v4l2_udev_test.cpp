// The V4L2 port's camera list and hot-plug notice against umockdev's udev: capture nodes by
// udev's own probe (the fake nodes cannot be opened), their ids by-id, else by-path, else the
// node, and metadata nodes left out. Runs under umockdev-wrapper.
// GLib's headers first: Qt's keyword macros would clash with them.
#include <umockdev.h>
// clang-format off
#include "app/platform/camera/v4l2_camera_port.h"
// clang-format on

#include <QtTest>
#include <atomic>

#include "testing/eventually.h"

using namespace lumora::app::camera;
using lumora::testing::Eventually;

class V4l2UdevTest : public QObject {
  Q_OBJECT

  UMockdevTestbed* bed_ = nullptr;

  gchar* addNode(const char* name, const char* caps, const char* product, const char* links) {
    const QByteArray devname = QByteArray("/dev/") + name;
    return umockdev_testbed_add_device(bed_, "video4linux", name, nullptr, "name", product, nullptr,
                                       "DEVNAME", devname.constData(), "ID_V4L_CAPABILITIES", caps,
                                       "ID_V4L_PRODUCT", product, "DEVLINKS", links, nullptr);
  }

 private slots:
  void initTestCase() {
    QVERIFY2(qgetenv("LD_PRELOAD").contains("umockdev-preload"), "run under umockdev-wrapper");
    bed_ = umockdev_testbed_new();
  }
  void cleanupTestCase() { g_object_unref(bed_); }

  void listsCaptureNodesWithStableIds() {
    g_free(addNode("video0", ":capture:", "Desk Camera",
                   "/dev/v4l/by-path/pci-0000:00:14.0-usb-0:1:1.0-video-index0 "
                   "/dev/v4l/by-id/usb-Desk_Camera-video-index0"));
    g_free(addNode("video1", ":", "Desk Camera", "/dev/v4l/by-id/usb-Desk_Camera-video-index1"));
    g_free(addNode("video2", ":capture:", "Capture Card",
                   "/dev/v4l/by-path/pci-0000:03:00.0-video-index0"));
    g_free(addNode("video3", ":capture:", "Bare Node", ""));
    V4l2CameraPort port;
    const std::vector<CameraInfo> want = {
        {"usb-Desk_Camera-video-index0", "Desk Camera"},
        {"pci-0000:03:00.0-video-index0", "Capture Card"},
        {"/dev/video3", "Bare Node"},
    };
    const auto got = port.list();
    QString text;
    for (const auto& c : got) text += QString::fromStdString(c.id + "|" + c.name + ";");
    QVERIFY2(got == want, qPrintable(text));
    QVERIFY(!port.canOpen("usb-Desk_Camera-video-index0"));
    QVERIFY(port.open("usb-Desk_Camera-video-index0") == nullptr);
  }

  void plugIsAnnounced() {
    V4l2CameraPort port;
    std::atomic<int> changes{0};
    port.setDevicesChanged([&] { ++changes; });
    gchar* node = addNode("video7", ":capture:", "Plugged", "");
    umockdev_testbed_uevent(bed_, node, "add");
    QVERIFY(Eventually([&] { return changes.load() >= 1; }, std::chrono::seconds(5)));
    g_free(node);
  }
};

QTEST_GUILESS_MAIN(V4l2UdevTest)
#include "v4l2_udev_test.moc"
