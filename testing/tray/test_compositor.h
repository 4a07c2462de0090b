// A compositing manager (xcompmgr) of the test's own on its X server, started and ended as the
// test's cases need.
#pragma once

#include <QProcess>
#include <QString>
#include <memory>

#include "testing/tray/x_session.h"

namespace lumora::testing {

class TestCompositor {
 public:
  TestCompositor() = default;
  TestCompositor(const TestCompositor&) = delete;
  TestCompositor& operator=(const TestCompositor&) = delete;
  ~TestCompositor() { stop(); }

  static bool installed() { return !XSession::which("xcompmgr").empty(); }

  // False when it did not start; true at once while it runs.
  bool start(int waitMs = 10000) {
    if (process_ != nullptr) return true;
    process_ = std::make_unique<QProcess>();
    process_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_->start(QString::fromStdString(XSession::which("xcompmgr")), {});
    return process_->waitForStarted(waitMs);
  }

  void stop(int waitMs = 10000) {
    if (process_ == nullptr) return;
    process_->terminate();
    if (!process_->waitForFinished(waitMs)) process_->kill();
    process_->waitForFinished(waitMs);
    process_.reset();
  }

 private:
  std::unique_ptr<QProcess> process_;
};

}  // namespace lumora::testing
