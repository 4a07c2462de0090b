#include "app/controls/connectivity_glyph_item.h"

#include <QPainter>
#include <algorithm>

#include "app/controls/symbol_icon.h"

namespace lumora::app {

Connectivity connectivityOrUsb(int raw) {
  return connectivityFrom(raw).value_or(Connectivity::usb);
}

ConnectivityGlyphItem::ConnectivityGlyphItem(QQuickItem* parent) : QQuickPaintedItem(parent) {
  setAntialiasing(true);
  relayout();
}

void ConnectivityGlyphItem::setConnectivity(int connectivity) {
  if (connectivity == connectivity_) return;
  connectivity_ = connectivity;
  relayout();
}

void ConnectivityGlyphItem::setGlyphSize(qreal size) {
  if (size == size_) return;
  size_ = size;
  relayout();
}

void ConnectivityGlyphItem::setBadge(bool badge) {
  if (badge == badge_) return;
  badge_ = badge;
  relayout();
}

void ConnectivityGlyphItem::setColor(const QColor& color) {
  if (color == color_) return;
  color_ = color;
  emit changed();
  update();
}

void ConnectivityGlyphItem::relayout() {
  layout_ =
      connectivityGlyphLayout(connectivityOrUsb(connectivity_), std::max<qreal>(size_, 0), badge_);
  const QString resource = layout_.kind == ConnectivityGlyphLayout::Kind::symbol
                               ? symbolResource(layout_.symbol, layout_.bold)
                               : QString();
  if (resource != loaded_) {
    loaded_ = resource;
    if (resource.isEmpty() || !symbol_.load(resource)) symbol_.load(QByteArray());
  }
  setImplicitSize(layout_.frame.width(), layout_.frame.height());
  emit changed();
  update();
}

void ConnectivityGlyphItem::paint(QPainter* painter) {
  // The shape's own frame, centred in the item.
  const QRectF bounds(0, 0, width(), height());
  QRectF shape(QPointF(0, 0), layout_.shape);
  shape.moveCenter(bounds.center());
  painter->setRenderHint(QPainter::Antialiasing);
  switch (layout_.kind) {
    case ConnectivityGlyphLayout::Kind::symbol:
      drawSymbol(*painter, symbol_, shape, color_);
      break;
    case ConnectivityGlyphLayout::Kind::bluetoothMark:
      painter->fillPath(bluetoothMarkPath(shape), color_);
      break;
    case ConnectivityGlyphLayout::Kind::usbTrident:
      painter->fillPath(usbTridentPath(shape), color_);
      break;
  }
}

}  // namespace lumora::app
