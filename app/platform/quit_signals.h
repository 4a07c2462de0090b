// SIGTERM and SIGINT quit the app like its Quit item: the handler only writes to a pipe, and the
// event loop turns that into a normal quit.
#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <memory>

namespace lumora::app {

class QuitSignals : public QObject {
  Q_OBJECT
 public:
  explicit QuitSignals(QObject* parent = nullptr);
  ~QuitSignals() override;

 signals:
  void quitRequested(int signal);

 private:
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace lumora::app
