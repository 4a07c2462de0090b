#include "app/stores/settings_command.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWindow>

#include "app/stores/app_windows.h"

namespace lumora::app {

SettingsCommand::SettingsCommand(QObject* parent) : QObject(parent) {
  QCoreApplication::instance()->installEventFilter(this);
}

bool SettingsCommand::eventFilter(QObject* watched, QEvent* event) {
  // A key press reaches its window before the item or widget with focus; one that a shortcut
  // took (an open menu's own "Settings…" item) never comes here, so settings opens once.
  if (event->type() != QEvent::KeyPress || !watched->isWindowType()) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  const QKeyCombination pressed(key->modifiers() & ~Qt::KeypadModifier, Qt::Key(key->key()));
  if (pressed != kSettingsShortcut[0]) return false;
  // An item that claims the keys (a hot-key recorder) keeps them, as it would from a shortcut.
  if (QObject* focus = static_cast<QWindow*>(watched)->focusObject()) {
    QKeyEvent claim(QEvent::ShortcutOverride, key->key(), key->modifiers(), key->text());
    claim.ignore();
    QCoreApplication::sendEvent(focus, &claim);
    if (claim.isAccepted()) return false;
  }
  if (!key->isAutoRepeat()) PreferencesWindowController::shared().show(QStringLiteral("general"));
  return true;
}

}  // namespace lumora::app
