#include "app/flyout/flyout_placement.h"

#include <algorithm>
#include <cmath>

namespace lumora::app {

QPoint flyoutOrigin(const QRect& anchor, const QSize& panel, const QRect& available) {
  const double centre = anchor.x() + anchor.width() / 2.0;
  double x = centre - panel.width() / 2.0;
  x = std::max(x, static_cast<double>(available.left() + kFlyoutMargin));
  // When the panel does not fit, the right-hand margin wins.
  x = std::min(
      x, static_cast<double>(available.x() + available.width() - kFlyoutMargin - panel.width()));
  const double middle = available.y() + available.height() / 2.0;
  const bool below = anchor.y() + anchor.height() / 2.0 < middle;
  int y = below ? anchor.y() + anchor.height() : anchor.y() - panel.height();
  // Flush against the anchor, but never past the available area.
  y = std::max(std::min(y, available.y() + available.height() - panel.height()), available.y());
  return {static_cast<int>(std::lround(x)), y};
}

QRect cornerAnchor(const QRect& available) {
  return QRect(available.x() + available.width() - 1, available.y(), 1, 0);
}

}  // namespace lumora::app
