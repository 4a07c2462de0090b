// The choice of rows to configure again after the light list's rows changed.
#include "app/flyout/nav_reload.h"

#include <QtTest>

using namespace lumora::app;
using Rows = QHash<QString, NavRow>;
using Identities = QHash<QString, LightIdentity>;

namespace {

// Two stand-in light objects; only their addresses matter.
const int kLightA = 1;
const int kLightB = 2;
const LightIdentity kA = &kLightA;
const LightIdentity kB = &kLightB;

const QList<QString> kOrder{"grp:desk", "l1", "l2"};
const Rows kBefore{{"grp:desk", NavRow::group("desk", "Desk", 1, false)},
                   {"l1", NavRow::light("l1", true)},
                   {"l2", NavRow::light("l2", false)}};
const Identities kHosted{{"grp:desk", kA}, {"l1", kA}, {"l2", kA}};
const QSet<QString> kAll{"grp:desk", "l1", "l2"};

Rows changed(Rows rows, const QString& key, const NavRow& row) {
  rows.insert(key, row);
  return rows;
}

Identities with(Identities ids, const QString& key, LightIdentity id) {
  ids.insert(key, id);
  return ids;
}

}  // namespace

class NavReloadTest : public QObject {
  Q_OBJECT

 private slots:
  void theRowsToConfigureAgain_data() {
    QTest::addColumn<Rows>("rows");
    QTest::addColumn<QSet<QString>>("existing");
    QTest::addColumn<Identities>("current");
    QTest::addColumn<QList<QString>>("reload");
    QTest::newRow("nothing changed") << kBefore << kAll << kHosted << QList<QString>{};
    QTest::newRow("a folder renamed: that row only")
        << changed(kBefore, "grp:desk", NavRow::group("desk", "Office", 1, false)) << kAll
        << kHosted << QList<QString>{"grp:desk"};
    QTest::newRow("a folder folded")
        << changed(kBefore, "grp:desk", NavRow::group("desk", "Desk", 1, true)) << kAll << kHosted
        << QList<QString>{"grp:desk"};
    QTest::newRow("a light left its folder") << changed(kBefore, "l1", NavRow::light("l1", false))
                                             << kAll << kHosted << QList<QString>{"l1"};
    QTest::newRow("a replaced light object with the same row")
        << kBefore << kAll << with(kHosted, "l2", kB) << QList<QString>{"l2"};
    QTest::newRow("a row whose light is gone")
        << kBefore << kAll << Identities{{"grp:desk", kA}, {"l1", kA}} << QList<QString>{"l2"};
    QTest::newRow("a changed row not shown yet")
        << changed(kBefore, "l1", NavRow::light("l1", false)) << QSet<QString>{"grp:desk", "l2"}
        << kHosted << QList<QString>{};
    QTest::newRow("a new row, already shown")
        << changed(kBefore, "l3", NavRow::light("l3", false)) << (kAll + QSet<QString>{"l3"})
        << kHosted << QList<QString>{"l3"};
    QTest::newRow("changes come in the list's order")
        << changed(changed(kBefore, "l2", NavRow::light("l2", true)), "grp:desk",
                   NavRow::group("desk", "Desk", 2, false))
        << kAll << kHosted << QList<QString>{"grp:desk", "l2"};
  }
  void theRowsToConfigureAgain() {
    QFETCH(Rows, rows);
    QFETCH(QSet<QString>, existing);
    QFETCH(Identities, current);
    QFETCH(QList<QString>, reload);
    QList<QString> order = kOrder;
    for (const QString& key : rows.keys()) {
      if (!order.contains(key)) order.push_back(key);
    }
    QCOMPARE(rowsToReload(order, rows, kBefore, kHosted, existing, current), reload);
  }

  void aRowThatIsGoneAgainstOneThatWasThere() {
    Rows rows = kBefore;
    rows.remove("l2");
    QCOMPARE(rowsToReload(kOrder, rows, kBefore, kHosted, kAll, kHosted), QList<QString>{"l2"});
  }
};

QTEST_MAIN(NavReloadTest)
#include "nav_reload_test.moc"
