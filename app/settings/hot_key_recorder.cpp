#include "app/settings/hot_key_recorder.h"

#include <QApplication>

#include "app/platform/global_hot_key.h"

namespace lumora::app {

HotKeyRecorder::HotKeyRecorder(GlobalHotKeyStore* store, GlobalHotKeyManager* manager,
                               QObject* parent)
    : QObject(parent), beep([] { QApplication::beep(); }), store_(store), manager_(manager) {
  if (store != nullptr) {
    connect(store, &GlobalHotKeyStore::hotKeyChanged, this, &HotKeyRecorder::changed);
  }
  if (manager != nullptr) {
    connect(manager, &GlobalHotKeyManager::changed, this, &HotKeyRecorder::changed);
  }
}

void HotKeyRecorder::setRecording(bool on) {
  recording_ = on;
  if (on) {
    // The stored shortcut must not fire while the user types the new one.
    if (manager_ != nullptr) manager_->removeAllHotKeys();
  } else if (store_ != nullptr) {
    store_->registerHotKey();
  }
  emit changed();
}

QString HotKeyRecorder::displayText() const {
  if (store_ != nullptr && store_->hotKey()) return store_->hotKey()->displayValue();
  return QStringLiteral("---");
}

QString HotKeyRecorder::spokenText() const {
  if (recording_) return QStringLiteral("Recording. Type a shortcut.");
  if (store_ != nullptr && store_->hotKey()) return store_->hotKey()->spokenValue();
  return QStringLiteral("None");
}

QString HotKeyRecorder::accessibleDescription() const {
  const QString value = spokenText();
  return value + (value.endsWith(QLatin1Char('.')) ? QStringLiteral(" ") : QStringLiteral(". ")) +
         QString::fromLatin1(kHelpText);
}

QString HotKeyRecorder::note() const {
  if (manager_ == nullptr) return {};
  if (manager_->unavailable()) return QStringLiteral("The desktop doesn't offer global shortcuts.");
  const QString trigger = manager_->desktopTrigger();
  if (trigger.isEmpty() || store_ == nullptr || !store_->hotKey() ||
      store_->hotKey()->matchesDescription(trigger)) {
    return {};
  }
  return QStringLiteral("The desktop uses %1 instead.").arg(trigger);
}

HotKeyRecorder::Outcome HotKeyRecorder::handleKey(int key, Qt::KeyboardModifiers modifiers,
                                                  const QString& text) {
  if (!recording_) return Outcome::notRecording;
  switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
      return Outcome::modifierOnly;
    default:
      break;
  }
  Outcome outcome = Outcome::rejected;
  if (key == Qt::Key_Backspace || key == Qt::Key_Delete) {
    if (store_ != nullptr) store_->set(std::nullopt);
    outcome = Outcome::cleared;
  } else if (key == Qt::Key_Escape) {
    outcome = Outcome::cancelled;
  } else {
    // The keysym of the key's lower-case letter or digit, of any script. Qt gives the digits of
    // every script as Key_0 to Key_9, so a digit is taken from the typed text when there is one.
    char32_t character = key > 0 && key < Qt::Key_Escape ? char32_t(key) : 0;
    const QList<uint> scalars = text.toUcs4();
    if (key >= Qt::Key_0 && key <= Qt::Key_9 && scalars.size() == 1 && QChar::isDigit(scalars[0])) {
      character = scalars[0];
    }
    std::optional<uint32_t> keysym;
    QString typed;
    if (character != 0) {
      const char32_t lower = QChar::toLower(character);
      keysym = HotKey::keysymOf(lower);
      typed = QString::fromUcs4(&lower, 1);
    }
    uint64_t flags = 0;
    if (modifiers & Qt::ShiftModifier) flags |= HotKey::kShift;
    if (modifiers & Qt::ControlModifier) flags |= HotKey::kControl;
    if (modifiers & Qt::AltModifier) flags |= HotKey::kOption;
    if (modifiers & Qt::MetaModifier) flags |= HotKey::kCommand;
    const bool held = (flags & (HotKey::kControl | HotKey::kOption | HotKey::kCommand)) != 0;
    if (keysym && held) {
      if (store_ != nullptr) store_->set(HotKey{*keysym, typed, flags});
      outcome = Outcome::taken;
    }
  }
  if (outcome == Outcome::rejected) {
    if (beep) beep();
    return outcome;
  }
  setRecording(false);
  return outcome;
}

bool HotKeyRecorder::keyPressed(int key, int modifiers, const QString& text) {
  const Outcome outcome = handleKey(key, Qt::KeyboardModifiers(modifiers), text);
  return outcome != Outcome::notRecording;
}

}  // namespace lumora::app
