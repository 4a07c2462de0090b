/*
 * Builds the outlines and the sizes of the connectivity glyphs. Both path functions write their
 * points in design units and map them through Box, so the shape stretches with the rectangle it is
 * given. Each arc begins where the path currently ends, which makes the order of the drawing calls
 * part of the shape. connectivityGlyphLayout only chooses a kind and its frames; the caller has to
 * ask for the matching path itself.
 */
#include "app/controls/connectivity_glyph.h"

#include <cmath>
#include <optional>

namespace lumora::app {
namespace {

// The layout uses the same two numbers for its aspect ratio, so a path drawn into that shape frame
// is not distorted.
constexpr double kMarkWidth = 5.68011;
constexpr double kMarkHeight = 9;

// Degrees as Qt counts them (counter-clockwise on screen) of a point seen from a centre, in a
// box whose y grows downward.
double angleOf(QPointF centre, QPointF p) {
  // The minus turns the downward y axis round: a point straight above the centre gives 90, one
  // straight below gives -90.
  return std::atan2(-(p.y() - centre.y()), p.x() - centre.x()) * 180.0 / M_PI;
}

double wrap360(double a) {
  // fmod keeps the sign of its argument, so -90 stays -90 here and becomes 270 on the next line.
  a = std::fmod(a, 360.0);
  return a < 0 ? a + 360.0 : a;
}

// Design coordinates to the rectangle.
struct Box {
  QRectF rect;
  double width;
  double height;
  QPointF at(double x, double y) const {
    return {rect.x() + x * rect.width() / width, rect.y() + y * rect.height() / height};
  }
};

// A circular arc from the path's current point to `end` around `centre`: the short way, or the
// way that passes `via`.
void arc(QPainterPath& path, const Box& box, QPointF centre, double radius, QPointF end,
         std::optional<QPointF> via = std::nullopt) {
  // The path must already stand on the circle, and the rectangle needs a width and height other
  // than zero, since the mapping back to design units divides by both.
  const QPointF start = path.currentPosition();
  // Angles are taken in design units, where the arc is a circle.
  const QPointF startDesign((start.x() - box.rect.x()) * box.width / box.rect.width(),
                            (start.y() - box.rect.y()) * box.height / box.rect.height());
  const double a0 = angleOf(centre, startDesign);
  const double a1 = angleOf(centre, end);
  double sweep = wrap360(a1 - a0);  // counter-clockwise, 0..360
  if (via) {
    const double v = wrap360(angleOf(centre, *via) - a0);
    // If `via` lies further round than the end, the counter-clockwise way misses it, so the arc
    // takes the clockwise way instead.
    if (v > sweep) sweep -= 360.0;
  } else if (sweep > 180.0) {
    // A quarter turn clockwise first comes out as 270 and becomes -90.
    sweep -= 360.0;
  }
  const QPointF topLeft = box.at(centre.x() - radius, centre.y() - radius);
  const QPointF bottomRight = box.at(centre.x() + radius, centre.y() + radius);
  // arcTo draws a straight line from the current point to the arc's start. Taking a0 from that
  // very point keeps the line from showing.
  path.arcTo(QRectF(topLeft, bottomRight), a0, sweep);
}

}  // namespace

QPainterPath bluetoothMarkPath(const QRectF& rect) {
  const Box b{rect, kMarkWidth, kMarkHeight};
  QPainterPath p;
  p.setFillRule(Qt::OddEvenFill);
  p.moveTo(b.at(3.2482, 3.43474));
  p.lineTo(b.at(3.2482, 1.445));
  p.lineTo(b.at(4.47266, 2.44838));
  p.lineTo(b.at(3.2482, 3.43474));
  p.closeSubpath();
  p.moveTo(b.at(3.2482, 7.55877));
  p.lineTo(b.at(3.2482, 5.56903));
  p.lineTo(b.at(4.47266, 6.5554));
  p.lineTo(b.at(3.2482, 7.55877));
  p.closeSubpath();
  // cubicTo takes the two control points first, then the end point.
  const auto curve = [&](double x, double y, double c1x, double c1y, double c2x, double c2y) {
    p.cubicTo(b.at(c1x, c1y), b.at(c2x, c2y), b.at(x, y));
  };
  p.moveTo(b.at(2.21932, 8.41759));
  curve(3.38425, 8.80023, 2.21932, 8.9788, 2.92508, 9.19137);
  p.lineTo(b.at(5.408, 7.08259));
  curve(5.68011, 6.52138, 5.59507, 6.92954, 5.68011, 6.72546);
  curve(5.3995, 5.96868, 5.68011, 6.31731, 5.58657, 6.11323);
  p.lineTo(b.at(3.57132, 4.49763));
  p.lineTo(b.at(5.3995, 3.02659));
  curve(5.68011, 2.47388, 5.58657, 2.87353, 5.6716, 2.66946);
  curve(5.408, 1.91268, 5.68011, 2.27831, 5.59507, 2.07424);
  p.lineTo(b.at(3.38425, 0.20354));
  // The first control point lies above the box, at -0.19611, but the curve itself only rises to
  // about the top edge.
  curve(2.21932, 0.58618, 2.91658, -0.19611, 2.21932, 0.02498);
  p.lineTo(b.at(2.21932, 3.48576));
  p.lineTo(b.at(0.85032, 2.35484));
  curve(0.50169, 2.22729, 0.74828, 2.26981, 0.62923, 2.22729);
  curve(0, 2.72898, 0.22108, 2.22729, 0, 2.44838);
  curve(0.20408, 3.14563, 0, 2.88204, 0.05952, 3.03509);
  p.lineTo(b.at(1.8962, 4.50614));
  p.lineTo(b.at(0.20408, 5.86664));
  curve(0, 6.2833, 0.05952, 5.97718, 0, 6.13024);
  curve(0.50169, 6.78498, 0, 6.58941, 0.22959, 6.78498);
  curve(0.85032, 6.65743, 0.62073, 6.78498, 0.74828, 6.74247);
  p.lineTo(b.at(2.21932, 5.52652));
  p.lineTo(b.at(2.21932, 8.41759));
  p.closeSubpath();
  return p;
}

QPainterPath usbTridentPath(const QRectF& rect) {
  const Box b{rect, 12, 12};
  QPainterPath p;
  p.setFillRule(Qt::WindingFill);
  const auto line = [&](double x, double y) { p.lineTo(b.at(x, y)); };
  const auto round = [&](double x, double y, double cx, double cy, double r) {
    arc(p, b, {cx, cy}, r, {x, y});
  };
  p.moveTo(b.at(11.8125, 6));
  round(11.7291, 6.1561, 11.625, 6, 0.1875);
  line(9.47906, 7.6561);
  round(9.1875, 7.5, 9.375, 7.5, 0.1875);
  line(9.1875, 6.375);
  line(3.375, 6.375);
  line(3.375, 8.625);
  line(5.0625, 8.625);
  line(5.0625, 8.25);
  round(5.625, 7.6875, 5.625, 8.25, 0.5625);
  line(7.125, 7.6875);
  round(7.6875, 8.25, 7.125, 8.25, 0.5625);
  line(7.6875, 9.75);
  round(7.125, 10.3125, 7.125, 9.75, 0.5625);
  line(5.625, 10.3125);
  round(5.0625, 9.75, 5.625, 9.75, 0.5625);
  line(5.0625, 9.375);
  line(3.375, 9.375);
  round(2.625, 8.625, 3.375, 8.625, 0.75);
  line(2.625, 6.375);
  line(0.375, 6.375);
  // A half circle has no shorter way, so the leftmost point decides. The start is at -90 and the
  // end at 90, a sweep of 180; the point lies 270 round, beyond the end, so the sweep becomes -180
  // and the tail bulges outward.
  arc(p, b, {0.375, 6}, 0.375, {0.375, 5.625}, QPointF(0, 6));
  line(2.625, 5.625);
  line(2.625, 3.375);
  round(3.375, 2.625, 3.375, 3.375, 0.75);
  line(5.11734, 2.625);
  // The ends lie close together on the circle's left, about 33 degrees apart. The point on the far
  // right is about 197 round, so the sweep becomes about -327 and draws nearly the whole circle.
  arc(p, b, {6.375, 3}, 1.3125, {5.11734, 3.375}, QPointF(7.6875, 3));
  line(3.375, 3.375);
  line(3.375, 5.625);
  line(9.1875, 5.625);
  line(9.1875, 4.5);
  round(9.47906, 4.34391, 9.375, 4.5, 0.1875);
  line(11.7291, 5.84391);
  // Ends on the starting point, so closing the path adds no visible edge.
  round(11.8125, 6, 11.625, 6, 0.1875);
  p.closeSubpath();
  return p;
}

ConnectivityGlyphLayout connectivityGlyphLayout(Connectivity connectivity, double size,
                                                bool badge) {
  using Kind = ConnectivityGlyphLayout::Kind;
  const QSizeF square(size, size);
  switch (connectivity) {
    case Connectivity::onScreen:
      return {Kind::symbol, QStringLiteral("display"), badge, square, square};
    case Connectivity::wifi:
      return {Kind::symbol, QStringLiteral("wifi"), badge, square, square};
    case Connectivity::bluetooth: {
      if (badge) {
        // The badge's frame fits the mark tightly: size 9 gives 5.68011 by 9.
        const QSizeF mark(size * kMarkWidth / kMarkHeight, size);
        return {Kind::bluetoothMark, {}, false, mark, mark};
      }
      // The full glyph keeps a square frame and a smaller mark inside it: size 24 gives a mark 19
      // high and about 12 wide.
      const double g = size * 19.0 / 24.0;
      return {Kind::bluetoothMark, {}, false, square, QSizeF(g * kMarkWidth / kMarkHeight, g)};
    }
    case Connectivity::usb:
      if (badge) {
        // The trident's frame is larger than the size asked for, 15 by 15 for size 12, so a caller
        // must lay it out by the returned frame.
        const QSizeF trident(size * 1.25, size * 1.25);
        return {Kind::usbTrident, {}, false, trident, trident};
      }
      // The badge case has returned above, so the heavier weight never applies to this symbol.
      return {Kind::symbol, QStringLiteral("cable.connector"), false, square, square};
  }
  // A value outside the four cases gets the Wi-Fi symbol, so the caller still has something to
  // draw.
  return {Kind::symbol, QStringLiteral("wifi"), badge, square, square};
}

}  // namespace lumora::app
