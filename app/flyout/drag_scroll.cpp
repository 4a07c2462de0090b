/*
 * Computes one tick of edge scrolling without keeping state: step() gives the signed distance and
 * next() applies it within the content's ends.
 */
#include "app/flyout/drag_scroll.h"

#include <algorithm>
#include <cmath>

namespace lumora::app {

double DragScroll::step(QPointF pointer, QSizeF view) {
  const double x = pointer.x();
  const double y = pointer.y();
  const double height = view.height();
  if (height <= 0 || x < 0 || x > view.width() || y < 0 || y > height) return 0;
  // In a view too short for two bands, the nearer edge wins.
  const bool up = y < height - y;
  const double fromEdge = up ? y : height - y;
  if (fromEdge >= kBand) return 0;
  // Rounding up keeps the step at one or more anywhere in the band: 0.5 inside its inner end gives
  // 0.1875, which becomes 1.
  const double points = std::ceil(kFastest * (kBand - fromEdge) / kBand);
  return up ? -points : points;
}

double DragScroll::next(double offset, QPointF pointer, QSizeF view, double first, double last) {
  last = std::max(first, last);
  const double by = step(pointer, view);
  // Without the first test, clamping would make an offset already beyond the end jump back to it.
  if (by < 0) return offset <= first ? offset : std::max(first, offset + by);
  if (by > 0) return offset >= last ? offset : std::min(last, offset + by);
  return offset;
}

}  // namespace lumora::app
