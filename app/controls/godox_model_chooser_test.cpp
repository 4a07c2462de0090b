// The Godox model chooser's selection: arrow keys through the matching rows, a search that hides
// the selection, and when the list scrolls.
#include "app/controls/godox_model_chooser.h"

#include <QSignalSpy>
#include <QtTest>

using namespace lumora::app;

namespace {

const QList<GodoxModel> kModels{{0, "ML60Bi", "2800–6500K", false},
                                {1, "SL60W", "5600K", false},
                                {2, "LA200Bi", "2800–6500K", false},
                                {3, "ML60IIBi", "2800–6500K", false},
                                {4, "Other Godox light", "", true}};

// Like the engine's: letters and digits, any case, found in "godox" and the name; the catch-all
// entry matches every search.
bool Matches(const GodoxModel& m, const QString& query) {
  const auto reduce = [](const QString& s) {
    QString out;
    for (const QChar c : s) {
      if (c.isLetterOrNumber() && c.unicode() < 128) out += c.toLower();
    }
    return out;
  };
  return m.isOther || reduce("godox" + m.name).contains(reduce(query));
}

struct Chooser {
  explicit Chooser(bool dropsHidden, int selection = -1)
      : c(kModels, Matches, dropsHidden), scrolls(&c, &GodoxModelChooser::scrollRequested) {
    c.setSelection(selection);
    scrolls.clear();
  }
  QList<int> rowIndices() const {
    QList<int> out;
    for (const GodoxModel& m : c.rows()) out << m.index;
    return out;
  }
  // The last scroll request as "row anchor"; "" when none came.
  QString lastScroll() const {
    if (scrolls.isEmpty()) return {};
    const auto& s = scrolls.last();
    return QStringLiteral("%1 %2").arg(s.at(0).toInt()).arg(s.at(1).toInt());
  }
  GodoxModelChooser c;
  QSignalSpy scrolls;
};

}  // namespace

class GodoxModelChooserTest : public QObject {
  Q_OBJECT

 private slots:
  void arrowKeys_data() {
    QTest::addColumn<QString>("query");
    QTest::addColumn<int>("selection");
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("expected");
    QTest::newRow("down without a selection: the first row") << "" << -1 << 1 << 0;
    QTest::newRow("up without a selection: the last row") << "" << -1 << -1 << 4;
    QTest::newRow("up at the first row stays") << "" << 0 << -1 << 0;
    QTest::newRow("down at the last row stays") << "" << 4 << 1 << 4;
    QTest::newRow("down moves one row") << "" << 1 << 1 << 2;
    QTest::newRow("through the matching rows only") << "ml60" << 0 << 1 << 3;
    QTest::newRow("a hidden selection counts as none") << "ml60" << 1 << -1 << 4;
  }
  void arrowKeys() {
    QFETCH(QString, query);
    QFETCH(int, selection);
    QFETCH(int, step);
    QFETCH(int, expected);
    Chooser ch(false, selection);
    ch.c.setQuery(query);
    ch.scrolls.clear();
    ch.c.move(step);
    QCOMPARE(ch.c.selection(), expected);
    // A key that moves the selection scrolls the list, the least distance.
    const QString scroll = expected == selection
                               ? QString()
                               : QStringLiteral("%1 0").arg(ch.rowIndices().indexOf(expected));
    QCOMPARE(ch.lastScroll(), scroll);
  }

  void keysDoNothingWithoutRows() {
    GodoxModelChooser c({}, Matches, true);
    c.move(1);
    c.move(-1);
    QCOMPARE(c.selection(), -1);
    QCOMPARE(c.count(), 0);
  }

  void searchFiltersByTheMatcher() {
    Chooser ch(false);
    ch.c.setQuery("LA-200");
    QCOMPARE(ch.rowIndices(), (QList<int>{2, 4}));
    ch.c.setQuery("godox ml60");
    QCOMPARE(ch.rowIndices(), (QList<int>{0, 3, 4}));
    ch.c.setQuery("nothing like it");
    QCOMPARE(ch.rowIndices(), QList<int>{4});
    QCOMPARE(GodoxModelChooser::title(ch.c.rows().first()), QStringLiteral("Other Godox light"));
    QCOMPARE(GodoxModelChooser::title(kModels[0]), QStringLiteral("Godox ML60Bi"));
  }

  // In the dialog a model the search hides is unselected, and comes back with the search.
  void aHiddenSelectionIsSetAsideAndComesBack() {
    Chooser ch(true, 1);
    ch.c.setQuery("ml60");
    QCOMPARE(ch.c.selection(), -1);
    QCOMPARE(ch.lastScroll(), QStringLiteral("0 2"));  // the first match, at the top
    ch.c.setQuery("ml6");
    QCOMPARE(ch.c.selection(), -1);
    ch.c.setQuery("");
    QCOMPARE(ch.c.selection(), 1);
    QCOMPARE(ch.c.selectedRow(), 1);
    QCOMPARE(ch.lastScroll(), QStringLiteral("1 1"));  // centred
  }

  // In the popover the selection stays while hidden.
  void aHiddenSelectionStaysInThePopover() {
    Chooser ch(false, 1);
    ch.c.setQuery("ml60");
    QCOMPARE(ch.c.selection(), 1);
    QCOMPARE(ch.c.selectedRow(), -1);
    QCOMPARE(ch.lastScroll(), QStringLiteral("0 2"));
    ch.c.setQuery("");
    QCOMPARE(ch.c.selectedRow(), 1);
    QCOMPARE(ch.lastScroll(), QStringLiteral("1 1"));
  }

  void aSearchThatShowsTheSelectionKeepsItCentred() {
    Chooser ch(true, 3);
    ch.c.setQuery("ml60");
    QCOMPARE(ch.c.selection(), 3);
    QCOMPARE(ch.lastScroll(), QStringLiteral("1 1"));
  }

  void aClickNeverScrollsButTheOwnersChangeDoes() {
    Chooser ch(true);
    ch.c.pick(2);
    QCOMPARE(ch.c.selection(), 2);
    QVERIFY(ch.scrolls.isEmpty());
    // A click on the row already chosen leaves the next key scrolling.
    ch.c.pick(2);
    ch.c.move(1);
    QCOMPARE(ch.lastScroll(), QStringLiteral("3 0"));
    ch.c.setSelection(0);
    QCOMPARE(ch.lastScroll(), QStringLiteral("0 0"));
    ch.c.pick(-1);
    QCOMPARE(ch.c.selection(), -1);
  }

  void theListShowsTheSelectionInItsMiddleWhenItAppears() {
    Chooser ch(true, 3);
    ch.c.appeared();
    QCOMPARE(ch.lastScroll(), QStringLiteral("3 1"));
    Chooser none(true);
    none.c.appeared();
    QVERIFY(none.scrolls.isEmpty());
  }

  void anIndexNotInTheListSelectsNothing() {
    Chooser ch(true, 9);
    QCOMPARE(ch.c.selection(), -1);
  }

  void rowsCarryTheirIndexTitleAndSummary() {
    Chooser ch(true);
    const QModelIndex i = ch.c.index(4);
    QCOMPARE(i.data(GodoxModelChooser::ModelIndexRole).toInt(), 4);
    QCOMPARE(i.data(GodoxModelChooser::TitleRole).toString(), QStringLiteral("Other Godox light"));
    QCOMPARE(ch.c.index(1).data(GodoxModelChooser::SummaryRole).toString(),
             QStringLiteral("5600K"));
  }
};

QTEST_MAIN(GodoxModelChooserTest)
#include "godox_model_chooser_test.moc"
