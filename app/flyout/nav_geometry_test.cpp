// The light list's row geometry: zones, bands, folders, folding, the shown ids with the gap.
#include "app/flyout/nav_geometry.h"

#include <QtTest>

using namespace lumora::app;
using Rows = QHash<QString, NavRow>;
using Keys = QList<QString>;
using OptKey = std::optional<QString>;

Q_DECLARE_METATYPE(DropZone)
Q_DECLARE_METATYPE(ItemFrames)
Q_DECLARE_METATYPE(ListBounds)
Q_DECLARE_METATYPE(CoreNavBand)
Q_DECLARE_METATYPE(OptKey)

namespace {

const QString kGap = NavGeometry::kPlaceholderId;

// Desk holds a and b; Shelf is open and empty; Attic is collapsed; c and d are loose.
const Keys kOrder{"grp:desk", "a", "b", "c", "grp:shelf", "grp:attic", "d"};
const Rows kRows{{"grp:desk", NavRow::group("desk", "Desk", 2, false)},
                 {"a", NavRow::light("a", true)},
                 {"b", NavRow::light("b", true)},
                 {"c", NavRow::light("c", false)},
                 {"grp:shelf", NavRow::group("shelf", "Shelf", 0, false)},
                 {"grp:attic", NavRow::group("attic", "Attic", 3, true)},
                 {"d", NavRow::light("d", false)}};

// Rows 40 tall, stacked from y 8.
ItemFrames stacked(int count) {
  ItemFrames out;
  for (int i = 0; i < count; ++i) out.push_back({i, QRectF(8, 8 + 40 * i, 400, 40)});
  return out;
}

}  // namespace

class NavGeometryTest : public QObject {
  Q_OBJECT

 private slots:
  void zone_data() {
    QTest::addColumn<QPointF>("point");
    QTest::addColumn<ItemFrames>("frames");
    QTest::addColumn<ListBounds>("bounds");
    QTest::addColumn<DropZone>("expected");
    const ItemFrames overlapping{{3, QRectF(0, 0, 100, 50)}, {4, QRectF(0, 30, 100, 50)}};
    QTest::newRow("overlapping frames: the first listed")
        << QPointF(10, 40) << overlapping << ListBounds{} << DropZone::onRow(3);
    const ItemFrames gapped{{0, QRectF(0, 0, 100, 40)}, {1, QRectF(0, 60, 100, 40)}};
    QTest::newRow("outside every frame without bounds")
        << QPointF(10, 50) << gapped << ListBounds{} << DropZone::belowAll();
    QTest::newRow("a point above the first item")
        << QPointF(10, -1) << gapped << ListBounds{{0.0, 100.0}} << DropZone::aboveAll();
    QTest::newRow("a point below the last item")
        << QPointF(10, 101) << gapped << ListBounds{{0.0, 100.0}} << DropZone::belowAll();
    QTest::newRow("between two: the nearer middle")
        << QPointF(200, 55) << gapped << ListBounds{{0.0, 100.0}} << DropZone::besideRow(1);
    QTest::newRow("a tie: the first met")
        << QPointF(200, 50) << gapped << ListBounds{{0.0, 100.0}} << DropZone::besideRow(0);
    QTest::newRow("no items with bounds")
        << QPointF(200, 50) << ItemFrames{} << ListBounds{{0.0, 100.0}} << DropZone::belowAll();
  }
  void zone() {
    QFETCH(QPointF, point);
    QFETCH(ItemFrames, frames);
    QFETCH(ListBounds, bounds);
    QFETCH(DropZone, expected);
    QCOMPARE(NavGeometry::zone(point, frames, bounds), expected);
  }

