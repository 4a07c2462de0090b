// The trampoline for engine callbacks, which arrive on engine threads: the work runs on the main
// thread's next event-loop turn, or not at all once the application is gone.
#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <utility>

namespace lumora::app {

template <class F>
void postToMain(F&& task) {
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr) return;
  QMetaObject::invokeMethod(app, std::forward<F>(task), Qt::QueuedConnection);
}

}  // namespace lumora::app
