// USB lights as hidraw devices under their USB parents in umockdev's fake sysfs, plugged and
// unplugged with uevents, for the app's USB tests (run under umockdev-wrapper). Include
// <umockdev.h> before any Qt header: Qt's keyword macros clash with GLib's.
#pragma once

#include <sys/stat.h>
#include <umockdev.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include "app/platform/usb_light_access.h"
#include "testing/qt/as_user.h"

namespace lumora::testing {

class HidrawTestbed {
 public:
  // An ordinary user, not the nodes' owner or in their group.
  static constexpr uid_t kUser = 4242;

  HidrawTestbed() : bed_(umockdev_testbed_new()) {
    // The user a root test drops to must reach the nodes.
    gchar* root = umockdev_testbed_get_root_dir(bed_);
    ::chmod(root, 0755);
    g_free(root);
  }
  ~HidrawTestbed() {
    unplugAll();
    g_object_unref(bed_);
  }
  HidrawTestbed(const HidrawTestbed&) = delete;
  HidrawTestbed& operator=(const HidrawTestbed&) = delete;

  static bool preloaded() { return qgetenv("LD_PRELOAD").contains("umockdev-preload"); }

  // The store's node check as an ordinary user sees it. umockdev does not redirect faccessat, so
  // the node's /dev path is looked up in the testbed itself. A root test asks as kUser; any other
  // run is the nodes' owner, so the tests' modes refuse (0400) or allow (0666) both alike.
  static bool ordinaryUserMay(const QString& devnode) {
    const QByteArray path = qgetenv("UMOCKDEV_DIR") + QFile::encodeName(devnode);
    if (!runningAsRoot()) return app::UsbLightAccessStore::nodeAllows(path);
    return answerAsUser(kUser, [&path] { return app::UsbLightAccessStore::nodeAllows(path); })
        .value_or(false);
  }

  // The device node's path in the testbed.
  QString node(const QString& name) const {
    gchar* root = umockdev_testbed_get_root_dir(bed_);
    const QString path = QString::fromUtf8(root) + "/dev/" + name;
    g_free(root);
    return path;
  }

  // A light with the USB ids (hex) whose node `hidraw` has `mode`; its node's path.
  QString plug(const char* bus, const char* vendor, const char* product, const char* hidraw,
               mode_t mode) {
    const QByteArray usbName = QByteArray("usb") + bus;
    gchar* usb = umockdev_testbed_add_device(bed_, "usb", usbName.constData(), nullptr, "idVendor",
                                             vendor, "idProduct", product, nullptr, "DEVTYPE",
                                             "usb_device", nullptr);
    const QByteArray devname = QByteArray("/dev/") + hidraw;
    gchar* hid = umockdev_testbed_add_device(bed_, "hidraw", hidraw, usb, nullptr, "DEVNAME",
                                             devname.constData(), nullptr);
    const QString path = node(hidraw);
    if (!QFile::exists(path)) {
      QDir().mkpath(QFileInfo(path).path());
      QFile f(path);
      f.open(QIODevice::WriteOnly);
    }
    ::chmod(path.toLocal8Bit().constData(), mode);
    umockdev_testbed_uevent(bed_, hid, "add");
    added_ << QString::fromUtf8(hid) << QString::fromUtf8(usb);
    g_free(hid);
    g_free(usb);
    return path;
  }

  void unplugAll() {
    for (const QString& path : std::as_const(added_)) {
      umockdev_testbed_uevent(bed_, path.toUtf8().constData(), "remove");
      umockdev_testbed_remove_device(bed_, path.toUtf8().constData());
    }
    added_.clear();
  }

 private:
  UMockdevTestbed* bed_;
  QStringList added_;
};

}  // namespace lumora::testing
