// The test's own message bus (PrivateBus) for Qt tests, with named connections closed with it.
#pragma once

#include <QDBusConnection>
#include <QString>
#include <QStringList>

#include "testing/dbus/private_bus.h"

namespace lumora::testing {

class PrivateSessionBus {
 public:
  PrivateSessionBus() = default;
  ~PrivateSessionBus() {
    for (const QString& name : names_) QDBusConnection::disconnectFromBus(name);
  }
  PrivateSessionBus(const PrivateSessionBus&) = delete;
  PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

  // Empty when the bus did not start.
  QString address() const { return QString::fromStdString(bus_.Address()); }
  // A connection of its own under `name`, closed with the bus.
  QDBusConnection connect(const QString& name) {
    names_ << name;
    return QDBusConnection::connectToBus(address(), name);
  }

 private:
  PrivateBus bus_;
  QStringList names_;
};

}  // namespace lumora::testing