  void band_data() {
    QTest::addColumn<double>("y");
    QTest::addColumn<QRectF>("card");
    QTest::addColumn<bool>("canGroup");
    QTest::addColumn<CoreNavBand>("expected");
    const QRectF tall(0, 100, 300, 100);
    QTest::newRow("9.6 from the top is above") << 109.6 << tall << true << CoreNavBand::above;
    QTest::newRow("9.7 from the top is middle") << 109.7 << tall << true << CoreNavBand::middle;
    QTest::newRow("9.7 above the bottom is middle") << 190.3 << tall << true << CoreNavBand::middle;
    QTest::newRow("9.6 above the bottom is below") << 190.4 << tall << true << CoreNavBand::below;
    const QRectF short_(0, 0, 300, 20);
    QTest::newRow("20 tall: 4 from the top") << 4.0 << short_ << true << CoreNavBand::above;
    QTest::newRow("20 tall: 4.1 from the top") << 4.1 << short_ << true << CoreNavBand::middle;
    QTest::newRow("20 tall: 4 above the bottom") << 16.0 << short_ << true << CoreNavBand::below;
    QTest::newRow("zero height") << 0.0 << QRectF(0, 0, 300, 0) << true << CoreNavBand::middle;
    QTest::newRow("no middle: upper half") << 149.0 << tall << false << CoreNavBand::above;
    QTest::newRow("no middle: the middle itself") << 150.0 << tall << false << CoreNavBand::below;
  }
  void band() {
    QFETCH(double, y);
    QFETCH(QRectF, card);
    QFETCH(bool, canGroup);
    QFETCH(CoreNavBand, expected);
    QCOMPARE(NavGeometry::band(y, card, canGroup), expected);
  }

