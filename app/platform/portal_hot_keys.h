// Global hot keys through the XDG desktop portal's GlobalShortcuts (org.freedesktop.portal.Desktop
// on the session bus): one portal session per registration, bound with the key as the preferred
// trigger, then listed to learn the trigger the desktop really bound. Each portal call answers
// through a Request object whose Response is subscribed before the call. Used when the portal's
// `version` is 1 or more; until it answers, registrations wait. A refused or cancelled binding is
// logged under "hotkey" and handed to the fallback (the X11 grabs), as is every registration when
// the portal offers no GlobalShortcuts. Main thread only.
#pragma once

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QHash>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <vector>

#include "app/platform/global_hot_key.h"

namespace lumora::app {

// One element of the portal's shortcut lists, a(sa{sv}): the shortcut's id and its properties.
struct PortalShortcut {
  QString id;
  QVariantMap properties;
};
QDBusArgument& operator<<(QDBusArgument& out, const PortalShortcut& shortcut);
const QDBusArgument& operator>>(const QDBusArgument& in, PortalShortcut& shortcut);

class PortalHotKeyManager : public GlobalHotKeyManager {
  Q_OBJECT
 public:
  static constexpr const char* kService = "org.freedesktop.portal.Desktop";
  static constexpr const char* kPath = "/org/freedesktop/portal/desktop";
  static constexpr const char* kInterface = "org.freedesktop.portal.GlobalShortcuts";
  // The id and description the desktop shows for the app's one shortcut.
  static constexpr const char* kShortcutId = "toggle-all-lights";
  static constexpr const char* kDescription = "Toggle all lights";

  // `fallback` may be null: then a refusal leaves no way at all.
  PortalHotKeyManager(QDBusConnection bus, std::unique_ptr<GlobalHotKeyManager> fallback,
                      QObject* parent = nullptr);
  ~PortalHotKeyManager() override;

  void add(const HotKey& key, std::function<void()> action) override;
  void removeAllHotKeys() override;
  int count() const override { return int(bindings_.size()); }
  QString desktopTrigger() const override { return trigger_; }
  bool unavailable() const override;
  // Whether the portal's GlobalShortcuts carry the registrations (after its version answered).
  bool usesPortal() const { return portal_ == Portal::offered; }
  GlobalHotKeyManager* fallback() const { return fallback_.get(); }

 private slots:
  void onResponse(uint response, const QVariantMap& results, const QDBusMessage& message);
  // The desktop's press (Activated) and release (Deactivated) of a bound shortcut.
  void onShortcutSignal(const QDBusMessage& message);

 private:
  enum class Portal { asking, offered, absent };
  struct Binding {
    int id = 0;
    HotKey key;
    std::function<void()> action;
    QString session;
    bool bound = false;
    bool pressed = false;
  };
  struct Pending {
    int binding = 0;
    QString method;
    std::function<void(Binding&, const QVariantMap&)> then;
  };

  void versionAnswered(uint version);
  void start(Binding& b);
  // Calls `method` with `arguments` and the options (a handle token added); `then` runs on a
  // successful Response.
  void request(Binding& b, const QString& method, QList<QVariant> arguments, QVariantMap options,
               std::function<void(Binding&, const QVariantMap&)> then);
  void watchResponse(const QString& path, bool on);
  void refuse(int id, const QString& reason);
  Binding* find(int id);
  void closeSession(const QString& session);

  QDBusConnection bus_;
  std::unique_ptr<GlobalHotKeyManager> fallback_;
  Portal portal_ = Portal::asking;
  std::vector<Binding> bindings_;
  QHash<QString, Pending> pending_;  // by request path
  int nextId_ = 0;
  QString trigger_;
  bool refusedLast_ = false;
};

}  // namespace lumora::app

Q_DECLARE_METATYPE(lumora::app::PortalShortcut)
