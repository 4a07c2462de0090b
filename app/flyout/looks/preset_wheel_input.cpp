/*
 * Turns a wheel event into a new contentX on the target, reached by property name, and ignores
 * events it does not convert so that they travel on.
 */
#include "app/flyout/looks/preset_wheel_input.h"

#include <QWheelEvent>
#include <algorithm>

namespace lumora::app {
namespace {

// Points per wheel notch (120 units), as a list scrolls for three lines.
constexpr double kNotch = 60;

}  // namespace

PresetWheelInput::PresetWheelInput(QQuickItem* parent) : QQuickItem(parent) {
  setAcceptedMouseButtons(Qt::NoButton);
}

void PresetWheelInput::setTarget(QQuickItem* target) {
  if (target == target_) return;
  target_ = target;
  emit targetChanged();
}

bool PresetWheelInput::converts(const QWheelEvent& event) {
  return event.phase() == Qt::NoScrollPhase && event.pixelDelta().isNull() &&
         event.angleDelta().x() == 0 && event.angleDelta().y() != 0;
}

void PresetWheelInput::wheelEvent(QWheelEvent* event) {
  if (target_ == nullptr || !converts(*event)) {
    event->ignore();
    return;
  }
  const double x = target_->property("contentX").toDouble();
  const double origin = target_->property("originX").toDouble();
  // For content narrower than the target the limit would fall below origin, and std::clamp needs
  // its bounds in order.
  const double widest = std::max(
      origin, origin + target_->property("contentWidth").toDouble() - target_->width());
  // A notch towards the user is -120, so contentX grows by 60.
  const double next =
      std::clamp(x - event->angleDelta().y() / 120.0 * kNotch, origin, widest);
  target_->setProperty("contentX", next);
  event->accept();
}

}  // namespace lumora::app
