// The hub's soft coloured glow along the top: a blurred capsule of a full-turn gradient, drawn
// once per process into an image that every hub reuses.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QImage>
#include <QQuickPaintedItem>

namespace lumora::app {

class HubGlowItem : public QQuickPaintedItem {
  Q_OBJECT
  QML_NAMED_ELEMENT(HubGlow)

 public:
  explicit HubGlowItem(QQuickItem* parent = nullptr);
  void paint(QPainter* painter) override;
  // The 640 × 520 image, made on first use.
  static const QImage& image();
};

}  // namespace lumora::app
