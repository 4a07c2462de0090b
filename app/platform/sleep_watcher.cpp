#include "app/platform/sleep_watcher.h"

#include <QDBusConnection>

namespace lumora::app {

SleepWatcher::SleepWatcher(QObject* parent) : QObject(parent) {
  QDBusConnection bus = QDBusConnection::systemBus();
  if (!bus.isConnected()) return;
  watching_ = bus.connect(QStringLiteral("org.freedesktop.login1"),
                          QStringLiteral("/org/freedesktop/login1"),
                          QStringLiteral("org.freedesktop.login1.Manager"),
                          QStringLiteral("PrepareForSleep"), this, SLOT(onPrepareForSleep(bool)));
}

void SleepWatcher::onPrepareForSleep(bool start) {
  if (start) {
    emit goingToSleep();
  } else {
    emit wokeUp();
  }
}

}  // namespace lumora::app
