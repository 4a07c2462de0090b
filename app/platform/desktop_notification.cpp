#include "app/platform/desktop_notification.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QPointer>
#include <QVariantMap>

#include "app/engine/native_lib.h"

namespace lumora::app {
namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");

}  // namespace

DesktopNotification::DesktopNotification(QDBusConnection bus, QObject* parent)
    : QObject(parent), bus_(std::move(bus)) {
  bus_.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
               SLOT(onAction(uint, QString)));
  bus_.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
               SLOT(onClosed(uint, uint)));
}

void DesktopNotification::show(const Content& content, std::function<void(bool sent)> sent) {
  QDBusMessage notify =
      QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
  const QStringList actions = content.actionKey.isEmpty()
                                  ? QStringList{}
                                  : QStringList{content.actionKey, content.actionLabel};
  // The desktop entry lets the server show the app's own name and icon beside it.
  const QVariantMap hints{{QStringLiteral("desktop-entry"), QStringLiteral(LUMORA_APP_ID)}};
  notify << QStringLiteral("Lumora") << id_ << QStringLiteral(LUMORA_APP_ID) << content.title
         << content.body << actions << hints << content.timeoutMs;
  closeWhenSent_ = false;
  // Asked without waiting: a bus without a server may take long to say so.
  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(notify), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this,
          [this, sent = std::move(sent)](QDBusPendingCallWatcher* call) {
            call->deleteLater();
            const QDBusPendingReply<uint> reply = *call;
            if (reply.isError()) {
              NativeLib::log(
                  NativeLib::LogLevel::warning, QStringLiteral("app"),
                  QStringLiteral("no desktop notification was shown: ") + reply.error().message());
              if (sent) sent(false);
              return;
            }
            id_ = reply.value();
            if (sent) sent(true);
            if (std::exchange(closeWhenSent_, false)) close();
          });
}

void DesktopNotification::close() {
  if (id_ == 0) {
    closeWhenSent_ = true;
    return;
  }
  QDBusMessage message = QDBusMessage::createMethodCall(kService, kPath, kInterface,
                                                        QStringLiteral("CloseNotification"));
  message << std::exchange(id_, 0u);
  bus_.asyncCall(message);
}

void DesktopNotification::onAction(uint id, const QString& key) {
  if (id == 0 || id != id_) return;
  emit actionInvoked(key);
}

void DesktopNotification::onClosed(uint id, uint /*reason*/) {
  if (id != 0 && id == id_) id_ = 0;
}

}  // namespace lumora::app
