/*
 * Paints an SVG, or a flat colour while none is loaded, inside an outline whose corners are
 * rounded one by one. A setter that changes a value emits changed, and the constructor's
 * connection turns that into a repaint.
 */
#include "app/flyout/looks/rounded_picture.h"

#include <QPainter>
#include <algorithm>

namespace lumora::app {

RoundedPicture::RoundedPicture(QQuickItem* parent) : QQuickPaintedItem(parent) {
  setAntialiasing(true);
  connect(this, &RoundedPicture::changed, this, [this] { update(); });
}

void RoundedPicture::setSource(const QUrl& source) {
  if (source_ == source) return;
  source_ = source;
  // The renderer takes a file name, so a qrc address becomes Qt's colon form; an address that is
  // not a local file gives an empty path.
  const QString path = source.scheme() == QLatin1String("qrc") ? QStringLiteral(":") + source.path()
                                                               : source.toLocalFile();
  // Loading empty data leaves the renderer invalid, so the previous picture goes and paint uses
  // the fill.
  if (path.isEmpty() || !renderer_.load(path)) renderer_.load(QByteArray());
  emit changed();
}

void RoundedPicture::setFill(const QColor& fill) {
  if (fill_ == fill) return;
  fill_ = fill;
  emit changed();
}

void RoundedPicture::setRadius(qreal radius) {
  if (radius_ == radius) return;
  radius_ = radius;
  emit changed();
}

void RoundedPicture::setRoundCorners(int corners) {
  if (corners_ == corners) return;
  corners_ = corners;
  emit changed();
}

void RoundedPicture::setMirror(bool mirror) {
  if (mirror_ == mirror) return;
  mirror_ = mirror;
  emit changed();
}

QPainterPath RoundedPicture::outline(QSizeF size, qreal radius, int corners) {
  const qreal w = size.width();
  const qreal h = size.height();
  // Half the shorter side is the most two arcs can share: 100 by 20 with radius 30 uses 10.
  const qreal r = std::clamp(radius, 0.0, std::min(w, h) / 2);
  const auto round = [corners, r](Qt::Corner corner) { return corners & (1 << corner) ? r : 0.0; };
  const qreal tl = round(Qt::TopLeftCorner);
  const qreal tr = round(Qt::TopRightCorner);
  const qreal br = round(Qt::BottomRightCorner);
  const qreal bl = round(Qt::BottomLeftCorner);
  QPainterPath path;
  // Runs clockwise from the top left corner's end; arcTo counts angles counterclockwise, hence the
  // -90 sweeps.
  path.moveTo(tl, 0);
  path.lineTo(w - tr, 0);
  if (tr > 0) path.arcTo(w - 2 * tr, 0, 2 * tr, 2 * tr, 90, -90);
  path.lineTo(w, h - br);
  if (br > 0) path.arcTo(w - 2 * br, h - 2 * br, 2 * br, 2 * br, 0, -90);
  path.lineTo(bl, h);
  if (bl > 0) path.arcTo(0, h - 2 * bl, 2 * bl, 2 * bl, 270, -90);
  path.lineTo(0, tl);
  if (tl > 0) path.arcTo(0, 0, 2 * tl, 2 * tl, 180, -90);
  path.closeSubpath();
  return path;
}

QRectF RoundedPicture::cropTarget(QSizeF picture, QSizeF view) {
  if (picture.isEmpty() || view.isEmpty()) return QRectF(QPointF(0, 0), view);
  // The larger ratio covers the view: 100 by 100 in 200 by 100 is drawn 200 by 200 from y -50.
  const qreal scale = std::max(view.width() / picture.width(), view.height() / picture.height());
  const QSizeF drawn = picture * scale;
  return QRectF(QPointF((view.width() - drawn.width()) / 2, (view.height() - drawn.height()) / 2),
                drawn);
}

void RoundedPicture::paint(QPainter* painter) {
  const QSizeF size(width(), height());
  if (size.isEmpty()) return;
  painter->setRenderHint(QPainter::Antialiasing);
  painter->setRenderHint(QPainter::SmoothPixmapTransform);
  const QPainterPath path = outline(size, radius_, corners_);
  if (!renderer_.isValid()) {
    painter->fillPath(path, fill_);
    return;
  }
  // Clipped before the mirroring, so only the picture flips and the round corners keep their
  // sides.
  painter->setClipPath(path);
  if (mirror_) {
    painter->translate(size.width(), 0);
    painter->scale(-1, 1);
  }
  renderer_.render(painter, cropTarget(renderer_.defaultSize(), size));
}

}  // namespace lumora::app
