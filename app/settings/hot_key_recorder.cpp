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

HotKeyRecorder::Outcome HotKeyRecorder::handleKey(int key, Qt::KeyboardModifiers modifiers) {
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
    // The keysym of the unshifted key: Latin letters are lower case, digits themselves.
    std::optional<QChar> typed;
    if (key >= Qt::Key_A && key <= Qt::Key_Z) typed = QChar(u'a' + (key - Qt::Key_A));
    if (key >= Qt::Key_0 && key <= Qt::Key_9) typed = QChar(u'0' + (key - Qt::Key_0));
    uint64_t flags = 0;
    if (modifiers & Qt::ShiftModifier) flags |= HotKey::kShift;
    if (modifiers & Qt::ControlModifier) flags |= HotKey::kControl;
    if (modifiers & Qt::AltModifier) flags |= HotKey::kOption;
    if (modifiers & Qt::MetaModifier) flags |= HotKey::kCommand;
    const bool held = (flags & (HotKey::kControl | HotKey::kOption | HotKey::kCommand)) != 0;
    if (typed && held) {
      if (store_ != nullptr) {
        store_->set(HotKey{static_cast<uint16_t>(typed->unicode()), QString(*typed), flags});
      }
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

bool HotKeyRecorder::keyPressed(int key, int modifiers) {
  const Outcome outcome = handleKey(key, Qt::KeyboardModifiers(modifiers));
  return outcome != Outcome::notRecording;
}

}  // namespace lumora::app
