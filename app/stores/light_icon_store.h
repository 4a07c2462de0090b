// The art of the light-type icons: the engine describes each icon type's lit area once, and the
// app keeps it for the rest of the run.
#pragma once

#include <QColor>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPainterPath>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <cstdint>

namespace lumora::app {

class NativeLib;

struct LightIconGloss {
  struct Stop {
    QColor colour;
    double location = 0;
  };
  double centreFraction = 0;
  double radiusFraction = 0;
  QList<Stop> stops;
};

struct LightIconArt {
  enum class Shape : int32_t { roundedRectangle = 0, ellipse = 1, ring = 2 };
  QString asset;
  QImage image;  // null when the app has no such picture
  QRectF footprint;
  Shape shape = Shape::roundedRectangle;
  double cornerRadius = 0;
  double strokeWidth = 0;
};

class LightIconStore {
 public:
  // Reads the box and the gloss from `lib`, which must outlive the store.
  explicit LightIconStore(const NativeLib& lib);
  LightIconStore(const LightIconStore&) = delete;
  LightIconStore& operator=(const LightIconStore&) = delete;

  // Over NativeLib::shared(); created on first use, main thread only.
  static LightIconStore& shared();

  QSizeF boxSize() const { return boxSize_; }
  const LightIconGloss& gloss() const { return gloss_; }
  // Read from the engine on the first request for `icon`, then kept.
  const LightIconArt& art(int32_t icon);
  // 0 (transparent) when the engine lacks the function.
  uint32_t unlitColour() const;
  // 1 when the engine lacks the function.
  double glossOpacity(bool lit) const;

 private:
  const NativeLib& lib_;
  QSizeF boxSize_;
  LightIconGloss gloss_;
  QHash<int32_t, LightIconArt> cache_;
};

// The outline of `art`'s lit area drawn into `rect`, the footprint given in a `box`-sized design
// box; empty for an empty box.
QPainterPath footprintPath(const LightIconArt& art, QSizeF box, const QRectF& rect);

// All a glyph needs to be drawn, read from the engine beforehand (drawing may happen on the
// render thread, which must not call the engine).
struct LightTypeIconLook {
  LightIconArt art;
  QSizeF box;
  LightIconGloss gloss;
  QColor fill;
  double glossOpacity = 1;
};

// The look of one icon type with `swatchArgb` (0 = unlit); main thread.
LightTypeIconLook lightTypeIconLook(LightIconStore& store, int32_t icon, uint32_t swatchArgb);

// Draws the glyph: the lit area, the gloss over it and the artwork on top.
void drawLightTypeIcon(QPainter& painter, const LightTypeIconLook& look, const QRectF& rect);

}  // namespace lumora::app
