// A list's scrolling by itself while a drag is held near an edge: the step by the pointer's
// distance from the edge, and the offset held at the ends.
#include "app/flyout/drag_scroll.h"

#include <QtTest>

using namespace lumora::app;

namespace {

// Bands 0-32 and 368-400.
const QSizeF kView(450, 400);

}  // namespace

// Both functions are static and plain arithmetic, so each data row is a complete case and no list
// or drag is needed.
class DragScrollTest : public QObject {
  Q_OBJECT

 private slots:
  void step_data() {
    QTest::addColumn<QPointF>("pointer");
    QTest::addColumn<QSizeF>("view");
    QTest::addColumn<double>("step");
    QTest::newRow("right on the top edge") << QPointF(100, 0) << kView << -12.0;
    QTest::newRow("half-way into the top band") << QPointF(100, 16) << kView << -6.0;
    QTest::newRow("the top band's inner end") << QPointF(100, 31.5) << kView << -1.0;
    // The band is half-open: a distance of exactly 32 no longer scrolls. The bottom band's row at
    // 368 checks the same limit.
    QTest::newRow("just past the top band") << QPointF(100, 32) << kView << 0.0;
    QTest::newRow("the middle") << QPointF(100, 200) << kView << 0.0;
    QTest::newRow("just before the bottom band") << QPointF(100, 368) << kView << 0.0;
    QTest::newRow("half-way into the bottom band") << QPointF(100, 384) << kView << 6.0;
    // Both coordinates equal the view's size here, which still counts as inside.
    QTest::newRow("right on the bottom edge") << QPointF(450, 400) << kView << 12.0;
    QTest::newRow("above the view") << QPointF(100, -1) << kView << 0.0;
    QTest::newRow("below the view") << QPointF(100, 401) << kView << 0.0;
    // The height lies within the bottom band, so only the horizontal check can make this 0.
    QTest::newRow("left of the view") << QPointF(-1, 390) << kView << 0.0;
    QTest::newRow("right of the view") << QPointF(451, 10) << kView << 0.0;
    // At 22 of 40 the pointer is in both bands, 22 from the top and 18 from the bottom. The bottom
    // wins with 12 * 14 / 32 = 5.25, rounded up to 6.
    QTest::newRow("a short view: the nearer edge") << QPointF(100, 22) << QSizeF(450, 40) << 6.0;
    // The point (0, 0) is not outside an empty view by its coordinates, so the height check has to
    // catch it.
    QTest::newRow("no view") << QPointF(0, 0) << QSizeF(0, 0) << 0.0;
  }
  void step() {
    QFETCH(QPointF, pointer);
    QFETCH(QSizeF, view);
    QFETCH(double, step);
    QCOMPARE(DragScroll::step(pointer, view), step);
  }

  void next_data() {
    QTest::addColumn<double>("offset");
    QTest::addColumn<double>("y");
    QTest::addColumn<double>("first");
    QTest::addColumn<double>("last");
    QTest::addColumn<double>("next");
    // The pointer on an edge moves 12 a tick.
    QTest::newRow("up by a step") << 100.0 << 0.0 << -8.0 << 600.0 << 88.0;
    // A full step would reach -14, so the result is held at -8.
    QTest::newRow("up, stopped at the top") << -2.0 << 0.0 << -8.0 << 600.0 << -8.0;
    QTest::newRow("at the top, stays") << -8.0 << 0.0 << -8.0 << 600.0 << -8.0;
    QTest::newRow("down by a step") << 100.0 << 400.0 << -8.0 << 600.0 << 112.0;
    // A full step would reach 607, so the result is held at 600.
    QTest::newRow("down, stopped at the bottom") << 595.0 << 400.0 << -8.0 << 600.0 << 600.0;
    QTest::newRow("at the bottom, stays") << 600.0 << 400.0 << -8.0 << 600.0 << 600.0;
    QTest::newRow("outside the bands, stays") << 100.0 << 200.0 << -8.0 << 600.0 << 100.0;
    // The last offset is below the first, so it is raised to 0 and the list is already at its end.
    QTest::newRow("content shorter than the view") << 0.0 << 400.0 << 0.0 << -50.0 << 0.0;
    // The content shrank under a scrolled view: it is not pulled back by a jump.
    QTest::newRow("past the bottom, down: stays") << 700.0 << 400.0 << -8.0 << 600.0 << 700.0;
    // Moving up is limited only by the first offset, so 688 may still lie beyond the last one and
    // the list returns gradually.
    QTest::newRow("past the bottom, up: one step") << 700.0 << 0.0 << -8.0 << 600.0 << 688.0;
  }
  void next() {
    QFETCH(double, offset);
    QFETCH(double, y);
    QFETCH(double, first);
    QFETCH(double, last);
    QFETCH(double, next);
    QCOMPARE(DragScroll::next(offset, QPointF(100, y), kView, first, last), next);
  }
};

// No application object is created, since the tested functions need neither an event loop nor a
// window.
QTEST_APPLESS_MAIN(DragScrollTest)
#include "drag_scroll_test.moc"
