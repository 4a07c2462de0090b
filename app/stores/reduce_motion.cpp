#include "app/stores/reduce_motion.h"

#include <QQmlEngine>

namespace lumora::app {

ReduceMotion& ReduceMotion::shared() {
  static ReduceMotion motion;
  return motion;
}

ReduceMotion* ReduceMotion::create(QQmlEngine*, QJSEngine*) {
  ReduceMotion& motion = shared();
  QQmlEngine::setObjectOwnership(&motion, QQmlEngine::CppOwnership);
  return &motion;
}

void ReduceMotion::follow(std::unique_ptr<ReduceMotionSource> source) {
  source_ = std::move(source);
  if (source_ != nullptr)
    connect(source_.get(), &ReduceMotionSource::changed, this, &ReduceMotion::take);
  take();
}

void ReduceMotion::take() {
  const bool now = source_ != nullptr && source_->reduceMotion();
  if (now == on_) return;
  on_ = now;
  emit changed();
}

}  // namespace lumora::app
