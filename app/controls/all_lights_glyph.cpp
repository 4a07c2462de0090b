/*
 * Tints SVG symbols and layers them into one transparent image. The item's paint and the tray's
 * menuImage both go through render, so they share one drawing and differ just in how they size and
 * place it. A change to either property emits changed, which schedules a repaint.
 */
#include "app/controls/all_lights_glyph.h"

#include <QPainter>
#include <QQuickWindow>
#include <cmath>

namespace lumora::app {
namespace {

// One of the app's SVG symbols at `side` pixels, recoloured.
QImage symbol(const QString& name, int side, const QColor& colour) {
  QImage out(side, side, QImage::Format_ARGB32_Premultiplied);
  out.fill(Qt::transparent);
  const QPixmap art = QIcon(QStringLiteral(":/lumora/icons/%1.svg").arg(name)).pixmap(side, side);
  QPainter p(&out);
  p.drawPixmap(QRect(0, 0, side, side), art);
  // SourceIn keeps the symbol's alpha and replaces its colour, so the fill lands only where the
  // art has pixels.
  p.setCompositionMode(QPainter::CompositionMode_SourceIn);
  p.fillRect(out.rect(), colour);
  return out;
}

}  // namespace

AllLightsGlyph::AllLightsGlyph(QQuickItem* parent) : QQuickPaintedItem(parent) {
  connect(this, &AllLightsGlyph::changed, this, [this] { update(); });
}

QImage AllLightsGlyph::render(bool restores, int side, const QColor& colour) {
  const double s = side;
  QImage out(side, side, QImage::Format_ARGB32_Premultiplied);
  out.fill(Qt::transparent);
  if (side <= 0) return out;
  // At side 100 the centre is (88, 84); the gap is 70 pixels across around a 46-pixel badge, which
  // leaves a clear ring.
  const QPointF badgeCentre(s / 2 + 0.38 * s, s / 2 + 0.34 * s);
  {
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    // The bulb, moved left, with the badge's round gap punched out of it as one layer.
    p.drawImage(QPointF(-0.06 * s, 0),
                symbol(restores ? QStringLiteral("lightbulb-max") : QStringLiteral("lightbulb"),
                       side, colour));
    p.setCompositionMode(QPainter::CompositionMode_DestinationOut);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawEllipse(badgeCentre, 0.35 * s, 0.35 * s);
    // Back to normal drawing, or the badge would erase pixels too.
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    const int badge = std::max(1, int(std::lround(0.46 * s)));
    p.drawImage(
        QPointF(badgeCentre.x() - badge / 2.0, badgeCentre.y() - badge / 2.0),
        symbol(restores ? QStringLiteral("arrow-counterclockwise") : QStringLiteral("power"), badge,
               colour));
  }
  return out;
}

void AllLightsGlyph::paint(QPainter* painter) {
  const qreal dpr = window() != nullptr ? window()->devicePixelRatio() : 1.0;
  const double side = std::min(width(), height());
  if (side <= 0) return;
  // Drawn in device pixels for sharpness: 18 units at ratio 1.5 give 27 pixels, and the ratio set
  // next brings them back to 18.
  QImage image = render(restores_, int(std::ceil(side * dpr)), colour_);
  image.setDevicePixelRatio(dpr);
  painter->drawImage(QPointF((width() - side) / 2, (height() - side) / 2), image);
}

QIcon AllLightsGlyph::menuImage(bool restores, const QColor& colour, qreal scale) {
  // A scale of zero or less counts as 2, giving a 38-pixel canvas with a 32-pixel glyph set in by
  // 3.
  const qreal dpr = scale > 0 ? scale : 2.0;
  const int total = int(std::lround(19 * dpr));
  QImage canvas(total, total, QImage::Format_ARGB32_Premultiplied);
  canvas.fill(Qt::transparent);
  {
    QPainter p(&canvas);
    p.drawImage(QPointF(1.5 * dpr, 1.5 * dpr),
                render(restores, int(std::lround(16 * dpr)), colour));
  }
  canvas.setDevicePixelRatio(dpr);
  return QIcon(QPixmap::fromImage(canvas));
}

}  // namespace lumora::app
