// The General section's hot-key field: shows the stored shortcut and, while recording, takes the
// next letter or digit (of any script) with Control, Alt or Super as the new one. The
// registrations are dropped while it records so that the keys reach the window. Recording ends
// with a handled key or when the field leaves its window. Main thread only.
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
  // The value and the field's help, as a screen reader reads the field's description.
  Q_PROPERTY(QString accessibleDescription READ accessibleDescription NOTIFY changed)
  // What the row says about the desktop: no global shortcuts at all, or another trigger than the
  // recorded one; empty otherwise.
  Q_PROPERTY(QString note READ note NOTIFY changed)

 public:
  // A modifier pressed alone is no key yet: it neither beeps nor ends recording.
  static constexpr const char* kHelpText = "Press to record a new shortcut. Delete clears it.";

  enum class Outcome { cleared, cancelled, taken, rejected, modifierOnly, notRecording };

  HotKeyRecorder(GlobalHotKeyStore* store, GlobalHotKeyManager* manager, QObject* parent = nullptr);

  bool recording() const { return recording_; }
  // Every assignment, also of the same value, drops or restores the grabs.
  void setRecording(bool on);
  QString displayText() const;
  QString spokenText() const;
  QString accessibleDescription() const;
  QString note() const;

  // A key press with Qt's key, modifiers and typed text.
  Outcome handleKey(int key, Qt::KeyboardModifiers modifiers, const QString& text = {});
  // For QML: whether the press was handled (a rejected key beeps and stays recording).
  Q_INVOKABLE bool keyPressed(int key, int modifiers, const QString& text);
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
