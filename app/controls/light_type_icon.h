// The glyph of a light's type as a QML item ("LightTypeIcon" in Lumora.Flyout).
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QQuickPaintedItem>
#include <cstdint>
#include <mutex>

#include "app/stores/light_icon_store.h"

namespace lumora::app {

class LightTypeIconItem : public QQuickPaintedItem {
  Q_OBJECT
  QML_NAMED_ELEMENT(LightTypeIcon)
  Q_PROPERTY(int icon MEMBER icon_ NOTIFY changed)
  // 0xAARRGGBB as a number (QML has no unsigned 32-bit type); 0 draws the light unlit.
  Q_PROPERTY(double swatchARGB READ swatchNumber WRITE setSwatchNumber NOTIFY changed)

 public:
  explicit LightTypeIconItem(QQuickItem* parent = nullptr);
  void paint(QPainter* painter) override;
  void componentComplete() override;

  // Where the art comes from; the shared store unless a test hands in its own.
  void setStore(LightIconStore* store) { store_ = store; }
  double swatchNumber() const { return swatch_; }
  void setSwatchNumber(double argb) {
    const uint next = static_cast<uint>(argb);
    if (next == swatch_) return;
    swatch_ = next;
    emit changed();
  }

 signals:
  void changed();

 private:
  // Reads the look from the engine on the main thread, for the next paint.
  void resolve();

  LightIconStore* store_ = nullptr;
  std::mutex lookMutex_;
  LightTypeIconLook look_;
  bool resolved_ = false;
  int icon_ = 0;
  uint swatch_ = 0;
};

}  // namespace lumora::app