  void folders_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<OptKey>("enclosing");
    QTest::addColumn<Keys>("folder");
    QTest::newRow("member") << "b" << OptKey("grp:desk") << Keys{"grp:desk", "a", "b"};
    QTest::newRow("folder row") << "grp:desk" << OptKey("grp:desk") << Keys{"grp:desk", "a", "b"};
    QTest::newRow("loose light after a folder") << "c" << OptKey("grp:desk") << Keys{};
    QTest::newRow("folder followed by another folder")
        << "grp:shelf" << OptKey("grp:shelf") << Keys{"grp:shelf"};
    QTest::newRow("not in the order") << "zz" << OptKey() << Keys{};
  }
  void folders() {
    QFETCH(QString, key);
    QFETCH(OptKey, enclosing);
    QFETCH(Keys, folder);
    QCOMPARE(NavGeometry::enclosingFolderRowId(key, kOrder, kRows), enclosing);
    QCOMPARE(NavGeometry::folderRows(key, kOrder, kRows), folder);
  }

  void folderFollowedByALooseLightIsItsRowAlone() {
    const Keys order{"grp:desk", "c", "a"};
    QCOMPARE(NavGeometry::folderRows("grp:desk", order, kRows), Keys{"grp:desk"});
  }

  void folding_data() {
    QTest::addColumn<OptKey>("folding");
    QTest::addColumn<Keys>("expected");
    QTest::newRow("nothing") << OptKey() << kOrder;
    QTest::newRow("desk") << OptKey("grp:desk")
                          << Keys{"grp:desk", "c", "grp:shelf", "grp:attic", "d"};
    QTest::newRow("a folder without members") << OptKey("grp:shelf") << kOrder;
    QTest::newRow("a loose light") << OptKey("c") << kOrder;
  }
  void folding() {
    QFETCH(OptKey, folding);
    QFETCH(Keys, expected);
    QCOMPARE(NavGeometry::order(kOrder, folding, kRows), expected);
  }

  void snapshotIds_data() {
    QTest::addColumn<OptKey>("dragging");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<OptKey>("before");
    QTest::addColumn<Keys>("expected");
    const Keys order{"x", "y", "z"};
    QTest::newRow("no drag, no gap") << OptKey() << false << OptKey("y") << order;
    QTest::newRow("dragging without a gap") << OptKey("y") << false << OptKey() << Keys{"x", "z"};
    QTest::newRow("the gap at the dragged row's own place")
        << OptKey("y") << true << OptKey("y") << Keys{"x", kGap, "z"};
    QTest::newRow("the dragged row is last")
        << OptKey("z") << true << OptKey("z") << Keys{"x", "y", kGap};
    QTest::newRow("the anchor is a shown row")
        << OptKey("y") << true << OptKey("x") << Keys{kGap, "x", "z"};
    QTest::newRow("an anchor not shown: last")
        << OptKey("y") << true << OptKey("gone") << Keys{"x", "z", kGap};
    QTest::newRow("no anchor: last") << OptKey("x") << true << OptKey() << Keys{"y", "z", kGap};
    QTest::newRow("outside a drag, asked for")
        << OptKey() << true << OptKey("z") << Keys{"x", "y", kGap, "z"};
  }
  void snapshotIds() {
    QFETCH(OptKey, dragging);
    QFETCH(bool, shown);
    QFETCH(OptKey, before);
    QFETCH(Keys, expected);
    QCOMPARE(NavGeometry::snapshotIds({"x", "y", "z"}, dragging, shown, before), expected);
  }

  void gapAnchor_data() {
    QTest::addColumn<QString>("mark");
    QTest::addColumn<bool>("below");
    QTest::addColumn<OptKey>("expected");
    // Dragging b: it is not shown.
    QTest::newRow("above a shown row") << "c" << false << OptKey("c");
    QTest::newRow("below a row") << "a" << true << OptKey("c");
    QTest::newRow("the mark is the dragged key") << "b" << false << OptKey("c");
    QTest::newRow("below the last row") << "d" << true << OptKey();
    QTest::newRow("an unknown mark") << "zz" << false << OptKey();
  }
  void gapAnchor() {
    QFETCH(QString, mark);
    QFETCH(bool, below);
    QFETCH(OptKey, expected);
    QSet<QString> shown(kOrder.cbegin(), kOrder.cend());
    shown.remove("b");
    QCOMPARE(NavGeometry::gapAnchor(mark, below, kOrder, shown), expected);
  }

  void ends_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<Keys>("ids");
    QTest::addColumn<bool>("lastMember");
    QTest::addColumn<bool>("endsFolder");
    QTest::newRow("member followed by a member") << "a" << kOrder << false << false;
    QTest::newRow("last member") << "b" << kOrder << true << true;
    QTest::newRow("member, then the gap, then a member")
        << "a" << Keys{"grp:desk", "a", kGap, "b"} << false << false;
    QTest::newRow("member, then the gap, then nothing")
        << "a" << Keys{"grp:desk", "a", kGap} << true << true;
    QTest::newRow("member not shown") << "a" << Keys{"grp:desk", "b"} << false << false;
    QTest::newRow("loose light") << "c" << kOrder << false << false;
    QTest::newRow("open folder followed by a member") << "grp:desk" << kOrder << false << false;
    QTest::newRow("open folder, gap, loose light")
        << "grp:desk" << Keys{"grp:desk", kGap, "c"} << false << true;
    QTest::newRow("open folder without members") << "grp:shelf" << kOrder << false << true;
    QTest::newRow("open folder not shown") << "grp:desk" << Keys{"c"} << false << true;
    QTest::newRow("collapsed folder") << "grp:attic" << kOrder << false << false;
    QTest::newRow("member followed by an unknown key")
        << "b" << Keys{"grp:desk", "a", "b", "zz"} << true << true;
  }
  void ends() {
    QFETCH(QString, key);
    QFETCH(Keys, ids);
    QFETCH(bool, lastMember);
    QFETCH(bool, endsFolder);
    QCOMPARE(NavGeometry::isLastVisibleMember(key, ids, kRows), lastMember);
    QCOMPARE(NavGeometry::endsFolder(key, ids, kRows), endsFolder);
  }

  void stackedFramesMeetTheirZones() {
    const ItemFrames frames = stacked(3);
    const ListBounds bounds{{8.0, 128.0}};
    QCOMPARE(NavGeometry::zone(QPointF(20, 7), frames, bounds), DropZone::aboveAll());
    QCOMPARE(NavGeometry::zone(QPointF(20, 60), frames, bounds), DropZone::onRow(1));
    QCOMPARE(NavGeometry::zone(QPointF(500, 60), frames, bounds), DropZone::besideRow(1));
  }
};

QTEST_APPLESS_MAIN(NavGeometryTest)
#include "nav_geometry_test.moc"
