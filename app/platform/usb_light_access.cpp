/*
 * Keeps a map of the supported lights' hidraw nodes and works out from it whether the user may
 * read and write them. A udev monitor and one enumeration at the start both feed attached(); the
 * monitor also feeds removed(). Each of these publishes the brands and then calls refresh(), which
 * judges the nodes again, as do a return to the app and the poll timer. needsAttention is derived,
 * not stored, so code that changes what it depends on takes its value before and compares after.
 * Apart from this, the device rule is copied out of the resources and a command is built to
 * install it.
 */
#include "app/platform/usb_light_access.h"

#include <fcntl.h>
#include <libudev.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QSaveFile>
#include <QSocketNotifier>
#include <array>
#include <string_view>

#include "app/engine/native_lib.h"

namespace lumora::app {
namespace {

struct Supported {
  int vendor;
  int product;
  UsbLightAccessStore::Brand brand;
};

constexpr std::array<Supported, 6> kSupported{{
    {0x046D, 0xC900, UsbLightAccessStore::Brand::litra},
    {0x046D, 0xC901, UsbLightAccessStore::Brand::litra},
    {0x046D, 0xB901, UsbLightAccessStore::Brand::litra},
    {0x046D, 0xC903, UsbLightAccessStore::Brand::litra},
    {0x046D, 0xB903, UsbLightAccessStore::Brand::litra},
    {0x0FD9, 0x00BC, UsbLightAccessStore::Brand::elgato},
}};

// sysfs gives these numbers as hexadecimal text without a prefix: "046d" becomes 0x046D, or 1133.
// A missing attribute gives -1, which matches no row of the table.
int hexProperty(udev_device* device, const char* name) {
  const char* text = udev_device_get_sysattr_value(device, name);
  return text != nullptr ? static_cast<int>(std::strtol(text, nullptr, 16)) : -1;
}

// The USB vendor and product of a hidraw device, from its USB device parent.
std::optional<UsbLightAccessStore::Brand> brandOfHidraw(udev_device* hidraw) {
  // The parent belongs to the hidraw device and lives as long as it does, so it is not released
  // here.
  udev_device* usb = udev_device_get_parent_with_subsystem_devtype(hidraw, "usb", "usb_device");
  if (usb == nullptr) return std::nullopt;
  return UsbLightAccessStore::brandOf(hexProperty(usb, "idVendor"), hexProperty(usb, "idProduct"));
}

bool ownRights(const QString& devnode) {
  return UsbLightAccessStore::nodeAllows(QFile::encodeName(devnode));
}

}  // namespace

UsbLightAccessStore& UsbLightAccessStore::shared() {
  static UsbLightAccessStore* store = new UsbLightAccessStore(NativeLib::shared());
  return *store;
}

UsbLightAccessStore::UsbLightAccessStore(const NativeLib& lib, NodeCheck check, QObject* parent)
    : QObject(parent), check_(check ? std::move(check) : NodeCheck(ownRights)) {
  // check_ must be set by now: a light found here goes through attached() to refresh(), which
  // calls it.
  watchAttachment(lib);
  refresh();
  // Coming back to the app is when a freshly installed udev rule is most likely to be seen.
  if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    connect(gui, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState s) {
      if (s == Qt::ApplicationActive) refresh();
    });
  }
}

UsbLightAccessStore::~UsbLightAccessStore() {
  // The notifier goes first, since it watches the monitor's descriptor, which closes with the
  // monitor.
  delete notifier_;
  if (monitor_ != nullptr) udev_monitor_unref(monitor_);
  if (udev_ != nullptr) udev_unref(udev_);
}

std::optional<UsbLightAccessStore::Brand> UsbLightAccessStore::brandOf(int vendorId,
                                                                       int productId) {
  for (const Supported& s : kSupported) {
    if (s.vendor == vendorId && s.product == productId) return s.brand;
  }
  return std::nullopt;
}

bool UsbLightAccessStore::nodeAllows(const QByteArray& path) {
  // As the kernel will judge the open: the ACL that logind's uaccess tag adds counts, mode bits
  // alone do not tell.
  return ::faccessat(AT_FDCWD, path.constData(), R_OK | W_OK, AT_EACCESS) == 0;
}

