// The app's one reduce-motion flag: every animation the desktop's setting governs reads `on`
// when it would start, so a change made while a window is open is taken at the next one. QML
// reads the same object as the singleton `ReduceMotion` (Lumora.Stores). The app follows the
// desktop's setting; until something is followed, motion is not reduced. Main thread only.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <memory>

#include "app/platform/reduce_motion_source.h"

class QJSEngine;
class QQmlEngine;

namespace lumora::app {

class ReduceMotion : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(ReduceMotion)
  QML_SINGLETON
  Q_PROPERTY(bool on READ on NOTIFY changed)

 public:
  static ReduceMotion& shared();
  static ReduceMotion* create(QQmlEngine*, QJSEngine*);

  bool on() const { return on_; }
  // Takes the flag from `source` from now on (the desktop's in the app, a fake in tests).
  void follow(std::unique_ptr<ReduceMotionSource> source);

 signals:
  void changed();

 private:
  ReduceMotion() = default;
  void take();

  std::unique_ptr<ReduceMotionSource> source_;
  bool on_ = false;
};

}  // namespace lumora::app
