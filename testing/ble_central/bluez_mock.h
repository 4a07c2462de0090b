// A fake BlueZ for the app's tests: a private bus of the test's own (testing/dbus),
// python-dbusmock's bluez5 template on it as org.bluez, and bluez_driver.py, which adds adapters,
// devices and GATT objects through the mock's own interface. Never the system bus, never a radio.
// Every wait is bounded; the processes end with the object.
#pragma once

#include <QByteArray>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QThread>
#include <memory>

#include "testing/dbus/private_bus.h"

#ifndef LUMORA_BLUEZ_DRIVER
#error "LUMORA_BLUEZ_DRIVER names testing/ble_central/bluez_driver.py"
#endif

namespace lumora::testing {

class BluezMock {
 public:
  static constexpr int kWaitMs = 10000;

  BluezMock() = default;
  BluezMock(const BluezMock&) = delete;
  BluezMock& operator=(const BluezMock&) = delete;
  ~BluezMock() { stop(); }

  // Ends the driver, the mock and the bus.
  void stop() {
    for (QProcess* p : {driver_.get(), mock_.get()}) {
      if (p == nullptr || p->state() == QProcess::NotRunning) continue;
      p->terminate();
      if (!p->waitForFinished(3000)) p->kill();
      p->waitForFinished(3000);
    }
    bus_.reset();
  }

  // What is missing to run, empty when everything is there.
  static QString missing() {
    if (QStandardPaths::findExecutable("dbus-daemon").isEmpty()) return "dbus-daemon is missing";
    if (!QFile::exists(python())) return "python3 is missing";
    QProcess probe;
    probe.start(python(), {"-c", "import dbusmock"});
    if (!probe.waitForFinished(kWaitMs) || probe.exitCode() != 0) {
      return "python3-dbusmock is not installed (scripts/setup)";
    }
    return {};
  }

  // The system's Python, which has dbus-python and python3-dbusmock.
  static QString python() {
    return QFile::exists("/usr/bin/python3") ? QStringLiteral("/usr/bin/python3")
                                             : QStandardPaths::findExecutable("python3");
  }

  // Starts the bus, the mock and the driver; false (with `error()`) on failure.
  bool start() {
    bus_ = std::make_unique<PrivateBus>();
    if (bus_->Address().empty()) return fail(QString::fromStdString(bus_->Error()));
    address_ = QString::fromStdString(bus_->Address());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DBUS_SYSTEM_BUS_ADDRESS", address_);
    mock_ = std::make_unique<QProcess>();
    mock_->setProcessEnvironment(env);
    mock_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // It logs every call on its output, which nobody reads: a full pipe would stop it.
    mock_->setStandardOutputFile(QProcess::nullDevice());
    mock_->start(python(), {"-m", "dbusmock", "--system", "--template", "bluez5"});
    if (!mock_->waitForStarted(kWaitMs)) return fail("dbusmock did not start");
    {
      QDBusConnection probe = QDBusConnection::connectToBus(address_, "bluez-mock-probe");
      QDeadlineTimer deadline(kWaitMs);
      while (!probe.interface()->isServiceRegistered("org.bluez") && !deadline.hasExpired()) {
        QThread::msleep(20);
      }
      const bool up = probe.interface()->isServiceRegistered("org.bluez");
      QDBusConnection::disconnectFromBus("bluez-mock-probe");
      if (!up) return fail("org.bluez did not appear");
    }
    driver_ = std::make_unique<QProcess>();
    driver_->setProcessEnvironment(env);
    driver_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    driver_->start(python(), {LUMORA_BLUEZ_DRIVER});
    if (!driver_->waitForStarted(kWaitMs)) return fail("the driver did not start");
    return true;
  }

  QString address() const { return address_; }
  QString error() const { return error_; }

  // Runs one driver command; its "ok" result, or "error ..." when it failed or timed out.
  QString run(const QJsonArray& command, int waitMs = kWaitMs) {
    driver_->write(QJsonDocument(command).toJson(QJsonDocument::Compact) + "\n");
    if (!waitLine(*driver_, waitMs)) return QStringLiteral("error: no answer");
    const QString line = QString::fromUtf8(driver_->readLine()).trimmed();
    return line.startsWith("ok") ? line.mid(3) : line;
  }

  static QString devicePath(const QString& address) {
    QString a = address;
    return "/org/bluez/hci0/dev_" + a.replace(':', '_').toUpper();
  }

 private:
  static bool waitLine(QProcess& p, int waitMs = kWaitMs) {
    QDeadlineTimer deadline(waitMs);
    while (!p.canReadLine() && !deadline.hasExpired()) {
      p.waitForReadyRead(static_cast<int>(std::max<qint64>(1, deadline.remainingTime())));
    }
    return p.canReadLine();
  }
  bool fail(const QString& why) {
    error_ = why;
    return false;
  }

  std::unique_ptr<PrivateBus> bus_;
  std::unique_ptr<QProcess> mock_;
  std::unique_ptr<QProcess> driver_;
  QString address_;
  QString error_;
};

}  // namespace lumora::testing
