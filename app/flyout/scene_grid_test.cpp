// The scene grid's coordinator: the masonry layout, the columns and their snapshot, which cards
// are configured again, the hover and the card menu, over the stub engine's scene table.
#include "app/flyout/scene_grid.h"

#include <dlfcn.h>

#include <QSignalSpy>
#include <QtTest>

#include "testing/app_engine/stub_engine.h"
#include "testing/qt/fake_reduce_motion.h"

using namespace lumora::app;

namespace {

SceneItem scene(const QString& id, int column, const QString& name = QStringLiteral("S")) {
  return SceneItem{id, name, {}, column, false};
}

QList<QStringList> cols(std::initializer_list<QStringList> c) { return QList<QStringList>(c); }

}  // namespace

class SceneGridTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    lib_ = std::make_unique<NativeLib>(std::vector<std::string>{LUMORA_STUB_ENGINE});
    QVERIFY(lib_->isLoaded());
  }

  void theMasonryStacksEachColumnFromTheTop() {
    const auto r = MasonryLayout::layout(320, {{90, 90, 120, 90, 90}, {}});
    QCOMPARE(r.columnWidth, 135.0);
    QList<double> ys;
    for (const QRectF& f : r.frames[0]) {
      QCOMPARE(f.x(), 20.0);
      QCOMPARE(f.width(), 135.0);
      ys << f.y();
    }
    QCOMPARE(ys, (QList<double>{18, 118, 218, 348, 448}));
    QCOMPARE(r.contentHeight, 556.0);
    QCOMPARE(MasonryLayout::layout(320, {{}, {}}).contentHeight, 36.0);
    QCOMPARE(MasonryLayout::layout(320, {}).contentHeight, 36.0);
    // The right column starts one column and one gap further.
    QCOMPARE(MasonryLayout::layout(320, {{}, {40}}).frames[1][0].x(), 165.0);
    QCOMPARE(MasonryLayout::layout(30, {{10}}).columnWidth, 0.0);
  }

  void columnOneGoesRightAndEveryOtherColumnLeft() {
    SceneGrid grid(*lib_);
    grid.apply({scene("a", 0), scene("b", 1), scene("c", 0), scene("d", 2)});
    QCOMPARE(grid.columns(), cols({{"a", "c", "d"}, {"b"}}));
    QCOMPARE(grid.shownColumns(), grid.columns());
    grid.apply({});
    QCOMPARE(grid.shownColumns(), cols({{}, {}}));
    QCOMPARE(grid.rowCount(), 0);
  }

  void aRepeatedIdKeepsItsFirstScene() {
    SceneGrid grid(*lib_);
    grid.apply({scene("a", 0, "first"), scene("b", 1), scene("a", 1, "second")});
    QCOMPARE(grid.columns(), cols({{"a"}, {"b"}}));
    QCOMPARE(grid.rowCount(), 2);
    QCOMPARE(grid.data(grid.index(0), SceneGrid::NameRole).toString(), QString("first"));
  }

  void theSnapshotLeavesTheDraggedCardOutAndPutsThePlaceholderAtTheGap_data() {
    QTest::addColumn<int>("gapColumn");
    QTest::addColumn<int>("gapSlot");
    QTest::addColumn<QList<QStringList>>("wanted");
    const QString p = SceneGrid::kPlaceholderId;
    QTest::newRow("gap (1, 5)") << 1 << 5 << cols({{"a", "c"}, {"d", p}});
    QTest::newRow("gap (2, 0)") << 2 << 0 << cols({{"a", "c"}, {"d"}});
    QTest::newRow("gap (0, 1)") << 0 << 1 << cols({{"a", p, "c"}, {"d"}});
    QTest::newRow("gap (0, -3)") << 0 << -3 << cols({{p, "a", "c"}, {"d"}});
  }
  void theSnapshotLeavesTheDraggedCardOutAndPutsThePlaceholderAtTheGap() {
    QFETCH(int, gapColumn);
    QFETCH(int, gapSlot);
    QFETCH(QList<QStringList>, wanted);
    QCOMPARE(SceneGrid::snapshotColumns(cols({{"a", "b", "c"}, {"d"}}), QString("b"),
                                        SceneGrid::Place{gapColumn, gapSlot}),
             wanted);
    QCOMPARE(SceneGrid::snapshotColumns(cols({{"a", "b"}, {}}), std::nullopt, std::nullopt),
             cols({{"a", "b"}, {}}));
  }

  void cardsTakeTheirFramesFromTheirReportedHeights() {
    SceneGrid grid(*lib_);
    grid.setWidth(320);
    grid.apply({scene("a", 0), scene("b", 0), scene("c", 1)});
    grid.setCardHeight("a", 89.2);
    grid.setCardHeight("b", 120);
    grid.setCardHeight("c", 60);
    QCOMPARE(*grid.frameOf("b"), QRectF(20, 118, 135, 120));
    QCOMPARE(*grid.frameOf("c"), QRectF(165, 18, 135, 60));
    QCOMPARE(grid.contentHeight(), 256.0);
    QCOMPARE(grid.data(grid.index(2), SceneGrid::FrameXRole).toDouble(), 165.0);
  }

  void theContentHeightGoesOutOncePerTurnWhenItMoved() {
    SceneGrid grid(*lib_);
    QSignalSpy reported(&grid, &SceneGrid::contentHeightReported);
    grid.apply({scene("a", 0)});
    grid.setCardHeight("a", 90);
    grid.setCardHeight("a", 100);
    QTRY_COMPARE(reported.count(), 1);
    QCOMPARE(reported[0][0].toDouble(), 136.0);
    // Heights count rounded up: this one leaves the content as it was.
    grid.setCardHeight("a", 99.6);
    QTest::qWait(20);
    QCOMPARE(reported.count(), 1);
  }

  void theFirstListDoesNotAnimateLaterOnesDo() {
    SceneGrid grid(*lib_);
    grid.apply({scene("a", 0)});
    QVERIFY(!grid.animates());
    grid.apply({scene("a", 0)});
    QVERIFY(!grid.animates());
    grid.apply({scene("a", 1)});
    QVERIFY(grid.animates());
    const lumora::testing::FakeReduceMotion motion(true);
    grid.apply({scene("a", 0)});
    QVERIFY(!grid.animates());
  }

  void onlyAChangedSceneIsConfiguredAgain() {
    SceneGrid grid(*lib_);
    grid.apply({scene("a", 0, "Morning"), scene("b", 1, "Night")});
    grid.clearReconfigured();
    grid.apply({scene("a", 0, "Breakfast"), scene("b", 1, "Night"), scene("c", 0)});
    QCOMPARE(grid.reconfigured(), (QHash<QString, int>{{"a", 1}}));
    QCOMPARE(grid.data(grid.index(0), SceneGrid::NameRole).toString(), QString("Breakfast"));
    // A card keeps its row when it moves, so its item stays and animates.
    grid.apply({scene("a", 1, "Breakfast"), scene("b", 1, "Night"), scene("c", 0)});
    QCOMPARE(grid.data(grid.index(0), SceneGrid::SceneIdRole).toString(), QString("a"));
  }

  void aLateExitFromTheLastCardIsIgnored() {
    SceneGrid grid(*lib_);
    grid.apply({scene("a", 0), scene("b", 1)});
    grid.clearReconfigured();
    grid.setHovered("a", "a");
    grid.setHovered("b", "b");
    grid.setHovered("", "a");
    QCOMPARE(grid.hoveredId(), std::optional<QString>("b"));
    QVERIFY(grid.data(grid.index(1), SceneGrid::HoveringRole).toBool());
    QVERIFY(!grid.data(grid.index(0), SceneGrid::HoveringRole).toBool());
    // Entering a, then moving to b: a and b once each, then b again.
    QCOMPARE(grid.reconfigured(), (QHash<QString, int>{{"a", 2}, {"b", 1}}));
    grid.setHovered("", "b");
    QCOMPARE(grid.hoveredId(), std::nullopt);
  }

  void theCardMenuInBothOrders_data() {
    QTest::addColumn<bool>("edit");
    QTest::addColumn<bool>("links");
    QTest::addColumn<QStringList>("titles");
    QTest::newRow("no drafts, no links")
        << false << false
        << QStringList{"Apply", "Update to current lights", "Rename\u2026", "-", "Delete"};
    QTest::newRow("drafts and both links")
        << true << true
        << QStringList{"Apply", "Edit\u2026",          "Update to current lights", "Rename\u2026",
                       "-",     "Link to Kivo scene>", "Link to OBS scene>",       "-",
                       "Delete"};
  }
  void theCardMenuInBothOrders() {
    QFETCH(bool, edit);
    QFETCH(bool, links);
    QFETCH(QStringList, titles);
    SceneCardActions actions;
    if (edit) actions.edit = [](const QString&) {};
    actions.linkItems = [links](const QString&) {
      QList<MenuEntry> out;
      if (!links) return out;
      for (const char* title : {"Link to Kivo scene", "Link to OBS scene"}) {
        MenuEntry sub;
        sub.kind = MenuEntry::Kind::submenu;
        sub.title = QString::fromUtf8(title);
        out << sub;
      }
      return out;
    };
    QCOMPARE(MenuEntry::titles(actions.menu(scene("a", 0))), titles);
  }

  void menuEntriesRunAtOnceOrAfterTheMenuClosed() {
    SceneGrid grid(*lib_);
    QStringList ran;
    auto& a = grid.actions();
    a.apply = [&](const QString& id) { ran << "apply " + id; };
    a.remove = [&](const QString& id) { ran << "delete " + id; };
    a.rename = [&](const SceneItem& s) { ran << "rename " + s.name; };
    a.linkItems = [](const QString&) { return QList<MenuEntry>{}; };
    grid.apply({scene("a", 0, "Morning")});
    const QVariantList entries = grid.menuFor("a");
    QCOMPARE(entries.size(), 5);
    const auto path = [&](const QString& title) {
      for (const QVariant& e : entries) {
        if (e.toMap()["title"] == title) return e.toMap()["path"].toString();
      }
      return QString();
    };
    grid.chooseMenuEntry(path("Delete"));
    QCOMPARE(ran, QStringList{"delete a"});
    grid.chooseMenuEntry(path("Rename\u2026"));
    QCOMPARE(ran.size(), 1);
    grid.menuClosed();
    QCOMPARE(ran.size(), 1);
    QTRY_COMPARE(ran, (QStringList{"delete a", "rename Morning"}));
    // No menu for a scene that went.
    QVERIFY(grid.menuFor("gone").isEmpty());
    grid.chooseMenuEntry("0");
    QCOMPARE(ran.size(), 2);
  }

 private:
  std::unique_ptr<NativeLib> lib_;
};

QTEST_MAIN(SceneGridTest)
#include "scene_grid_test.moc"
