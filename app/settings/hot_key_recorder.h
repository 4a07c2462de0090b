// The General section's hot-key field: shows the stored shortcut and, while recording, takes the
// next key with Control, Alt or Super as the new one. The grabs are dropped while it records so
// that the keys reach the window. Main thread only.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QPointer>
#include <functional>

namespace lumora::app {

class GlobalHotKeyManager;
class GlobalHotKeyStore;
struct HotKey;

class HotKeyRecorder : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("the settings window owns the recorder")
  Q_PROPERTY(bool recording READ recording WRITE setRecording NOTIFY changed)
  Q_PROPERTY(QString displayText READ displayText NOTIFY changed)
  // The field's value for a screen reader.
  Q_PROPERTY(QString spokenText READ spokenText NOTIFY changed)

 public:
  // A modifier pressed alone is no key yet: it neither beeps nor ends recording.
  enum class Outcome { cleared, cancelled, taken, rejected, modifierOnly, notRecording };

  HotKeyRecorder(GlobalHotKeyStore* store, GlobalHotKeyManager* manager,
                 QObject* parent = nullptr);

  bool recording() const { return recording_; }
  // Every assignment, also of the same value, drops or restores the grabs.
  void setRecording(bool on);
  QString displayText() const;
  QString spokenText() const;

  // A key press with Qt's key and modifiers.
  Outcome handleKey(int key, Qt::KeyboardModifiers modifiers);
  // For QML: whether the press was handled (a rejected key beeps and stays recording).
  Q_INVOKABLE bool keyPressed(int key, int modifiers);
  Q_INVOKABLE void toggleRecording() { setRecording(!recording_); }

  // The system beep; tests count it.
  std::function<void()> beep;

 signals:
  void changed();

 private:
  QPointer<GlobalHotKeyStore> store_;
  QPointer<GlobalHotKeyManager> manager_;
  bool recording_ = false;
};

}  // namespace lumora::app