QSet<UsbLightAccessStore::Brand> UsbLightAccessStore::attachedBrands() const {
  // Two lights of one brand give one entry, so unplugging one of them leaves the set as it was.
  QSet<Brand> out;
  for (const auto& [path, device] : attachedDevices_) out.insert(device.brand);
  return out;
}

QSet<int> UsbLightAccessStore::attachedBrandsRaw() const {
  QSet<int> out;
  for (Brand b : attachedBrands()) out.insert(static_cast<int>(b));
  return out;
}

// Unknown counts like denied here: a first light raises attention while access_ is still unknown,
// and the refresh() that follows in attached() lowers it if the node is usable.
bool UsbLightAccessStore::needsAttention() const {
  return !attachedDevices_.empty() && access_ != Access::granted && !dismissed_;
}

void UsbLightAccessStore::setDismissed(bool dismissed) {
  if (dismissed_ == dismissed) return;
  // With a denied light attached, dismissing turns this from true to false and both signals go
  // out; with no light it is false before and after, and only dismissedChanged does.
  const bool attention = needsAttention();
  dismissed_ = dismissed;
  emit dismissedChanged();
  if (attention != needsAttention()) emit needsAttentionChanged();
}

// One unusable node decides for all: with two lights, one usable and one not, the answer is
// denied. With no light it goes back to unknown.
void UsbLightAccessStore::refresh() {
  Access next = Access::unknown;
  if (!attachedDevices_.empty()) {
    next = Access::granted;
    for (const auto& [path, device] : attachedDevices_) {
      if (!check_(device.devnode)) next = Access::denied;
    }
  }
  if (next == access_) return;
  const bool attention = needsAttention();
  access_ = next;
  emit accessChanged();
  if (attention != needsAttention()) emit needsAttentionChanged();
}

void UsbLightAccessStore::setPolling(bool on) {
  // Dropping the old timer first means that turning polling on twice restarts it instead of
  // running two timers.
  delete poll_;
  poll_ = nullptr;
  if (!on) return;
  // Looks at once, as the timer's first tick comes only after two seconds.
  refresh();
  poll_ = new QTimer(this);
  poll_->setInterval(2000);
  connect(poll_, &QTimer::timeout, this, &UsbLightAccessStore::refresh);
  poll_->start();
}

QString UsbLightAccessStore::deviceRuleFolder() {
  // A relative XDG_DATA_HOME is invalid and ignored, as the base directory rules say.
  QString data = qEnvironmentVariable("XDG_DATA_HOME");
  // An unset variable reads as empty, which is not an absolute path either, so it takes the home
  // folder too.
  if (!QDir::isAbsolutePath(data)) data = QDir::homePath() + QStringLiteral("/.local/share");
  return QDir::cleanPath(data) + QStringLiteral("/Kivo/Lumora");
}

std::optional<QString> UsbLightAccessStore::writeDeviceRule(QString* error) {
  const auto fail = [error](const QString& why) {
    if (error != nullptr) *error = why;
    return std::nullopt;
  };
  QFile rule(QStringLiteral(":/lumora/udev/70-lumora-lights.rules"));
  if (!rule.open(QIODevice::ReadOnly)) return fail(QStringLiteral("the app has no device rule"));
  const QByteArray text = rule.readAll();
  const QString folder = deviceRuleFolder();
  if (!QDir().mkpath(folder)) return fail(QStringLiteral("cannot make ") + folder);
  const QString path = folder + QStringLiteral("/70-lumora-lights.rules");
  QSaveFile out(path);
  // The steps run in order and stop at the first failure, so commit() comes only after a full
  // write. Until then QSaveFile leaves an earlier rule at this path untouched.
  if (!out.open(QIODevice::WriteOnly) || out.write(text) != text.size() || !out.commit()) {
    return fail(QStringLiteral("cannot write ") + path + QStringLiteral(": ") + out.errorString());
  }
  return path;
}

QString UsbLightAccessStore::installCommand(const QString& rulePath) {
  // Single quotes keep every character of the path literal; a quote in it ends the quoting,
  // adds itself escaped and starts it again.
  QString quoted = rulePath;
  // For /tmp/a'b the quoted argument becomes '/tmp/a'\''b', which the shell reads back as the same
  // path.
  quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
  return QStringLiteral("sudo install -m 0644 '") + quoted +
         QStringLiteral(
             "' /etc/udev/rules.d/ && sudo udevadm control --reload-rules && "
             "sudo udevadm trigger --subsystem-match=hidraw");
}

