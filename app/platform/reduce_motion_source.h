// Where the app's reduce-motion flag comes from: the desktop's own setting in the app, a fake in
// tests. `changed` fires whenever `reduceMotion` may have changed. Main thread only.
#pragma once

#include <QObject>

namespace lumora::app {

class ReduceMotionSource : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;
  virtual bool reduceMotion() const = 0;

 signals:
  void changed();
};

}  // namespace lumora::app
