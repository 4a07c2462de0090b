#include "app/controls/light_type_icon.h"

#include <QPainter>

#include "app/stores/light_icon_store.h"

namespace lumora::app {

LightTypeIconItem::LightTypeIconItem(QQuickItem* parent) : QQuickPaintedItem(parent) {
  setAntialiasing(true);
  connect(this, &LightTypeIconItem::changed, this, &LightTypeIconItem::resolve);
  connect(this, &QQuickItem::visibleChanged, this, &LightTypeIconItem::resolve);
}

void LightTypeIconItem::componentComplete() {
  QQuickPaintedItem::componentComplete();
  resolve();
}

void LightTypeIconItem::resolve() {
  // Hidden items never load the engine (rows over an engine without icons keep them hidden).
  if (!isComponentComplete() || !isVisible()) return;
  LightIconStore& store = store_ != nullptr ? *store_ : LightIconStore::shared();
  LightTypeIconLook look = lightTypeIconLook(store, icon_, swatch_);
  {
    std::lock_guard lock(lookMutex_);
    look_ = std::move(look);
    resolved_ = true;
  }
  update();
}

void LightTypeIconItem::paint(QPainter* painter) {
  // Painting may run on the render thread: only the look read beforehand is used.
  std::lock_guard lock(lookMutex_);
  if (!resolved_) return;
  drawLightTypeIcon(*painter, look_, QRectF(0, 0, width(), height()));
}

}  // namespace lumora::app
