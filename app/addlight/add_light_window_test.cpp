// The add-light window as the user sees it, over the stub engine on the offscreen platform: the
// hub's texts, the brand grid, the back shortcut on the top page only, and a window that keeps
// its page while open and starts on the hub once it was closed.
#include "app/addlight/add_light_window.h"

#include <dlfcn.h>

#include <QQuickItem>
#include <QtTest>
#include <optional>

#include "app/addlight/network_subnet_store.h"
#include "app/engine/native_lib.h"
#include "testing/app_engine/stub_engine.h"
#include "testing/qt/fake_reduce_motion.h"
#include "testing/qt/quick_items.h"

using namespace lumora::app;
using lumora::testing::FindItem;

namespace {

AddLightWindow& controller() {
  return static_cast<AddLightWindow&>(AddLightWindowController::shared());
}

}  // namespace

class AddLightWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    // The window's stores bind the shared engine: the stub, never a real one.
    qputenv("LUMORA_NATIVE_DYLIB", LUMORA_STUB_ENGINE);
    controller().reduceMotionForTests = false;
  }

  void cleanup() {
    if (controller().hasWindow()) controller().window()->close();
    QTRY_VERIFY(!controller().hasWindow());
  }

  // The window follows the desktop's setting while open: a pushed page slides in from the right,
  // or stays in place (and fades in) while motion is reduced.
  void aPushedPageSlidesUnlessMotionIsReduced_data() { lumora::testing::AddReduceMotionRows(); }
  void aPushedPageSlidesUnlessMotionIsReduced() {
    QFETCH(bool, reduced);
    controller().reduceMotionForTests.reset();
    const auto restore = qScopeGuard([] { controller().reduceMotionForTests = false; });
    lumora::testing::FakeReduceMotion motion(!reduced);
    QVERIFY(open());
    QQuickItem* view = controller().window()->rootObject();
    QCOMPARE(view->property("reduceMotion").toBool(), !reduced);
    motion.set(reduced);
    QCOMPARE(view->property("reduceMotion").toBool(), reduced);
    click(FindItem(page(0), "wayPair"));
    QTRY_VERIFY(page(1) != nullptr);
    if (reduced) {
      QCOMPARE(page(1)->x(), 0.0);
    } else {
      QVERIFY(page(1)->x() > 0);
    }
    QTRY_COMPARE(page(1)->x(), 0.0);
    QTRY_COMPARE(page(1)->opacity(), 1.0);
  }

  void theHubOffersThreeWaysAndSaysWhatNeedsNoPairing() {
    QVERIFY(open());
    QCOMPARE(text(page(0), "hubTitle"), QStringLiteral("Add a light"));
    QCOMPARE(controller().window()->title(), QStringLiteral("Lumora"));
    QCOMPARE(controller().window()->size(), QSize(640, 520));
    QVERIFY(text(page(0), "hubFootnote")
                .endsWith("Some Bluetooth lights pair through your system's Bluetooth settings."));
    const QList<std::pair<const char*, QStringList>> ways{
        {"wayPair",
         {"Pair a new light", "Set up new Wi-Fi, Bluetooth, and Bluetooth Mesh lights."}},
        {"wayCloud", {"Connect cloud lights", "Import from an amaran or Sidus Link account."}},
        {"wayNetwork", {"Another network", "A guest network, VLAN or other subnet."}},
    };
    double x = -1;
    for (const auto& [name, texts] : ways) {
      QQuickItem* card = FindItem(page(0), QString::fromLatin1(name));
      QVERIFY2(card != nullptr, name);
      QCOMPARE(card->property("title").toString(), texts[0]);
      QCOMPARE(card->property("detail").toString(), texts[1]);
      // Left to right in this order.
      const double at = card->mapToScene(QPointF()).x();
      QVERIFY(at > x);
      x = at;
    }
  }

  void theBrandGridHasTwoCardsARowAndSmartLifeAloneOnTheLeft() {
    QVERIFY(open());
    click(FindItem(page(0), "wayPair"));
    QTRY_COMPARE(controller().navigation()->depth(), 1);
    const QStringList order{"razer", "elgato", "godox", "amaran", "hue", "homeassistant", "tuya"};
    QQuickItem* first = FindItem(page(1), "brand_razer");
    QVERIFY(first != nullptr);
    for (int i = 0; i < order.size(); ++i) {
      QQuickItem* card = FindItem(page(1), "brand_" + order[i]);
      QVERIFY2(card != nullptr, qPrintable(order[i]));
      const QPointF at = card->mapToItem(first, QPointF());
      QCOMPARE(at, QPointF((i % 2) * (232 + 16), (i / 2) * (96 + 16)));
    }
    // Choosing a maker opens its page, also from the strip of the third row above the scroll
    // view's lower edge.
    QTRY_VERIFY(!controller().navigation()->sliding());
    QQuickItem* hue = FindItem(page(1), "brand_hue");
    QQuickItem* scroll = FindItem(page(1), "brandScroll");
    const double edge = scroll->mapToItem(hue, QPointF(0, scroll->height())).y();
    QVERIFY(edge > 10 && edge < 96);
    click(hue, QPointF(hue->width() / 2, edge - 5));
    QTRY_COMPARE(controller().navigation()->depth(), 2);
    QCOMPARE(controller().navigation()->path().last(),
             AddLightView::Page::forBrand(AddLightBrand::hue));
  }

  void altLeftPopsOnlyTheTopPage() {
    QVERIFY(open());
    AddLightNavigation* nav = controller().navigation();
    nav->push(QStringLiteral("pair"));
    nav->push(QStringLiteral("brand"), QStringLiteral("elgato"));
    QTRY_VERIFY(!nav->sliding());
    QVERIFY(QTest::qWaitForWindowActive(controller().window()));
    QTest::keyClick(controller().window(), Qt::Key_Left, Qt::AltModifier);
    QCOMPARE(nav->depth(), 1);
    QTRY_VERIFY(!nav->sliding());
    QTest::keyClick(controller().window(), Qt::Key_Left, Qt::AltModifier);
    QCOMPARE(nav->depth(), 0);
    QTRY_VERIFY(!nav->sliding());
    // The hub has no back button: the shortcut does nothing there.
    QTest::keyClick(controller().window(), Qt::Key_Left, Qt::AltModifier);
    QVERIFY(!nav->sliding());
  }

  void theForgetButtonOfASavedNetworkTakesItsClick() {
    void* lib = NativeLib::shared().library();
    QVERIFY(lib != nullptr);
    auto set = reinterpret_cast<lumora_stub_subnet_set_fn>(::dlsym(lib, "lumora_stub_subnet_set"));
    auto fire =
        reinterpret_cast<lumora_stub_subnet_fire_fn>(::dlsym(lib, "lumora_stub_subnet_fire"));
    auto count = reinterpret_cast<lumora_stub_count_fn>(::dlsym(lib, "lumora_stub_count"));
    QVERIFY(open());
    click(FindItem(page(0), "wayNetwork"));
    QTRY_COMPARE(controller().navigation()->depth(), 1);
    QTRY_VERIFY(!controller().navigation()->sliding());
    NetworkSubnetStore::shared();
    set(0, "", "10.0.5.0/24");
    fire(1);
    QQuickItem* forget = nullptr;
    QTRY_VERIFY((forget = FindItem(page(1), "forget-10.0.5.0/24")) != nullptr &&
                forget->isVisible());
    QTRY_VERIFY(FindItem(page(1), "savedList")->height() > 0);
    const int before = count("lm_subnet_remove");
    click(forget);
    QCOMPARE(count("lm_subnet_remove"), before + 1);
    set(0, "", "");
    fire(1);
  }

  void theCloudWayOpensTheAccountSignIn() {
    QVERIFY(open());
    click(FindItem(page(0), "wayCloud"));
    QTRY_COMPARE(controller().navigation()->depth(), 1);
    QQuickItem* form = nullptr;
    QTRY_VERIFY((form = FindItem(page(1), "signInForm")) != nullptr && form->isVisible());
  }

  void presentKeepsTheOpenPageAndACloseStartsOnTheHub() {
    QVERIFY(open());
    QQuickView* first = controller().window();
    controller().navigation()->push(QStringLiteral("brand"), QStringLiteral("godox"));
    controller().present();
    QCOMPARE(controller().window(), first);
    QCOMPARE(controller().navigation()->depth(), 1);
    QVERIFY(FindItem(page(1), "backButton") != nullptr);

    first->close();
    QTRY_VERIFY(!controller().hasWindow());
    QVERIFY(open());
    QCOMPARE(controller().navigation()->depth(), 0);
    QCOMPARE(text(page(0), "hubTitle"), QStringLiteral("Add a light"));
  }

 private:
  bool open() {
    controller().present();
    return controller().hasWindow() && QTest::qWaitForWindowExposed(controller().window());
  }
  QQuickItem* page(int position) const {
    return FindItem(controller().window()->rootObject(), "page" + QString::number(position));
  }
  static QString text(QQuickItem* in, const char* name) {
    QQuickItem* item = in != nullptr ? FindItem(in, QString::fromLatin1(name)) : nullptr;
    return item != nullptr ? item->property("text").toString() : QString();
  }
  void click(QQuickItem* item, std::optional<QPointF> at = std::nullopt) {
    QVERIFY(item != nullptr);
    const QPointF point =
        item->mapToScene(at.value_or(QPointF(item->width() / 2, item->height() / 2)));
    QTest::mouseClick(controller().window(), Qt::LeftButton, {}, point.toPoint());
  }
};

QTEST_MAIN(AddLightWindowTest)
#include "add_light_window_test.moc"
