// The looks strip's plain mouse wheel: a classic wheel turn (no scroll phase, no pixel delta, no
// sideways delta) over the strip scrolls it sideways by the turn; touchpad scrolling and sideways
// turns pass to the strip as they are.
#pragma once

#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class QWheelEvent;

namespace lumora::app {

class PresetWheelInput : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT
  // The horizontal Flickable (the strip's list) that the wheel scrolls.
  Q_PROPERTY(QQuickItem* target READ target WRITE setTarget NOTIFY targetChanged)

 public:
  explicit PresetWheelInput(QQuickItem* parent = nullptr);
  QQuickItem* target() const { return target_; }
  void setTarget(QQuickItem* target);
  // Whether the event is a classic wheel turn this input converts.
  static bool converts(const QWheelEvent& event);

 signals:
  void targetChanged();

 protected:
  void wheelEvent(QWheelEvent* event) override;

 private:
  QPointer<QQuickItem> target_;
};

}  // namespace lumora::app
