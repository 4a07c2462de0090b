// "Settings…" by its keys (Ctrl+,), the app's command: taken in every window of the app, not only
// where a menu shows it, and opens settings at General, over no open menu. Main thread only.
#pragma once

#include <QKeySequence>
#include <QObject>

class QEvent;

namespace lumora::app {

// The keys of "Settings…", also shown beside the item in the menus that carry it.
inline const QKeySequence kSettingsShortcut{Qt::CTRL | Qt::Key_Comma};

class SettingsCommand : public QObject {
  Q_OBJECT
 public:
  explicit SettingsCommand(QObject* parent = nullptr);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace lumora::app