void UsbLightAccessStore::watchAttachment(const NativeLib& lib) {
  const auto& t = lib.table();
  // When the library says real lights are suppressed, udev is never opened: no light gets attached
  // and access stays unknown.
  if (lib.isLoaded() && t.lm_real_lights_suppressed != nullptr &&
      t.lm_real_lights_suppressed() != 0) {
    return;
  }
  udev_ = udev_new();
  if (udev_ == nullptr) return;
  // The "udev" source sends events after the udev daemon has processed its rules, so a node's
  // rights are in place when refresh() checks them; the "kernel" source would be too early.
  monitor_ = udev_monitor_new_from_netlink(udev_, "udev");
  if (monitor_ != nullptr) {
    udev_monitor_filter_add_match_subsystem_devtype(monitor_, "hidraw", nullptr);
    if (udev_monitor_enable_receiving(monitor_) < 0) {
      udev_monitor_unref(monitor_);
      monitor_ = nullptr;
    }
  }
  if (monitor_ != nullptr) {
    notifier_ = new QSocketNotifier(udev_monitor_get_fd(monitor_), QSocketNotifier::Read);
    connect(notifier_, &QSocketNotifier::activated, this, &UsbLightAccessStore::readMonitor);
  }
  // Runs after the monitor is on, so a light plugged in meanwhile is not missed; one seen both
  // ways lands on the same map key. Without a monitor this still finds the lights present now, but
  // no later change.
  enumerate();
}

void UsbLightAccessStore::enumerate() {
  udev_enumerate* e = udev_enumerate_new(udev_);
  if (e == nullptr) return;
  udev_enumerate_add_match_subsystem(e, "hidraw");
  udev_enumerate_scan_devices(e);
  udev_list_entry* entry = nullptr;
  udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(e)) {
    udev_device* d = udev_device_new_from_syspath(udev_, udev_list_entry_get_name(entry));
    // A device can vanish between the scan and this lookup.
    if (d == nullptr) continue;
    const char* node = udev_device_get_devnode(d);
    if (const auto brand = brandOfHidraw(d); brand && node != nullptr) {
      attached(QString::fromUtf8(udev_device_get_syspath(d)), QString::fromUtf8(node), *brand);
    }
    udev_device_unref(d);
  }
  udev_enumerate_unref(e);
}

void UsbLightAccessStore::readMonitor() {
  // Drain every queued event; the notifier fires again only for new ones.
  while (udev_device* d = udev_monitor_receive_device(monitor_)) {
    const char* action = udev_device_get_action(d);
    const QString syspath = QString::fromUtf8(udev_device_get_syspath(d));
    // Only the path is needed to remove a light, so its brand is not looked up: the USB attributes
    // may be gone by now.
    if (action != nullptr && std::string_view(action) == "remove") {
      removed(syspath);
    } else if (action != nullptr && std::string_view(action) == "add") {
      const char* node = udev_device_get_devnode(d);
      if (const auto brand = brandOfHidraw(d); brand && node != nullptr) {
        attached(syspath, QString::fromUtf8(node), *brand);
      }
    }
    udev_device_unref(d);
  }
}

void UsbLightAccessStore::attached(const QString& syspath, const QString& devnode, Brand brand) {
  const QSet<Brand> before = attachedBrands();
  const bool attention = needsAttention();
  attachedDevices_[syspath] = {devnode, brand};
  // A newly attached light undoes an earlier dismissal, so the user is told about it.
  if (dismissed_) {
    dismissed_ = false;
    emit dismissedChanged();
  }
  publishBrands(before, attention);
  refresh();
}

void UsbLightAccessStore::removed(const QString& syspath) {
  const QSet<Brand> before = attachedBrands();
  const bool attention = needsAttention();
  // The monitor reports every hidraw device, so paths that were never in the map come here too and
  // must signal nothing.
  if (attachedDevices_.erase(syspath) == 0) return;
  publishBrands(before, attention);
  refresh();
}

void UsbLightAccessStore::publishBrands(const QSet<Brand>& before, bool attentionBefore) {
  if (attachedBrands() != before) emit attachedBrandsChanged();
  if (attentionBefore != needsAttention()) emit needsAttentionChanged();
}

}  // namespace lumora::app
