#include "app/shell/after_first_paint.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <utility>

namespace lumora::app {

AfterFirstPaint::AfterFirstPaint(std::function<void()> then, int limitMs, QObject* parent)
    : QObject(parent), then_(std::move(then)) {
  QCoreApplication::instance()->installEventFilter(this);
  QTimer::singleShot(limitMs, this, [this] { fire(); });
}

bool AfterFirstPaint::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Paint && watched->isWidgetType()) {
    QCoreApplication::instance()->removeEventFilter(this);
    // The next turn: the paint is flushed to the screen first.
    QTimer::singleShot(0, this, [this] { fire(); });
  }
  return false;
}

void AfterFirstPaint::fire() {
  QCoreApplication::instance()->removeEventFilter(this);
  if (std::function<void()> then = std::exchange(then_, {})) then();
  deleteLater();
}

}  // namespace lumora::app
