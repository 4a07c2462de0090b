// "Settings…" by its keys (Ctrl+,), the app's command: taken in every window of the app, not only
// where a menu shows it, and opens settings at General. Main thread only.
#pragma once

#include <QObject>

class QEvent;

namespace lumora::app {

class SettingsCommand : public QObject {
  Q_OBJECT
 public:
  explicit SettingsCommand(QObject* parent = nullptr);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace lumora::app
