// This computer's sleep and wake, from logind's PrepareForSleep signal on the system bus.
#pragma once

#include <QObject>

namespace lumora::app {

class SleepWatcher : public QObject {
  Q_OBJECT
 public:
  explicit SleepWatcher(QObject* parent = nullptr);
  // False when the system bus or logind cannot be reached; nothing is reported then.
  bool watching() const { return watching_; }

 signals:
  void goingToSleep();
  void wokeUp();

 private slots:
  void onPrepareForSleep(bool start);

 private:
  bool watching_ = false;
};

}  // namespace lumora::app
