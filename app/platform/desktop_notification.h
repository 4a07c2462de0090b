// One desktop notification at a time over org.freedesktop.Notifications on the session bus: the
// first-run callout's form where the tray gives no icon position. Main thread only.
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

namespace lumora::app {

class DesktopNotification : public QObject {
  Q_OBJECT

 public:
  struct Content {
    QString title;
    QString body;
    // Its key and its label.
    QString actionKey;
    QString actionLabel;
    int timeoutMs = -1;
  };

  explicit DesktopNotification(QDBusConnection bus = QDBusConnection::sessionBus(),
                               QObject* parent = nullptr);

  // Sends it, replacing the one this object sent before; `sent` runs once the server took it
  // (true) or refused it or none answered (false).
  void show(const Content& content, std::function<void(bool sent)> sent = {});
  // Takes the sent one back from the screen; nothing when none is shown.
  void close();
  bool shown() const { return id_ != 0; }

 signals:
  // Its action was chosen; the server has closed it then.
  void actionInvoked(const QString& key);

 private slots:
  void onAction(uint id, const QString& key);
  void onClosed(uint id, uint reason);

 private:
  QDBusConnection bus_;
  uint id_ = 0;
  // A close asked for before the server told the id.
  bool closeWhenSent_ = false;
};

}  // namespace lumora::app
