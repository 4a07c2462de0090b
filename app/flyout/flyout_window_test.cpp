// The flyout window's closing rules and placement, on the offscreen platform (it activates the
// window shown last, which stands in for focus moving).
#include "app/flyout/flyout_window.h"

#include <QGuiApplication>
#include <QScreen>
#include <QtTest>

#include "app/flyout/flyout_placement.h"

using namespace lumora::app;
using Pin = FlyoutWindow::Pin;
Q_DECLARE_METATYPE(FlyoutWindow::Pin)

namespace {

constexpr QRect kIcon(400, 0, 24, 24);

struct Fixture {
  qint64 now = 1'000'000;
  FlyoutWindow flyout{[this] { return now; }};
  QStringList reasons;
  int onCloseRuns = 0;
  Fixture() {
    flyout.resize(450, 300);
    QObject::connect(&flyout, &FlyoutWindow::closed, [this](const QString& r) { reasons << r; });
    flyout.onClose = [this] { ++onCloseRuns; };
  }
  bool openFocused() {
    flyout.open(kIcon);
    return QTest::qWaitForWindowActive(&flyout);
  }
};

}  // namespace

class FlyoutWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void sameClick_data() {
    QTest::addColumn<qint64>("elapsed");
    QTest::addColumn<QPoint>("pointer");
    QTest::addColumn<QRect>("icon");
    QTest::addColumn<bool>("same");
    QTest::newRow("on the icon at once") << qint64(0) << QPoint(410, 10) << kIcon << true;
    QTest::newRow("on the icon after 299 ms") << qint64(299) << QPoint(410, 10) << kIcon << true;
    QTest::newRow("300 ms is a new click") << qint64(300) << QPoint(410, 10) << kIcon << false;
    QTest::newRow("beside the icon") << qint64(50) << QPoint(500, 10) << kIcon << false;
    QTest::newRow("no geometry: time alone") << qint64(50) << QPoint(5, 5) << QRect() << true;
    QTest::newRow("before the close") << qint64(-1) << QPoint(410, 10) << kIcon << false;
  }
  void sameClick() {
    QFETCH(qint64, elapsed);
    QFETCH(QPoint, pointer);
    QFETCH(QRect, icon);
    QFETCH(bool, same);
    QCOMPARE(FlyoutWindow::isSameClick(1000, 1000 + elapsed, pointer, icon), same);
  }

  void opensUnderTheIconInsideTheScreen() {
    Fixture f;
    QVERIFY(f.openFocused());
    const QRect available = f.flyout.screen()->availableGeometry();
    QCOMPARE(f.flyout.position(), flyoutOrigin(kIcon, QSize(450, 300), available));
    QVERIFY(available.contains(f.flyout.geometry()));
    QCOMPARE(f.flyout.y(), kIcon.bottom() + 1);
    // A taller report keeps the top at the icon; a narrower one centres again.
    f.flyout.setContentSize(QSize(300, 200));
    QCOMPARE(f.flyout.y(), kIcon.bottom() + 1);
    QCOMPARE(f.flyout.position(), flyoutOrigin(kIcon, QSize(300, 200), available));
  }

  void aBottomAnchorKeepsTheBottomEdge() {
    Fixture f;
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect icon(200, available.bottom() - 23, 24, 24);
    f.flyout.open(icon);
    QCOMPARE(f.flyout.geometry().bottom(), icon.top() - 1);
    f.flyout.setContentSize(QSize(450, 120));
    QCOMPARE(f.flyout.geometry().bottom(), icon.top() - 1);
  }

  void closingRulesByPin_data() {
    QTest::addColumn<Pin>("pin");
    QTest::addColumn<QString>("event");
    QTest::addColumn<QString>("reason");  // empty: stays open
    const QString esc = QStringLiteral("Esc");
    const QString focus = QStringLiteral("focus");
    const QString click = QStringLiteral("click");
    const QString moved = QStringLiteral("key moved to QWindow");
    const QString clicked = QStringLiteral("a click on the status item");
    QTest::newRow("none, Esc") << Pin::none << esc << esc;
    QTest::newRow("none, focus") << Pin::none << focus << moved;
    QTest::newRow("none, click") << Pin::none << click << clicked;
    QTest::newRow("activity, Esc") << Pin::activity << esc << esc;
    QTest::newRow("activity, focus") << Pin::activity << focus << QString();
    QTest::newRow("activity, click") << Pin::activity << click << clicked;
    QTest::newRow("measurement, Esc") << Pin::measurement << esc << QString();
    QTest::newRow("measurement, focus") << Pin::measurement << focus << QString();
    QTest::newRow("measurement, click") << Pin::measurement << click << QString();
    QTest::newRow("camera, Esc") << Pin::cameraPermission << esc << esc;
    QTest::newRow("camera, focus") << Pin::cameraPermission << focus << QString();
    QTest::newRow("camera, click") << Pin::cameraPermission << click << clicked;
  }
  void closingRulesByPin() {
    QFETCH(Pin, pin);
    QFETCH(QString, event);
    QFETCH(QString, reason);
    Fixture f;
    QVERIFY(f.openFocused());
    f.flyout.setPin(pin);
    QWindow other;
    if (event == QStringLiteral("Esc")) {
      QTest::keyClick(&f.flyout, Qt::Key_Escape);
    } else if (event == QStringLiteral("focus")) {
      other.resize(100, 100);
      other.show();
      other.requestActivate();
      QVERIFY(QTest::qWaitForWindowActive(&other));
    } else {
      f.flyout.statusItemClicked(kIcon, kIcon.center(), kIcon);
    }
    QCoreApplication::processEvents();  // the focus check runs one turn later
    if (reason.isEmpty()) {
      QVERIFY(f.flyout.isOpen());
      QVERIFY(f.reasons.isEmpty());
    } else {
      QCOMPARE(f.reasons, QStringList{reason});
      QVERIFY(!f.flyout.isOpen());
      QVERIFY(!f.flyout.isVisible());
      QCOMPARE(f.onCloseRuns, 1);
    }
  }

  void anEndedPinClosesAFlyoutThatLostFocus() {
    Fixture f;
    QVERIFY(f.openFocused());
    f.flyout.setPin(Pin::activity);
    QWindow other;
    other.show();
    other.requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    QCoreApplication::processEvents();
    QVERIFY(f.flyout.isOpen());
    f.flyout.setPin(Pin::none);
    QTRY_COMPARE(f.reasons, QStringList{QStringLiteral("key moved to QWindow")});
  }

  void theClickThatClosedItDoesNotReopenIt() {
    Fixture f;
    QVERIFY(f.openFocused());
    QWindow other;
    other.show();
    other.requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    QTRY_VERIFY(!f.flyout.isOpen());
    f.now += 120;
    f.flyout.statusItemClicked(kIcon, kIcon.center(), kIcon);
    QVERIFY(!f.flyout.isOpen());
    // The next click is a new one.
    f.now += 50;
    f.flyout.statusItemClicked(kIcon, kIcon.center(), kIcon);
    QVERIFY(f.flyout.isOpen());
  }

  // A click reads the pointer only while it may be the one that closed the flyout: from a close
  // on focus loss until that click came or the same-click time ran out.
  void theClosingClickIsAwaitedOnlyAfterAFocusClose_data() {
    QTest::addColumn<bool>("focusLost");
    QTest::addColumn<qint64>("later");
    QTest::addColumn<bool>("clickedBetween");
    QTest::addColumn<bool>("awaited");
    QTest::newRow("open") << false << qint64(0) << false << false;
    QTest::newRow("closed on focus loss") << true << qint64(0) << false << true;
    QTest::newRow("299 ms after") << true << qint64(299) << false << true;
    QTest::newRow("300 ms after") << true << qint64(300) << false << false;
    QTest::newRow("that click came") << true << qint64(100) << true << false;
  }
  void theClosingClickIsAwaitedOnlyAfterAFocusClose() {
    QFETCH(bool, focusLost);
    QFETCH(qint64, later);
    QFETCH(bool, clickedBetween);
    QFETCH(bool, awaited);
    Fixture f;
    QVERIFY(f.openFocused());
    QWindow other;
    if (focusLost) {
      other.show();
      other.requestActivate();
      QVERIFY(QTest::qWaitForWindowActive(&other));
      QTRY_VERIFY(!f.flyout.isOpen());
    }
    f.now += later;
    if (clickedBetween) {
      f.flyout.statusItemClicked(kIcon, kIcon.center(), kIcon);
      QVERIFY(!f.flyout.isOpen());
    }
    QCOMPARE(f.flyout.mayBeClosingClick(), awaited);
  }

  void aLateClickReopens() {
    Fixture f;
    QVERIFY(f.openFocused());
    QWindow other;
    other.show();
    other.requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    QTRY_VERIFY(!f.flyout.isOpen());
    f.now += FlyoutWindow::kSameClickMs;
    f.flyout.statusItemClicked(kIcon, kIcon.center(), kIcon);
    QVERIFY(f.flyout.isOpen());
  }

  // Alt+F4, _NET_CLOSE_WINDOW or a compositor's close reach the window as the platform's close,
  // which QWindow::close sends the same way.
  void aWindowManagerCloseClosesWithAReasonAndTheNextClickReopens() {
    Fixture f;
    QVERIFY(f.openFocused());
    // Refused: the window is only hidden, so it shows again at the next open.
    QVERIFY(!static_cast<QWindow&>(f.flyout).close());
    QCOMPARE(f.reasons, QStringList{QStringLiteral("the window manager closed it")});
    QCOMPARE(f.onCloseRuns, 1);
    QVERIFY(!f.flyout.isOpen());
    QVERIFY(!f.flyout.isVisible());
    f.flyout.statusItemClicked(kIcon, kIcon.center(), kIcon);
    QVERIFY(f.flyout.isOpen());
    QVERIFY(QTest::qWaitForWindowExposed(&f.flyout));
  }

  void closingTwiceClosesOnceAndShowingTwiceOpensOnce() {
    Fixture f;
    QVERIFY(f.openFocused());
    f.flyout.open(kIcon);
    QVERIFY(f.flyout.isOpen());
    f.flyout.close(QStringLiteral("closed by the app"));
    f.flyout.close(QStringLiteral("closed by the app"));
    QCOMPARE(f.reasons, QStringList{QStringLiteral("closed by the app")});
    QCOMPARE(f.onCloseRuns, 1);
  }
};

QTEST_MAIN(FlyoutWindowTest)
#include "flyout_window_test.moc"
