#include "app/controls/symbol_icon.h"

#include <QFile>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QPixmap>

namespace lumora::app {

QString symbolResource(const QString& name, bool bold) {
  if (bold) {
    const QString heavy = QStringLiteral(":/lumora/symbols/%1.bold.svg").arg(name);
    if (QFile::exists(heavy)) return heavy;
  }
  return QStringLiteral(":/lumora/symbols/%1.svg").arg(name);
}

void drawSymbol(QPainter& painter, QSvgRenderer& renderer, const QRectF& rect,
                const QColor& color) {
  if (!renderer.isValid() || rect.width() <= 0 || rect.height() <= 0) return;
  // The drawings are black; they are drawn into a layer of their own and recoloured there, so
  // the colour replaces theirs without touching what is under them.
  const qreal ratio = painter.device() != nullptr ? painter.device()->devicePixelRatioF() : 1.0;
  const QSize pixels = (rect.size() * ratio).toSize().expandedTo(QSize(1, 1));
  QImage layer(pixels, QImage::Format_ARGB32_Premultiplied);
  layer.setDevicePixelRatio(ratio);
  layer.fill(Qt::transparent);
  {
    QPainter p(&layer);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    renderer.setAspectRatioMode(Qt::KeepAspectRatio);
    renderer.render(&p, QRectF(QPointF(0, 0), rect.size()));
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(QRectF(QPointF(0, 0), rect.size()), color);
  }
  painter.drawImage(rect.topLeft(), layer);
}

QIcon symbolIcon(const QString& name, int size, const QColor& color) {
  QSvgRenderer renderer(symbolResource(name, false));
  if (!renderer.isValid()) return {};
  QIcon icon;
  for (const qreal ratio : {1.0, 2.0}) {
    QPixmap pixmap(QSize(size, size) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    drawSymbol(painter, renderer, QRectF(0, 0, size, size), color);
    painter.end();
    icon.addPixmap(pixmap);
  }
  return icon;
}

SymbolIconItem::SymbolIconItem(QQuickItem* parent) : QQuickPaintedItem(parent) {
  setAntialiasing(true);
  setImplicitSize(16, 16);
  connect(this, &SymbolIconItem::changed, this, [this] { update(); });
}

void SymbolIconItem::setName(const QString& name) {
  if (name == name_) return;
  name_ = name;
  load();
}

void SymbolIconItem::setBold(bool bold) {
  if (bold == bold_) return;
  bold_ = bold;
  load();
}

void SymbolIconItem::setColor(const QColor& color) {
  if (color == color_) return;
  color_ = color;
  emit changed();
}

void SymbolIconItem::load() {
  if (name_.isEmpty() || !renderer_.load(symbolResource(name_, bold_)))
    renderer_.load(QByteArray());
  emit changed();
}

void SymbolIconItem::paint(QPainter* painter) {
  drawSymbol(*painter, renderer_, QRectF(0, 0, width(), height()), color_);
}

}  // namespace lumora::app
