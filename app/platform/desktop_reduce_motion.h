// The desktop's reduce-motion setting, in every form a Linux desktop keeps it: through the desktop
// portal's Settings, GNOME's `enable-animations` and the portal's own `reduced-motion` key (and
// KDE's duration factor where its portal offers it); in the user's config folder, KDE's
// `AnimationDurationFactor` in kdeglobals and GTK's `gtk-enable-animations` in settings.ini.
// Any form that asks for less motion turns it on; a missing form says nothing. Followed live: the
// portal's SettingChanged and a watch on the files and their folders.
#pragma once

#include <QDBusConnection>
#include <QFileSystemWatcher>
#include <QHash>
#include <QString>
#include <QVariant>
#include <optional>

#include "app/platform/reduce_motion_source.h"

class QDBusVariant;

namespace lumora::app {

class DesktopReduceMotion : public ReduceMotionSource {
  Q_OBJECT

 public:
  // `configHome`: the user's config folder (XDG_CONFIG_HOME).
  DesktopReduceMotion(const QDBusConnection& bus, QString configHome, QObject* parent = nullptr);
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
  void take(const QString& space, const QString& key, const QVariant& value);
  void update();

  QDBusConnection bus_;
  QString configHome_;
  QFileSystemWatcher watcher_;
  // By "space key": what each portal setting says.
  QHash<QString, bool> portal_;
  bool files_ = false;
  bool on_ = false;
};

}  // namespace lumora::app
