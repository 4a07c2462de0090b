// The transport's time source: a monotonic reading and delayed work on the transport's thread.
// The app's runs on Qt timers; the tests' (testing/ble_central) on virtual time.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <cstdint>
#include <functional>

namespace lumora::app::ble {

class BleClock {
 public:
  virtual ~BleClock() = default;
  virtual int64_t nowMs() const = 0;
  // Runs `work` once after `ms` on the thread that asked.
  virtual void after(int64_t ms, std::function<void()> work) = 0;
};

// Qt timers on the thread of `context`; work still pending when `context` goes is dropped.
class QtBleClock final : public BleClock {
 public:
  explicit QtBleClock(QObject* context) : context_(context) { started_.start(); }
  int64_t nowMs() const override { return started_.elapsed(); }
  void after(int64_t ms, std::function<void()> work) override {
    QTimer::singleShot(std::chrono::milliseconds(ms), context_, std::move(work));
  }

 private:
  QObject* context_;
  QElapsedTimer started_;
};

}  // namespace lumora::app::ble
