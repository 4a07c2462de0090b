// The app's model of "all lights off" and its restore: whether the action is offered, whether a
// light is lit, whether the next press restores and under which name. The engine does the work;
// its call blocks until the lights are switched, so it runs on a worker thread and the fields
// are set back on the main thread.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QFutureWatcher>
#include <QList>
#include <QObject>
#include <QString>
#include <memory>

#include "app/engine/native_lib.h"

namespace lumora::app {

class NativeLight;

class AllLightsStore : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(AllLightsStore)
  QML_UNCREATABLE("the app owns the all-lights store")
  Q_PROPERTY(bool switching READ switching NOTIFY changed)
  Q_PROPERTY(bool restoring READ restoring NOTIFY changed)
  Q_PROPERTY(bool canRestore READ canRestore NOTIFY changed)
  Q_PROPERTY(QString restoreName READ restoreName NOTIFY changed)
  Q_PROPERTY(bool hasLitLights READ hasLitLights NOTIFY changed)
  Q_PROPERTY(bool isVisible READ isVisible NOTIFY changed)
  // The button's glyph shows the restore form.
  Q_PROPERTY(bool showsRestore READ showsRestore NOTIFY changed)
  Q_PROPERTY(QString actionTitle READ actionTitle NOTIFY changed)

 public:
  explicit AllLightsStore(const NativeLib& lib, QObject* parent = nullptr);

  bool switching() const { return switching_; }
  bool restoring() const { return restoring_; }
  bool canRestore() const { return canRestore_; }
  const QString& restoreName() const { return restoreName_; }
  bool hasLitLights() const { return hasLitLights_; }
  // Offered only over an engine with the toggle and the restore state; kept during a toggle
  // as it was at the press, so the button does not vanish under the pointer.
  bool isVisible() const;
  bool showsRestore() const { return canRestore_ || restoring_; }
  // "Turn all lights off", "Restore lights" or "Restore " and the name.
  QString actionTitle() const;

  void updatePower(const QList<std::shared_ptr<NativeLight>>& lights);
  Q_INVOKABLE void refreshRestore();
  // Returns at once; a toggle already in flight makes this do nothing.
  void toggle(NativeLib::ToggleSource from);
  Q_INVOKABLE void toggleFromButton() { toggle(NativeLib::ToggleSource::ui); }

 signals:
  void changed();
  // A toggle ended and the fields were read again.
  void toggleFinished();

 private:
  void finishToggle();
  void setHasLitLights(bool lit);

  const NativeLib& lib_;
  bool switching_ = false;
  bool restoring_ = false;
  bool canRestore_ = false;
  QString restoreName_;
  bool hasLitLights_ = false;
  bool wasVisibleAtPress_ = false;
  QFutureWatcher<QString> watcher_;
};

}  // namespace lumora::app
