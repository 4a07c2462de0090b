// The desktop's reduce-motion setting, in every form a Linux desktop keeps it: through the desktop
// portal's Settings, GNOME's `enable-animations` and the portal's own `reduced-motion` key (and
// KDE's duration factor where its portal offers it); GNOME's `enable-animations` through GSettings
// (dconf) where its schema is installed; in the user's config folder, KDE's
// `AnimationDurationFactor` in kdeglobals and GTK's `gtk-enable-animations` in settings.ini.
// Any form that asks for less motion turns it on; a missing form says nothing. Followed live: the
// portal's SettingChanged, GSettings' change signal (GLib's main context, which Qt's event loop
// runs on Linux) and a watch on the files and their folders.
#pragma once

#include <QDBusConnection>
#include <QFileSystemWatcher>
#include <QHash>
#include <QString>
#include <QVariant>
#include <optional>

#include "app/platform/reduce_motion_source.h"

class QDBusVariant;
typedef struct _GSettings GSettings;

namespace lumora::app {

class DesktopReduceMotion : public ReduceMotionSource {
  Q_OBJECT

 public:
  // Where GNOME's GSettings schemas are looked up: the system's (kSystemSchemas), a folder of
  // compiled schemas of its own (tests), or nowhere (std::nullopt: no GSettings read).
  inline static const std::optional<QString> kSystemSchemas = QString();

  // `configHome`: the user's config folder (XDG_CONFIG_HOME).
  DesktopReduceMotion(const QDBusConnection& bus, QString configHome,
                      const std::optional<QString>& schemas, QObject* parent = nullptr);
  ~DesktopReduceMotion() override;
  bool reduceMotion() const override;

  // Whether one portal setting asks for less motion; none when it is not one of ours or its value
  // does not read.
  static std::optional<bool> portalReduces(const QString& space, const QString& key,
                                           const QVariant& value);
  // kdeglobals' [KDE] AnimationDurationFactor (0: no animations); none when absent.
  static std::optional<bool> kdeReduces(const QString& path);
  // settings.ini's [Settings] gtk-enable-animations; none when absent.
  static std::optional<bool> gtkReduces(const QString& path);

 private slots:
  void settingChanged(const QString& space, const QString& key, const QDBusVariant& value);

 private:
  void readPortal();
  void readFiles();
  void readGSettings();
  static void gsettingsChanged(GSettings*, const char* key, void* self);
  void take(const QString& space, const QString& key, const QVariant& value);
  void update();

  QDBusConnection bus_;
  QString configHome_;
  QFileSystemWatcher watcher_;
  // By "space key": what each portal setting says.
  QHash<QString, bool> portal_;
  bool files_ = false;
  GSettings* gsettings_ = nullptr;
  bool gsettingsReduces_ = false;
  bool on_ = false;
};

}  // namespace lumora::app
