// The light list's drag and drop against a scripted engine: what it asks, what it shows.
#include "app/flyout/nav_drop.h"

#include <QtTest>

using namespace lumora::app;
using Keys = QList<QString>;

// QTest::addColumn and QFETCH carry requests as a Qt meta type, which this registers; the macro
// specialises a Qt template, so it has to stand outside any namespace and ahead of the tests that
// use it.
Q_DECLARE_METATYPE(NavDropRequest)

namespace {

const QString kGap = NavGeometry::kPlaceholderId;

// Desk holds a and b; Shelf holds e; c and d are loose.
const Keys kOrder{"grp:desk", "a", "b", "c", "d", "grp:shelf", "e"};
// A folder's row key carries the "grp:" prefix while the first argument of its row does not;
// hints_data uses the bare form as the landing. The lights flagged true are those standing
// directly under a folder in kOrder.
const QHash<QString, NavRow> kRows{{"grp:desk", NavRow::group("desk", "Desk", 2, false)},
                                   {"a", NavRow::light("a", true)},
                                   {"b", NavRow::light("b", true)},
                                   {"c", NavRow::light("c", false)},
                                   {"d", NavRow::light("d", false)},
                                   {"grp:shelf", NavRow::group("shelf", "Shelf", 1, false)},
                                   {"e", NavRow::light("e", true)}};

// Rows 48 tall stacked from y 0; the gap is as tall as the dragged head.
class FakeList : public NavDropCoordinator::View {
 public:
  Keys ids = kOrder;
  double gapHeight = 48;
  Keys reconfigured;
  // Counts show() calls, so a test can tell that the list was left alone and not merely shown the
  // same ids again.
  int shows = 0;

  QList<QString> shownIds() const override { return ids; }
  // Frames are computed from the current ids, so they move as soon as show() is called. An index
  // outside the list, such as the -1 from a failed indexOf, has no frame.
  std::optional<QRectF> frame(int item) const override {
    if (item < 0 || item >= ids.size()) return std::nullopt;
    double y = 0;
    for (int i = 0; i < item; ++i) y += height(i);
    return QRectF(0, y, 400, height(item));
  }
  // QRectF::contains includes the edges, so a point on a shared edge belongs to the upper row: y
  // 48 gives item 0, not item 1.
  std::optional<int> itemAt(QPointF p) const override {
    for (int i = 0; i < ids.size(); ++i) {
      if (frame(i)->contains(p)) return i;
    }
    return std::nullopt;
  }
  ItemFrames visibleItems() const override {
    ItemFrames out;
    for (int i = 0; i < ids.size(); ++i) out.push_back({i, *frame(i)});
    return out;
  }
  // The new ids count at once and the animation flag is ignored, so positions read after a
  // retarget are already the final ones.
  void show(const QList<QString>& next, bool) override {
    ids = next;
    ++shows;
  }
  void reconfigure(const QString& key) override { reconfigured.push_back(key); }
  void refreshPlaceholder() override {}

  // The top of the shown row `key`.
  double top(const QString& key) const { return frame(static_cast<int>(ids.indexOf(key)))->y(); }

 private:
  double height(int i) const { return ids[i] == kGap ? gapHeight : 48; }
};

// What the engine was asked and what it answers. By default it marks the very row the request
// names, below it for a lower band and above it otherwise, so the gap follows the pointer; tests
// replace `answer` to steer the coordinator elsewhere.
struct Script {
  QList<NavDropRequest> asked;
  std::function<CoreNavDecision(const NavDropRequest&)> answer = [](const NavDropRequest& r) {
    CoreNavDecision d;
    d.hint = CoreNavHint::moveHere;
    d.mark = r.over;
    d.markBelow = r.band == CoreNavBand::below;
    return d;
  };
  bool changes = true;
  QList<NavDropRequest> performed;
};

// The member order matters: nav keeps a reference to list, and its callbacks reach script through
// `this`, so both are constructed before it and destroyed after it. For the same reason a Rig must
// stay where it was built and not be copied.
struct Rig {
  FakeList list;
  Script script;
  NavDropCoordinator nav{list, engine()};
  Rig() { nav.setRows(kOrder, kRows); }

