#include "app/addlight/hub_glow.h"

#include <QConicalGradient>
#include <QPainter>
#include <QPainterPath>

namespace lumora::app {
namespace {

QImage drawGlow() {
  // Drawn small and scaled up smoothly: a cheap stand-in for the 64-point blur.
  constexpr int kScale = 16;
  constexpr int kWidth = 640;
  constexpr int kHeight = 520;
  QImage small(kWidth / kScale, kHeight / kScale, QImage::Format_ARGB32_Premultiplied);
  small.fill(Qt::transparent);
  {
    QPainter p(&small);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(1.0 / kScale, 1.0 / kScale);
    const QRectF capsule(-40, -129, 720, 276);
    // Starts at a quarter turn and goes once round.
    QConicalGradient gradient(capsule.center(), -90);
    gradient.setColorAt(0, QColor(0x86, 0x3F, 0xE6));
    gradient.setColorAt(0.236, QColor(0xCF, 0x73, 0xF9));
    gradient.setColorAt(0.462, QColor(0xFC, 0x9D, 0x70));
    gradient.setColorAt(0.764, QColor(0xF9, 0x73, 0x91));
    gradient.setColorAt(1, QColor(0x86, 0x3F, 0xE6));
    QPainterPath path;
    path.addRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
    p.setOpacity(0.2);
    p.fillPath(path, gradient);
  }
  QImage once =
      small.scaled(kWidth / 4, kHeight / 4, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  return once.scaled(kWidth, kHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

}  // namespace

HubGlowItem::HubGlowItem(QQuickItem* parent) : QQuickPaintedItem(parent) { setAntialiasing(true); }

const QImage& HubGlowItem::image() {
  static const QImage glow = drawGlow();
  return glow;
}

void HubGlowItem::paint(QPainter* painter) {
  painter->setRenderHint(QPainter::SmoothPixmapTransform);
  painter->drawImage(QRectF(0, 0, width(), height()), image());
}

}  // namespace lumora::app
