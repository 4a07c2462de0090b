// How a light is reached, as a glyph: a symbol for the on-screen light, Wi-Fi and (in the full
// glyph) USB, and the app's own Bluetooth mark and USB trident outlines. The glyphs take the
// colour of their surroundings; these give their geometry.
#pragma once

#include <QPainterPath>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include "app/engine/prop_id.h"

namespace lumora::app {

// The Bluetooth rune in its 5.68011 × 9 design box scaled to `rect`; fill it with the even-odd
// rule so its two triangles stay holes.
QPainterPath bluetoothMarkPath(const QRectF& rect);
// The USB trident, pointing right, in its 12 × 12 design box scaled to `rect` (non-zero fill).
QPainterPath usbTridentPath(const QRectF& rect);

struct ConnectivityGlyphLayout {
  enum class Kind { symbol, bluetoothMark, usbTrident };
  Kind kind = Kind::symbol;
  QString symbol;     // symbols only: "display", "wifi", "cable.connector"
  bool bold = false;  // symbols only: the badge's heavier weight
  // The frame the glyph takes, and the shape's own frame centred in it.
  QSizeF frame;
  QSizeF shape;
};

// `badge`: the heavier variant on a row icon's badge.
ConnectivityGlyphLayout connectivityGlyphLayout(Connectivity connectivity, double size, bool badge);

}  // namespace lumora::app