  // The callbacks are given in the field order of Engine. The last is an empty std::function,
  // which throws when called, so the coordinator may only call it after testing it.
  NavDropCoordinator::Engine engine() {
    return {[this](const QString&, const NavDropRequest& r) {
              script.asked.push_back(r);
              return script.answer(r);
            },
            [this] { return script.changes; },
            [this](const QString&, const NavDropRequest& r) {
              script.performed.push_back(r);
              return true;
            },
            {}};
  }
  // Starts dragging `key` by a press 20 points into its head.
  void drag(const QString& key) {
    const auto item = list.frame(static_cast<int>(list.ids.indexOf(key)));
    // A failing QVERIFY returns from this helper only; the test that called it runs on, with the
    // failure recorded.
    QVERIFY(nav.begin(key, *item, 48, QPointF(100, item->y() + 20)));
    // Requests made while the drag begins are dropped here, so tests count only those caused by
    // their own moves.
    script.asked.clear();
  }
};

NavDropRequest req(CoreNavZone zone, const QString& over, CoreNavBand band) {
  return {zone, over, band};
}

}  // namespace

// QtTest runs each private slot as a test and first calls the slot of the same name with _data to
// fill its table, so such a pair must be renamed together. Tests that need a coordinator build
// their own Rig, so no drag state passes from one to the next.
class NavDropTest : public QObject {
  Q_OBJECT

 private slots:
  void aPressStartsADragOnlyInTheHead_data() {
    QTest::addColumn<double>("y");
    QTest::addColumn<bool>("drags");
    QTest::newRow("at the top") << 0.0 << true;
    // Both ends of the head count: 0 and kHeadHeight itself still start a drag.
    QTest::newRow("48 down") << 48.0 << true;
    QTest::newRow("49 down") << 49.0 << false;
    QTest::newRow("above the row") << -1.0 << false;
  }
  void aPressStartsADragOnlyInTheHead() {
    QFETCH(double, y);
    QFETCH(bool, drags);
    QCOMPARE(NavDropCoordinator::canDrag(y), drags);
  }

  void theGapStandsAtTheDraggedRowsPlace() {
    Rig rig;
    rig.drag("c");
    // c leaves the list and the gap takes its index, so the list keeps its seven entries and no
    // other row moves.
    QCOMPARE(rig.list.ids, (Keys{"grp:desk", "a", "b", kGap, "d", "grp:shelf", "e"}));
    QVERIFY(rig.nav.placeholderDrawsMarker());
    // The drag has a request before the pointer moves at all, naming the dragged row itself.
    QCOMPARE(rig.nav.request(), req(CoreNavZone::onRow, "c", CoreNavBand::above));
  }

  void aDraggedFolderFoldsItsMembersAway() {
    Rig rig;
    rig.drag("grp:desk");
    // a and b go together with their header, and one gap stands for all three: seven entries
    // become five.
    QCOMPARE(rig.list.ids, (Keys{kGap, "c", "d", "grp:shelf", "e"}));
  }

