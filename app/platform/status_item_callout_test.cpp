// The callout at the tray icon on the offscreen platform: where it is shown, and what closes it.
#include "app/platform/status_item_callout.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QToolButton>
#include <QWindow>
#include <QtTest>

using namespace lumora::app;

class StatusItemCalloutTest : public QObject {
  Q_OBJECT

 private slots:
  // The middle row stands for a tray that reports no place for its icon, the last for a place that
  // no screen covers; in both show() must return null.
  void shownOnlyWhereTheIconIsKnown_data() {
    QTest::addColumn<QRect>("icon");
    QTest::addColumn<bool>("shown");
    QTest::newRow("at the top") << QRect(300, 0, 24, 24) << true;
    QTest::newRow("no geometry") << QRect() << false;
    QTest::newRow("off every screen") << QRect(-500, -500, 24, 24) << false;
  }
  void shownOnlyWhereTheIconIsKnown() {
    QFETCH(QRect, icon);
    QFETCH(bool, shown);
    // The callout is deleted after it closes; the QPointer turns null at that moment, which is
    // what the last check waits for.
    QPointer<StatusItemCallout> callout = StatusItemCallout::show(QIcon(), [icon] { return icon; });
    QCOMPARE(callout != nullptr, shown);
    if (callout == nullptr) return;
    QVERIFY(QTest::qWaitForWindowExposed(callout));
    // QRect::bottom() is the last row inside the rectangle, 0 + 24 - 1 = 23 here, so the callout
    // must start at 24, touching the icon without covering it.
    QCOMPARE(callout->y(), icon.bottom() + 1);
    QVERIFY(qAbs(callout->geometry().center().x() - icon.center().x()) <= 1);
    QStringList texts;
    for (QLabel* label : callout->findChildren<QLabel*>()) texts << label->text();
    QVERIFY(texts.contains("Lumora lives here"));
    QVERIFY(texts.contains("Click this icon to open Lumora."));
    QCOMPARE(callout->dismissButton()->accessibleName(), QStringLiteral("Dismiss callout"));
    QCOMPARE(callout->dismissButton()->toolTip(), QStringLiteral("Dismiss"));
    callout->close();
    QTRY_VERIFY(callout == nullptr);
  }

  void whatClosesIt_data() {
    QTest::addColumn<QString>("cause");
    QTest::newRow("the time runs out") << "timeout";
    QTest::newRow("its button") << "button";
    QTest::newRow("the icon moves") << "moved";
    QTest::newRow("a press in another window of the app") << "press elsewhere";
    QTest::newRow("a press on it beside its button") << "press on it";
  }
  void whatClosesIt() {
    QFETCH(QString, cause);
    // Captured by reference below, so moving this rectangle changes what the callout gets when it
    // next asks where the icon is.
    QRect icon(300, 0, 24, 24);
    QWindow other;
    // Only the timeout row gets a short life; 60 seconds for the others is far past the 5 second
    // wait below, so running out of time cannot pass for their cause.
    const int timeout = cause == "timeout" ? 20 : 60'000;
    QPointer<StatusItemCallout> callout = StatusItemCallout::show(
        QIcon(), [&icon] { return icon; }, timeout);
    QVERIFY(callout != nullptr);
    QSignalSpy closed(callout.data(), &StatusItemCallout::closedByItself);
    if (cause == "button") {
      QVERIFY(QTest::qWaitForWindowExposed(callout));
      QTest::mouseClick(callout->dismissButton(), Qt::LeftButton);
    } else if (cause == "moved") {
      icon.translate(40, 0);
    } else if (cause == "press on it") {
      QVERIFY(QTest::qWaitForWindowExposed(callout));
      // The press goes to the callout's window at its corner, not to the button, so the button's
      // click cannot answer for it.
      QTest::mousePress(callout->windowHandle(), Qt::LeftButton, {}, QPoint(2, 2));
    } else if (cause == "press elsewhere") {
      other.setGeometry(600, 400, 40, 40);
      other.show();
      QVERIFY(QTest::qWaitForWindowExposed(&other));
      QTest::mousePress(&other, Qt::LeftButton, {}, QPoint(5, 5));
    }
    QTRY_COMPARE_WITH_TIMEOUT(closed.count(), 1, 5000);
    QTRY_VERIFY(callout == nullptr);
  }

  void closingTwiceIsHarmless() {
    QPointer<StatusItemCallout> callout =
        StatusItemCallout::show(QIcon(), [] { return QRect(300, 0, 24, 24); });
    QVERIFY(callout != nullptr);
    callout->close();
    callout->close();
    // The callout may be gone already or wait for the event loop to delete it; either is accepted,
    // as long as one still there says it is closed.
    QVERIFY(callout == nullptr || callout->isClosed());
    QTRY_VERIFY(callout == nullptr);
  }
};

QTEST_MAIN(StatusItemCalloutTest)
#include "status_item_callout_test.moc"
