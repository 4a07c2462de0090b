// One app per user and settings file. The first launch listens on a user-only local socket in
// $XDG_RUNTIME_DIR named from the user id and a hash of the settings path (so processes with
// their own LUMORA_SETTINGS_PATH run side by side); a later launch hands its arguments over and
// leaves before it loads the engine, since two engines over one settings file would both write
// it. A lock file orders launches that start at the same moment.
#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>
#include <QStringList>

namespace lumora::app {

class SingleInstance : public QObject {
  Q_OBJECT
 public:
  explicit SingleInstance(QObject* parent = nullptr);

  // The settings file the engine will use: LUMORA_SETTINGS_PATH, else the user's config folder.
  static QString settingsPath();
  // The socket's path for `settingsPath`.
  static QString socketPath(const QString& settingsPath);

  // True when this process is the first: it now listens. False when another one runs and took
  // `arguments` (then this process should exit 0).
  bool claim(const QStringList& arguments);

 signals:
  // Another launch handed over its arguments.
  void relaunched(const QStringList& arguments);

 private:
  void onConnection();

  QLocalServer server_;
};

}  // namespace lumora::app
