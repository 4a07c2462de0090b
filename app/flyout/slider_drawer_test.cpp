// The slider drawer on the offscreen platform: opening and closing, holding, and following the
// content's height.
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>
#include <memory>

#include "testing/qt/fake_reduce_motion.h"

namespace {

// A drawer over a box whose height the test changes.
const char* const kScene = R"(
import QtQuick
Item {
    id: scene
    width: 300
    height: 400
    property bool open
    property bool held
    property real boxHeight: 100
    property alias drawer: d
    SliderDrawer {
        id: d
        width: 300
        open: scene.open
        held: scene.held
        Rectangle { width: 300; height: scene.boxHeight; color: "red" }
    }
}
)";

}  // namespace

class SliderDrawerTest : public QObject {
  Q_OBJECT

 private slots:
  void cleanup() {
    window_.reset();
    engine_.reset();
  }

  void createdOpenShowsItsContentAtOnce_data() {
    QTest::addColumn<bool>("open");
    QTest::addColumn<double>("height");
    QTest::newRow("open") << true << 100.0;
    QTest::newRow("closed") << false << 0.0;
  }
  void createdOpenShowsItsContentAtOnce() {
    QFETCH(bool, open);
    QFETCH(double, height);
    QVERIFY(make(open));
    QCOMPARE(drawer()->height(), height);
    QCOMPARE(drawer()->opacity(), open ? 1.0 : 0.0);
    // Closed, it takes no clicks and draws nothing of its content.
    QCOMPARE(drawer()->isEnabled(), open);
    QCOMPARE(content()->isVisible(), open);
  }

  // A drawer that appears while held stays shut until the hold ends, then follows `open`.
  void itAppearsShutWhileHeld_data() {
    QTest::addColumn<bool>("open");
    QTest::newRow("open") << true;
    QTest::newRow("closed") << false;
  }
  void itAppearsShutWhileHeld() {
    QFETCH(bool, open);
    QVERIFY(make(open, true));
    QCOMPARE(drawer()->height(), 0.0);
    QVERIFY(!drawer()->isEnabled());
    QVERIFY(!content()->isVisible());
    scene_->setProperty("held", false);
    QCOMPARE(drawer()->isEnabled(), open);
    QTRY_COMPARE(drawer()->height(), open ? 100.0 : 0.0);
    QTRY_COMPARE(drawer()->opacity(), open ? 1.0 : 0.0);
  }

  void aHoldKeepsItOpenUntilReleased() {
    QVERIFY(make(true));
    scene_->setProperty("held", true);
    scene_->setProperty("open", false);
    QTest::qWait(400);
    QCOMPARE(drawer()->height(), 100.0);
    QVERIFY(drawer()->isEnabled());
    // Released: it closes, animated.
    scene_->setProperty("held", false);
    QVERIFY(drawer()->height() > 0);
    QTRY_COMPARE(drawer()->height(), 0.0);
    QVERIFY(!drawer()->isEnabled());
    QVERIFY(!content()->isVisible());
  }

  void itFollowsItsContentUnlessHeld_data() {
    QTest::addColumn<bool>("held");
    QTest::newRow("not held") << false;
    QTest::newRow("held") << true;
  }
  void itFollowsItsContentUnlessHeld() {
    QFETCH(bool, held);
    QVERIFY(make(true));
    scene_->setProperty("held", held);
    scene_->setProperty("boxHeight", 150.0);
    if (held) {
      QTest::qWait(400);
      QCOMPARE(drawer()->height(), 100.0);
      scene_->setProperty("held", false);
    }
    // The new height comes animated, not at once.
    QVERIFY(drawer()->height() < 150.0);
    QTRY_COMPARE(drawer()->height(), 150.0);
  }

  // Opening, closing and resizing animate, and happen at once while the desktop reduces motion,
  // a setting changed here after the drawer was made.
  void itAnimatesUnlessMotionIsReduced_data() {
    QTest::addColumn<bool>("reduced");
    QTest::addColumn<QString>("change");
    QTest::addColumn<double>("height");
    for (const bool reduced : {false, true}) {
      const char* motion = reduced ? "reduced motion" : "motion";
      QTest::addRow("open, %s", motion) << reduced << "open" << 100.0;
      QTest::addRow("close, %s", motion) << reduced << "close" << 0.0;
      QTest::addRow("resize, %s", motion) << reduced << "resize" << 150.0;
    }
  }
  void itAnimatesUnlessMotionIsReduced() {
    QFETCH(bool, reduced);
    QFETCH(QString, change);
    QFETCH(double, height);
    lumora::testing::FakeReduceMotion motion;
    QVERIFY(make(change != "open"));
    motion.set(reduced);
    if (change == "resize") {
      scene_->setProperty("boxHeight", 150.0);
    } else {
      scene_->setProperty("open", change == "open");
    }
    const double opacity = change == "close" ? 0.0 : 1.0;
    if (reduced) {
      QCOMPARE(drawer()->height(), height);
      QCOMPARE(drawer()->opacity(), opacity);
    } else {
      QVERIFY(drawer()->height() != height);
      QTRY_COMPARE(drawer()->height(), height);
      QTRY_COMPARE(drawer()->opacity(), opacity);
    }
  }

 private:
  bool make(bool open, bool held = false) {
    engine_ = std::make_unique<QQmlEngine>();
    QQmlComponent component(engine_.get());
    component.setData(
        kScene,
        QUrl(QStringLiteral("qrc:/qt-project.org/imports/Lumora/Controls/DrawerScene.qml")));
    QObject* made = component.createWithInitialProperties({{"open", open}, {"held", held}});
    scene_ = qobject_cast<QQuickItem*>(made);
    if (scene_ == nullptr) {
      qWarning() << component.errors();
      delete made;
      return false;
    }
    window_ = std::make_unique<QQuickWindow>();
    window_->resize(300, 400);
    scene_->setParent(window_.get());
    scene_->setParentItem(window_->contentItem());
    window_->show();
    return QTest::qWaitForWindowExposed(window_.get());
  }

  QQuickItem* drawer() const { return scene_->property("drawer").value<QQuickItem*>(); }

  QQuickItem* content() const {
    for (QQuickItem* child : drawer()->childItems()) {
      if (child->objectName() == QLatin1String("drawerContent")) return child;
    }
    return nullptr;
  }

  std::unique_ptr<QQmlEngine> engine_;
  std::unique_ptr<QQuickWindow> window_;
  QQuickItem* scene_ = nullptr;
};

QTEST_MAIN(SliderDrawerTest)
#include "slider_drawer_test.moc"
