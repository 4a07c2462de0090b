// The card slice behind a row of the light list, by its segment, drawn on the offscreen platform.
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>
#include <memory>

class CardBackplateTest : public QObject {
  Q_OBJECT

 private slots:
  void theSliceBySegment_data() {
    QTest::addColumn<QString>("segment");
    QTest::addColumn<bool>("roundTop");
    QTest::addColumn<bool>("roundBottom");
    QTest::addColumn<int>("ruleFrom");  // -1: no rule
    QTest::addColumn<int>("extension");
    QTest::newRow("a light of its own") << "whole" << true << true << -1 << 0;
    QTest::newRow("a folder's header") << "head" << true << false << 0 << 0;
    QTest::newRow("a member") << "member" << false << false << 52 << 8;
    QTest::newRow("the last member") << "memberLast" << false << true << -1 << 8;
  }
  void theSliceBySegment() {
    QFETCH(QString, segment);
    QFETCH(bool, roundTop);
    QFETCH(bool, roundBottom);
    QFETCH(int, ruleFrom);
    QFETCH(int, extension);
    QVERIFY(show(segment, false));
    // The row sits at y 20, 300 × 40; a member's slice starts 8 above it. What the window shows
    // where nothing is drawn is the background.
    const int top = 20 - extension;
    const int bottom = 59;
    const QColor background = colour(150, 2);
    QTRY_VERIFY(colour(150, 40) != background);
    const QColor fill = colour(150, 40);
    QCOMPARE(colour(1, top + 1) == background, roundTop);
    QCOMPARE(colour(1, bottom - 1) == background, roundBottom);
    QCOMPARE(colour(150, top - 1), background);  // nothing above the slice
    QCOMPARE(colour(150, top + 1), fill);
    // The rule along the bottom edge draws the card's colour a second time.
    QCOMPARE(colour(150, bottom) != fill, ruleFrom >= 0);
    if (ruleFrom > 0) {
      QCOMPARE(colour(ruleFrom - 4, bottom), fill);
      QVERIFY(colour(ruleFrom + 4, bottom) != fill);
    }
    // No clicks: the backplate's items are not enabled for mouse input.
    QVERIFY(!plate()->acceptedMouseButtons());
  }

  void aDropTargetIsTintedWithoutChangingTheShape() {
    QVERIFY(show("head", false));
    const QColor background = colour(150, 2);
    QTRY_VERIFY(colour(150, 40) != background);
    const QColor plain = colour(150, 40);
    plate()->setProperty("isDropTarget", true);
    QTRY_VERIFY(colour(150, 40) != plain);
    // Blue tint, and the same rounded corner.
    QVERIFY(colour(150, 40).blue() > colour(150, 40).red());
    QCOMPARE(colour(1, 21), background);
    plate()->setProperty("isDropTarget", false);
    QTRY_COMPARE(colour(150, 40), plain);
  }

  void theHeaderRule_data() {
    QTest::addColumn<bool>("icons");
    QTest::addColumn<double>("x");
    QTest::newRow("without icons: from the leading edge") << false << 0.0;
    QTest::newRow("with icons: in line with the names") << true << 42.0;
  }
  void theHeaderRule() {
    QFETCH(bool, icons);
    QFETCH(double, x);
    QQmlEngine engine;
    QQmlComponent component(
        &engine,
        QUrl(QStringLiteral("qrc:/qt-project.org/imports/Lumora/Flyout/CardHeaderRule.qml")));
    std::unique_ptr<QObject> made(component.createWithInitialProperties({{"iconsShown", icons}}));
    auto* item = qobject_cast<QQuickItem*>(made.get());
    QVERIFY2(item != nullptr, qPrintable(component.errorString()));
    item->setWidth(300);
    QQuickItem* rule = item->childItems().value(0);
    QVERIFY(rule != nullptr);
    QCOMPARE(rule->x(), x);
    QCOMPARE(rule->y(), 7.0);
    QCOMPARE(rule->height(), 1.0);
    // It runs 10 past the trailing edge.
    QCOMPARE(rule->x() + rule->width(), 310.0);
  }

 private:
  bool show(const QString& segment, bool dropTarget) {
    engine_ = std::make_unique<QQmlEngine>();
    QQmlComponent component(engine_.get());
    // The row at y 20, 300 × 40, drawn for a dark panel over the window's black.
    component.setData(
        R"(
import QtQuick
Item {
    width: 300
    height: 80
    property alias plate: b
    CardBackplate { id: b; y: 20; width: 300; height: 40; dark: true; accent: "blue" }
}
)",
        QUrl(QStringLiteral("qrc:/qt-project.org/imports/Lumora/Flyout/PlateScene.qml")));
    scene_ = qobject_cast<QQuickItem*>(component.create());
    if (scene_ == nullptr) {
      qWarning() << component.errors();
      return false;
    }
    plate()->setProperty("segment", segment);
    plate()->setProperty("isDropTarget", dropTarget);
    view_ = std::make_unique<QQuickWindow>();
    view_->setColor(Qt::transparent);
    view_->resize(300, 80);
    scene_->setParent(view_.get());
    scene_->setParentItem(view_->contentItem());
    view_->show();
    return QTest::qWaitForWindowExposed(view_.get());
  }

  QQuickItem* plate() const { return scene_->property("plate").value<QQuickItem*>(); }

  QColor colour(int x, int y) const { return view_->grabWindow().pixelColor(x, y); }
  int alpha(int x, int y) const { return colour(x, y).alpha(); }

  std::unique_ptr<QQmlEngine> engine_;
  std::unique_ptr<QQuickWindow> view_;
  QQuickItem* scene_ = nullptr;
};

QTEST_MAIN(CardBackplateTest)
#include "card_backplate_test.moc"
