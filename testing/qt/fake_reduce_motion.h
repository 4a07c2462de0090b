// The desktop's reduce-motion setting as a test sets it: while a `FakeReduceMotion` lives, the
// app's flag follows it; at its end the flag is off again and follows nothing.
#pragma once

#include <QTest>
#include <memory>

#include "app/platform/reduce_motion_source.h"
#include "app/stores/reduce_motion.h"

namespace lumora::testing {

class FakeReduceMotionSource : public app::ReduceMotionSource {
 public:
  explicit FakeReduceMotionSource(bool on) : on_(on) {}
  bool reduceMotion() const override { return on_; }
  void set(bool on) {
    on_ = on;
    emit changed();
  }

 private:
  bool on_;
};

class FakeReduceMotion {
 public:
  explicit FakeReduceMotion(bool on = false) {
    auto source = std::make_unique<FakeReduceMotionSource>(on);
    source_ = source.get();
    app::ReduceMotion::shared().follow(std::move(source));
  }
  ~FakeReduceMotion() { app::ReduceMotion::shared().follow(nullptr); }
  FakeReduceMotion(const FakeReduceMotion&) = delete;
  FakeReduceMotion& operator=(const FakeReduceMotion&) = delete;

  // As the desktop changes it while the app runs.
  void set(bool on) { source_->set(on); }

 private:
  FakeReduceMotionSource* source_;
};

// A test's table over the setting: the column "reduced", with the rows "motion" and
// "reduced motion".
inline void AddReduceMotionRows() {
  QTest::addColumn<bool>("reduced");
  QTest::newRow("motion") << false;
  QTest::newRow("reduced motion") << true;
}

}  // namespace lumora::testing
