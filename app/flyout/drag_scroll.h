// A list scrolls by itself while a dragged row or card is held near its top or bottom edge, as
// the desktop's own lists do: the nearer the edge, the faster, and never past either end. The
// view runs a timer while a drag is held in a band; each tick moves its content by one step and
// aims the drop again at the content now under the pointer. Main thread only.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QPointF>
#include <QSizeF>

namespace lumora::app {

class DragScroll : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(DragScroll)
  QML_SINGLETON
  Q_PROPERTY(int interval READ interval CONSTANT)

 public:
  // The band at each edge, in points.
  static constexpr double kBand = 32;
  // Points scrolled per tick with the pointer right on the edge; one at the band's inner end.
  static constexpr double kFastest = 12;
  static constexpr int kTickMs = 16;

  using QObject::QObject;
  static int interval() { return kTickMs; }

  // The step this tick for a pointer at `pointer` in a view of `view`'s size: negative scrolls
  // up, 0 with the pointer outside both bands or outside the view (the drag has left it).
  Q_INVOKABLE static double step(QPointF pointer, QSizeF view);
  // The content offset after one tick, from `offset` within [first, last]; an offset already
  // past the end it moves toward stays where it is.
  Q_INVOKABLE static double next(double offset, QPointF pointer, QSizeF view, double first,
                                 double last);
};

}  // namespace lumora::app
