// A message bus of the test's own for the app's D-Bus fakes: a dbus-daemon on a configuration
// the test writes, whose only service folder is an empty one of the test's, so nothing of the
// machine's own can be started on it. It ends with the object.
#pragma once

#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace lumora::testing {

class PrivateSessionBus {
 public:
  static constexpr int kWaitMs = 10000;

  PrivateSessionBus() {
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (daemon.isEmpty() || !folder_.isValid()) return;
    const QString services = folder_.filePath(QStringLiteral("services"));
    QDir().mkpath(services);
    QFile config(folder_.filePath(QStringLiteral("bus.conf")));
    if (!config.open(QIODevice::WriteOnly)) return;
    // Plain literals: moc reads this header too, and takes raw strings apart.
    const QString text = QStringLiteral(
        "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration "
        "1.0//EN\"\n \"http://www.freedesktop.org/standards/dbus/1.0/"
        "busconfig.dtd\">\n<busconfig>\n  <type>session</type>\n"
        "  <listen>unix:dir=%1</listen>\n  <servicedir>%2</servicedir>\n"
        "  <policy context=\"default\">\n"
        "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
        "    <allow eavesdrop=\"true\"/>\n    <allow own=\"*\"/>\n"
        "  </policy>\n</busconfig>\n");
    config.write(text.arg(folder_.path(), services).toUtf8());
    config.close();
    daemon_.start(daemon,
                  {QStringLiteral("--config-file=") + config.fileName(), QStringLiteral("--nofork"),
                   QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")});
    if (!daemon_.waitForStarted(kWaitMs)) return;
    while (!daemon_.canReadLine() && daemon_.waitForReadyRead(kWaitMs)) {
    }
    address_ = QString::fromLatin1(daemon_.readLine()).trimmed();
  }
  ~PrivateSessionBus() {
    for (const QString& name : names_) QDBusConnection::disconnectFromBus(name);
    if (daemon_.state() != QProcess::NotRunning) {
      daemon_.terminate();
      if (!daemon_.waitForFinished(3000)) daemon_.kill();
      daemon_.waitForFinished(3000);
    }
  }
  PrivateSessionBus(const PrivateSessionBus&) = delete;
  PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

  // Empty when the bus did not start.
  QString address() const { return address_; }
  // A connection of its own under `name`, closed with the bus.
  QDBusConnection connect(const QString& name) {
    names_ << name;
    return QDBusConnection::connectToBus(address_, name);
  }

 private:
  QTemporaryDir folder_;
  QProcess daemon_;
  QString address_;
  QStringList names_;
};

}  // namespace lumora::testing
