// The flyout's QML on the offscreen platform.
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QtTest>

class FlyoutQmlTest : public QObject {
  Q_OBJECT

 private slots:
  void theEmptyStateWelcomesAndOffersToAddALight_data() {
    QTest::addColumn<QString>("help");
    QTest::newRow("with a help address") << "https://example.org/help";
    QTest::newRow("without") << "";
  }
  void theEmptyStateWelcomesAndOffersToAddALight() {
    QFETCH(QString, help);
    QQuickView view;
    view.setInitialProperties({{"helpUrl", QUrl(help)}});
    view.setSource(QUrl("qrc:/lumora/flyout/EmptyState.qml"));
    QVERIFY2(view.status() == QQuickView::Ready, qPrintable(view.errors().value(0).toString()));
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QQuickItem* root = view.rootObject();
    QCOMPARE(root->width(), 450.0);
    const auto text = [root](const char* name) {
      auto* item = root->findChild<QQuickItem*>(name);
      return item != nullptr ? item->property("text").toString() : QString();
    };
    QCOMPARE(text("title"), QString("No lights connected"));
    QCOMPARE(text("instruction"),
             QString("Connect a light to your computer and click the button below to get "
                     "started!"));
    QVERIFY(!root->findChild<QQuickItem*>("backdrop")->isVisible());
    auto* footer = root->findChild<QQuickItem*>("footer");
    QCOMPARE(footer->isVisible(), !help.isEmpty());
    if (!help.isEmpty()) QVERIFY(text("footer").contains(">Get help</a>"));

    auto* button = root->findChild<QQuickItem*>("addLight");
    QCOMPARE(text("addLight"), QString("Add a light"));
    QSignalSpy added(root, SIGNAL(addLight()));
    const QPointF centre = button->mapToScene(QPointF(button->width() / 2, button->height() / 2));
    QTest::mouseClick(&view, Qt::LeftButton, {}, centre.toPoint());
    QCOMPARE(added.count(), 1);
    QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(5, 5));  // outside the button
    QCOMPARE(added.count(), 1);
  }
};

QTEST_MAIN(FlyoutQmlTest)
#include "flyout_qml_test.moc"