  void aMemberImageReachesUnderTheRowAbove_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<double>("reach");
    QTest::newRow("member") << "a" << 8.0;
    QTest::newRow("loose light") << "c" << 0.0;
    QTest::newRow("folder") << "grp:desk" << 0.0;
  }
  void aMemberImageReachesUnderTheRowAbove() {
    QFETCH(QString, key);
    QFETCH(double, reach);
    Rig rig;
    rig.drag(key);
    QCOMPARE(rig.nav.drawnReach(), reach);
    // Pressed 20 into a 48-point head: the image and its 10-point margins around it.
    QCOMPARE(rig.nav.ghost().above, 20 + reach + 10);
    // The part of the head below the press is 48 - 20 = 28, plus the margin; the reach extends the
    // image upward only.
    QCOMPARE(rig.nav.ghost().below, 28 + 10.0);
    // The row is 400 wide, so its middle at 200 lies 100 to the right of the press at x 100.
    QCOMPARE(rig.nav.ghost().centre, 100.0);
  }

  void movesOverTheOwnPlaceAskNothing() {
    Rig rig;
    rig.drag("c");
    // The gap is the fourth entry, so it spans y 144 to 192. The two moves below, to 146 and 190,
    // stay inside it.
    const double home = rig.list.top(kGap);
    QVERIFY(rig.nav.retarget(QPointF(50, home + 2)));
    QVERIFY(rig.nav.retarget(QPointF(50, home + 46)));
    QVERIFY(rig.script.asked.isEmpty());
    QVERIFY(rig.nav.retarget(QPointF(50, rig.list.top("a") + 10)));
    QCOMPARE(rig.script.asked.size(), 1);
    // Back over the place it came from: asked now.
    QVERIFY(rig.nav.retarget(QPointF(50, rig.list.top(kGap) + 24)));
    QCOMPARE(rig.script.asked.size(), 2);
  }

  void requestsByPointer_data() {
    QTest::addColumn<QString>("dragged");
    QTest::addColumn<QString>("over");
    QTest::addColumn<double>("offset");  // from the top of the row `over` as shown after start
    QTest::addColumn<NavDropRequest>("expected");
    // Rows are 48 tall, so the outer bands are 0.2 * 48 = 9.6. Offset 24 lies between 9.6 and 38.4
    // and is the middle, where two loose lights can form a group.
    QTest::newRow("middle of a loose light")
        << "c"
        << "d" << 24.0 << req(CoreNavZone::onRow, "d", CoreNavBand::middle);
    // Offset 5 is within the upper 9.6.
    QTest::newRow("top edge of a loose light")
        << "c"
        << "d" << 5.0 << req(CoreNavZone::onRow, "d", CoreNavBand::above);
    // A member has no middle band here: its card is split at offset 24, so 20 is above and 28 in
    // the next row is below.
    QTest::newRow("upper middle of a member")
        << "d"
        << "a" << 20.0 << req(CoreNavZone::onRow, "a", CoreNavBand::above);
    QTest::newRow("lower middle of a member")
        << "d"
        << "a" << 28.0 << req(CoreNavZone::onRow, "a", CoreNavBand::below);
    // The lower fifth of a last member begins at 48 - 9.6 = 38.4. Offset 40 is past it and means
    // leaving the folder, while 30 in the next row still lands inside.
    QTest::newRow("lower fifth of a folder's last member")
        << "d"
        << "b" << 40.0 << req(CoreNavZone::belowFolder, "b", CoreNavBand::below);
    QTest::newRow("above the lower fifth of the last member")
        << "d"
        << "b" << 30.0 << req(CoreNavZone::onRow, "b", CoreNavBand::below);
    // Offset 10 is just past the 9.6 edge, so `above` also shows that an open folder's head is
    // split in halves and offers no middle.
    QTest::newRow("upper half of an open folder's head")
        << "d"
        << "grp:shelf" << 10.0 << req(CoreNavZone::onRow, "grp:shelf", CoreNavBand::above);
    // A dragged folder cannot land among another's members, so the request names the folder row.
    // With Desk folded away, Shelf and e span 144 to 240; the pointer at 192 + 40 = 232 is in the
    // lower half of that area.
    QTest::newRow("a dragged folder over another folder's member")
        << "grp:desk"
        << "e" << 40.0 << req(CoreNavZone::onRow, "grp:shelf", CoreNavBand::below);
    QTest::newRow("a dragged folder over another folder's head")
        << "grp:desk"
        << "grp:shelf" << 10.0 << req(CoreNavZone::onRow, "grp:shelf", CoreNavBand::above);
    // Offset 30 would still be the middle band if there were one; for a dragged folder the light
    // is only split in halves.
    QTest::newRow("a dragged folder over a loose light")
        << "grp:desk"
        << "d" << 30.0 << req(CoreNavZone::onRow, "d", CoreNavBand::below);
    // The gap has no row of its own to name, so the request falls to a neighbour: here the member
    // above it, which keeps the drop in the folder.
    QTest::newRow("the gap below a folder's last member")
        << "c" << kGap << 20.0 << req(CoreNavZone::besideRow, "b", CoreNavBand::below);
    QTest::newRow("the lower fifth of the gap below a folder")
        << "c" << kGap << 40.0 << req(CoreNavZone::belowFolder, "b", CoreNavBand::below);
    // Shelf and e are both gone from the list, so the gap is its last entry and the request names
    // no row.
    QTest::newRow("the gap with nothing below (a folder dragged)")
        << "grp:shelf" << kGap << 20.0 << req(CoreNavZone::belowAll, "", CoreNavBand::below);
    // The row above the gap is the loose light c, not a folder's member, so the row below is named
    // instead.
    QTest::newRow("the gap with a row below")
        << "d" << kGap << 20.0 << req(CoreNavZone::besideRow, "grp:shelf", CoreNavBand::above);
    // e starts at 288 and the list ends at 336, so y 488 is below everything.
    QTest::newRow("below the list")
        << "c"
        << "e" << 200.0 << req(CoreNavZone::belowAll, "", CoreNavBand::below);
  }
  void requestsByPointer() {
    QFETCH(QString, dragged);
    QFETCH(QString, over);
    QFETCH(double, offset);
    QFETCH(NavDropRequest, expected);
    Rig rig;
    rig.drag(dragged);
    // No target anywhere, so the gap stays home; leave the home place first.
    rig.script.answer = [](const NavDropRequest&) { return CoreNavDecision{}; };
    QVERIFY(rig.nav.retarget(QPointF(50, -30)));
    // value(0) gives a default request when nothing was asked, so the comparison fails cleanly
    // where first() would not be allowed.
    QCOMPARE(rig.script.asked.value(0), req(CoreNavZone::aboveAll, "", CoreNavBand::above));
    rig.script.asked.clear();
    // top() is read after the drag began, when the gap has replaced the dragged row and a dragged
    // folder's members are folded away.
    QVERIFY(rig.nav.retarget(QPointF(50, rig.list.top(over) + offset)));
    QCOMPARE(rig.script.asked.size(), 1);
    QCOMPARE(rig.script.asked.first(), expected);
  }

  void aHighlightKeepsTheGapStillAndUnmarked() {
    Rig rig;
    rig.drag("c");
    // This answer carries a highlight and no mark: the drop goes into the row, so there is no
    // place for the gap to move to.
    rig.script.answer = [](const NavDropRequest& r) {
      CoreNavDecision d;
      d.hint = CoreNavHint::createGroup;
      d.highlight = r.over;
      return d;
    };
    const Keys before = rig.list.ids;
    // Taken after the drag began, as starting it already showed the list with the gap.
    const int shows = rig.list.shows;
    QVERIFY(rig.nav.retarget(QPointF(50, rig.list.top("d") + 24)));
    QCOMPARE(rig.nav.highlightRowId(), std::optional<QString>("d"));
    QVERIFY(!rig.nav.placeholderDrawsMarker());
    QCOMPARE(rig.list.ids, before);
    QCOMPARE(rig.list.shows, shows);
    QCOMPARE(rig.list.reconfigured, Keys{"d"});
    QCOMPARE(rig.nav.currentHint()->text, QStringLiteral("Drop to create light group"));

    // The next decision has no highlight: it goes, and the marked gap moves to the mark.
    rig.script.answer = [](const NavDropRequest&) {
      CoreNavDecision d;
      d.hint = CoreNavHint::moveHere;
      d.mark = "a";
      return d;
    };
    QVERIFY(rig.nav.retarget(QPointF(50, rig.list.top("grp:shelf") + 10)));
    QCOMPARE(rig.nav.highlightRowId(), std::nullopt);
    // d is reconfigured twice, once to gain the drop look and once to lose it; without the second
    // call it would stay highlighted.
    QCOMPARE(rig.list.reconfigured, (Keys{"d", "d"}));
    QVERIFY(rig.nav.placeholderDrawsMarker());
    QCOMPARE(rig.list.ids, (Keys{"grp:desk", kGap, "a", "b", "d", "grp:shelf", "e"}));
  }

  void noTargetSendsTheGapHome() {
    Rig rig;
    rig.drag("c");
    QVERIFY(rig.nav.retarget(QPointF(50, rig.list.top("grp:desk") + 10)));
    // Makes sure that the gap has left home, or its return below would prove nothing.
    QCOMPARE(rig.list.ids.indexOf(kGap), 0);
    rig.script.answer = [](const NavDropRequest&) { return CoreNavDecision{}; };
    QVERIFY(rig.nav.retarget(QPointF(50, rig.list.top("e") + 10)));
    QCOMPARE(rig.list.ids, (Keys{"grp:desk", "a", "b", kGap, "d", "grp:shelf", "e"}));
    QVERIFY(!rig.nav.placeholderDrawsMarker());
    // Without a target no request is kept.
    QCOMPARE(rig.nav.request(), std::nullopt);
    QCOMPARE(rig.nav.currentHint(), std::nullopt);
  }

  void aDropThatChangesNothingIsRefusedAndTheOrderIsBack() {
    Rig rig;
    rig.drag("c");
    QVERIFY(rig.nav.retarget(QPointF(50, rig.list.top("grp:desk") + 10)));
    // Changed only after the move: the request has a target, and the refusal comes from the engine
    // saying that nothing would change.
    rig.script.changes = false;
    QVERIFY(!rig.nav.perform());
    QVERIFY(rig.script.performed.isEmpty());
    // perform() does not have to clean up; ended() restores the plain order and the resting state,
    // including the default height of 40.
    rig.nav.ended();
    QCOMPARE(rig.list.ids, kOrder);
    QCOMPARE(rig.nav.draggingId(), std::nullopt);
    QCOMPARE(rig.nav.draggingHeight(), 40.0);
  }

  void aDropThatChangesSomethingIsPerformed() {
    Rig rig;
    rig.drag("c");
    QVERIFY(rig.nav.retarget(QPointF(50, rig.list.top("grp:desk") + 10)));
    QVERIFY(rig.nav.perform());
    // The request performed is the one last decided, unchanged: offset 10 is in the upper half of
    // Desk's head.
    QCOMPARE(rig.script.performed,
             QList<NavDropRequest>{req(CoreNavZone::onRow, "grp:desk", CoreNavBand::above)});
  }

  void noDragNoRequests() {
    Rig rig;
    QVERIFY(!rig.nav.retarget(QPointF(50, 10)));
    QVERIFY(!rig.nav.perform());
    QVERIFY(rig.script.asked.isEmpty());
    // Neither key passes isDraggableRow: the gap's id is excluded by name, and "unknown" has no
    // row.
    QVERIFY(!rig.nav.begin(kGap, QRectF(0, 0, 10, 10), 48, {}));
    QVERIFY(!rig.nav.begin("unknown", QRectF(0, 0, 10, 10), 48, {}));
  }

  void hints_data() {
    // The numbers are cast to CoreNavHint in hints(), so these rows depend on the numeric values
    // of its enumerators.
    QTest::addColumn<int>("hint");
    QTest::addColumn<QString>("landing");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("symbol");
    QTest::newRow("none") << 0 << ""
                          << ""
                          << "";
    QTest::newRow("create") << 1 << ""
                            << "Drop to create light group"
                            << "folder.badge.plus";
    QTest::newRow("add") << 2 << ""
                         << "Add to group"
                         << "folder.badge.plus";
    QTest::newRow("move to a named folder") << 3 << "desk"
                                            << "Move to Desk"
                                            << "folder.badge.plus";
    QTest::newRow("move to an unnamed folder") << 3 << "nameless"
                                               << "Move to group"
                                               << "folder.badge.plus";
    QTest::newRow("move to an unknown folder") << 3 << "zz"
                                               << "Move to group"
                                               << "folder.badge.plus";
    QTest::newRow("remove") << 4 << ""
                            << "Remove from group"
                            << "folder.badge.minus";
    QTest::newRow("move here") << 5 << ""
                               << "Move here"
                               << "arrow.up.arrow.down";
  }
  void hints() {
    QFETCH(int, hint);
    QFETCH(QString, landing);
    QFETCH(QString, text);
    QFETCH(QString, symbol);
    CoreNavDecision d;
    d.hint = static_cast<CoreNavHint>(hint);
    d.landing = landing;
    // Nothing is returned both for "nameless" and for "zz", so either falls back to the general
    // wording.
    const auto name = [](const QString& id) -> std::optional<QString> {
      if (id == QLatin1String("desk")) return QStringLiteral("Desk");
      return std::nullopt;
    };
    const auto shown = NavDropCoordinator::hint(d, name);
    // An empty text in the table stands for no hint at all.
    QCOMPARE(shown.has_value(), !text.isEmpty());
    if (shown) QCOMPARE(*shown, (DropHint{text, symbol}));
  }

  void hintPlacement_data() {
    QTest::addColumn<QPointF>("point");
    QTest::addColumn<QRectF>("expected");
    // Pressed 20 into a 48-point head (image: 30 above, 38 below the pointer); hint 120 x 24 in
    // a visible rectangle of 0..400 x 0..300.
    QTest::newRow("under the image") << QPointF(100, 100) << QRectF(140, 142, 120, 24);
    // Below, the hint would run from 292 to 316, past 300. Above, it is 250 - 30 - 4 - 24 = 192.
    QTest::newRow("would overflow: above the image")
        << QPointF(100, 250) << QRectF(140, 192, 120, 24);
    // The visible height is only 80 for this row: below would end at 116 and above would start at
    // -8, so the top becomes 80 - 24 = 56.
    QTest::newRow("neither fits: pinned to the bottom")
        << QPointF(100, 50) << QRectF(140, 56, 120, 24);
    // Centring gives 390 + 100 - 60 = 430, which is limited to 400 - 120 = 280.
    QTest::newRow("kept inside on the right") << QPointF(390, 100) << QRectF(280, 142, 120, 24);
    QTest::newRow("kept inside on the left") << QPointF(-300, 100) << QRectF(0, 142, 120, 24);
  }
  void hintPlacement() {
    QFETCH(QPointF, point);
    QFETCH(QRectF, expected);
    Rig rig;
    // A loose light has no extra reach; a member's image would reach 38 above the pointer and
    // change the expected tops.
    rig.drag("c");
    // The short rectangle is chosen by the point alone, so any other table row using (100, 50)
    // gets it too.
    const QRectF visible =
        point == QPointF(100, 50) ? QRectF(0, 0, 400, 80) : QRectF(0, 0, 400, 300);
    QCOMPARE(rig.nav.hintFrame(point, visible, QSizeF(120, 24)), expected);
  }
};

// No application object is created; the tests need only value types and the fake list. The moc
// file is included below because the Q_OBJECT class is defined in this source file.
QTEST_APPLESS_MAIN(NavDropTest)
#include "nav_drop_test.moc"
