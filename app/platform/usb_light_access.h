// Which supported USB lights are plugged in (hidraw nodes watched through libudev, never opened)
// and whether this user may use them: granted when every attached light's node is readable and
// writable by this user as the kernel judges it, denied when one is not, unknown with none
// attached. Linux has no prompt for it; the udev rule the package installs is what grants it, so
// `requestAccess` and the polling only look again. Main thread only.
#pragma once

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>
#include <functional>
#include <map>
#include <memory>
#include <optional>

struct udev;
struct udev_monitor;
class QSocketNotifier;

namespace lumora::app {

class NativeLib;

class UsbLightAccessStore : public QObject {
  Q_OBJECT
  Q_PROPERTY(int access READ accessRaw NOTIFY accessChanged)
  Q_PROPERTY(QSet<int> attachedBrands READ attachedBrandsRaw NOTIFY attachedBrandsChanged)
  Q_PROPERTY(bool dismissed READ dismissed WRITE setDismissed NOTIFY dismissedChanged)
  Q_PROPERTY(bool needsAttention READ needsAttention NOTIFY needsAttentionChanged)

 public:
  enum class Access { unknown, denied, granted };
  enum class Brand { litra, elgato };
  // Whether a device node may be read and written; the default asks with the user's own rights.
  using NodeCheck = std::function<bool(const QString& devnode)>;

  // Created on first use with the shared binding; never released.
  static UsbLightAccessStore& shared();

  UsbLightAccessStore(const NativeLib& lib, NodeCheck check = {}, QObject* parent = nullptr);
  ~UsbLightAccessStore() override;

  // The brand of a supported vendor/product pair, none for any other.
  static std::optional<Brand> brandOf(int vendorId, int productId);
  // Whether this process may read and write `path` (its effective ids, ACLs included). It
  // allocates nothing, so a forked child may call it.
  static bool nodeAllows(const QByteArray& path);

  Access access() const { return access_; }
  int accessRaw() const { return static_cast<int>(access_); }
  QSet<Brand> attachedBrands() const;
  QSet<int> attachedBrandsRaw() const;
  bool dismissed() const { return dismissed_; }
  void setDismissed(bool dismissed);
  bool needsAttention() const;
  bool watching() const { return monitor_ != nullptr; }
  bool polling() const { return poll_ != nullptr; }

  void refresh();
  void requestAccess() { refresh(); }
  void setPolling(bool on);

  // No system pane grants hidraw access: the user installs the app's device rule with root's
  // rights. The rule is written under ${XDG_DATA_HOME:-~/.local/share}/Kivo/Lumora/.
  static QString deviceRuleFolder();
  // Writes the app's copy of the rule there; its path, or none with `error` saying why.
  static std::optional<QString> writeDeviceRule(QString* error);
  // The shell line that installs the rule at `rulePath` and has udev apply it to plugged lights.
  static QString installCommand(const QString& rulePath);

 signals:
  void accessChanged();
  void attachedBrandsChanged();
  void dismissedChanged();
  void needsAttentionChanged();

 private:
  void watchAttachment(const NativeLib& lib);
  void enumerate();
  void readMonitor();
  void attached(const QString& syspath, const QString& devnode, Brand brand);
  void removed(const QString& syspath);
  void publishBrands(const QSet<Brand>& before, bool attentionBefore);

  NodeCheck check_;
  Access access_ = Access::unknown;
  bool dismissed_ = false;
  QTimer* poll_ = nullptr;  // a child while polling
  udev* udev_ = nullptr;
  udev_monitor* monitor_ = nullptr;
  QSocketNotifier* notifier_ = nullptr;
  struct Attached {
    QString devnode;
    Brand brand;
  };
  std::map<QString, Attached> attachedDevices_;  // by sysfs path
};

}  // namespace lumora::app
