// The Hue, Home Assistant, Elgato and Razer pairing pages the way a user works them, on an X
// server of the test's own with a tray and real pointer and key input (xdotool), over the real
// engine with its mock lights and mock pairing flows, and a fake Hue bridge (TLS, link button)
// on a loopback address. The process runs in a network namespace of its own, so no search
// reaches the LAN; every test runs in a process of its own.
#include <QApplication>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "app/addlight/hue_pair_store.h"
#include "app/engine/native_lib.h"
#include "app/platform/login_items.h"
#include "app/shell/app_delegate.h"
#include "app/stores/app_windows.h"
#include "app/stores/mock_stores.h"
#include "testing/hue/fake_hue_bridge.h"
#include "testing/native/own_network.h"
#include "testing/tls/test_certificates.h"
#include "testing/tray/tray_engine_test_main.h"
#include "testing/tray/x_session.h"

using namespace lumora::app;
using lumora::testing::FakeHueBridge;
using lumora::testing::TestCertificateAuthority;
using lumora::testing::XSession;

namespace {

constexpr int kWaitMs = 20000;

XSession* g_session = nullptr;
std::string g_missing;
std::string g_network;

QQuickItem* named(QQuickItem* root, const QString& name) {
  if (root == nullptr) return nullptr;
  if (root->objectName() == name) return root;
  for (QQuickItem* child : root->childItems()) {
    if (QQuickItem* found = named(child, name)) return found;
  }
  return nullptr;
}

// The first visible item of that name.
QQuickItem* shown(QQuickItem* root, const QString& name) {
  if (root == nullptr || !root->isVisible()) return nullptr;
  if (root->objectName() == name) return root;
  for (QQuickItem* child : root->childItems()) {
    if (QQuickItem* found = shown(child, name)) return found;
  }
  return nullptr;
}

std::string number(double v) { return std::to_string(static_cast<int>(std::lround(v))); }

}  // namespace

class PairingEngineTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    if (!g_missing.empty()) QSKIP(g_missing.c_str());
    if (!g_network.empty()) QSKIP(g_network.c_str());
    QVERIFY2(NativeLib::shared().isLoaded(), qPrintable(NativeLib::shared().statusText()));
    // The mock flows for every case but the fake bridge's.
    const bool mock = QTest::currentTestFunction() == nullptr ||
                      qstrcmp(QTest::currentTestFunction(), "hueFakeBridgePairsWithItsButton") != 0;
    MockPairingStore::shared().setEnabled(mock);
    QCOMPARE(MockPairingStore::shared().enabled(), mock);
    autostart_ = std::make_unique<XdgAutostart>(dir_.filePath("autostart"), "/bin/true");
    delegate_ = std::make_unique<AppDelegate>(NativeLib::shared(), *autostart_);
    delegate_->didFinishLaunching({"--on-demand"});
    QTRY_VERIFY_WITH_TIMEOUT(delegate_->tray()->geometry().width() > 1, kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(delegate_->store().lights().size() >= 4, kWaitMs);
  }

  void cleanupTestCase() { delegate_.reset(); }

  // Each case starts from the hub of a new window.
  void cleanup() {
    if (QQuickView* view = findAddLightView()) view->close();
    QTRY_VERIFY_WITH_TIMEOUT(!AddLightWindowController::shared().hasWindow(), kWaitMs);
    if (delegate_->flyout()->isOpen()) QVERIFY(g_session->xdotool({"key", "Escape"}));
  }

  void hueMockBridgeIsChosenAndPaired() {
    QQuickItem* page = openBrand("hue");
    QVERIFY(page != nullptr);
    QQuickItem* row = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((row = shown(page, "bridgeRow0")) != nullptr, kWaitMs);
    QCOMPARE(row->property("title").toString(), QStringLiteral("Mock Hue Bridge"));
    QTRY_VERIFY_WITH_TIMEOUT(row->isEnabled(), kWaitMs);  // the search has ended
    click(row);
    finish(page, {"Mock Philips Hue color lamp", "Mock Philips Hue ambiance lamp"});
  }

  void hueFakeBridgePairsWithItsButton() {
    MockPairingStore::shared().setEnabled(false);
    const auto& t = NativeLib::shared().table();
    t.lm_setting_set_string("Hue_CloudDiscoveryUrl", "");
    const char* bridge = "001788fffe123456";
    FakeHueBridge fake("127.0.0.76", TestCertificateAuthority::SelfSigned({bridge}));
    fake.SetConfig({.name = "Hall bridge", .bridge_id = bridge});
    // Long enough an identification for the page to show "Connecting" first.
    fake.SetConfigDelay(std::chrono::milliseconds(600));
    fake.SetResources(
        "light", R"([{"id":"l1","type":"light","owner":{"rid":"d1","rtype":"device"},)"
                 R"("metadata":{"name":"Porch"},"on":{"on":false},"dimming":{"brightness":5}}])");
    // Real discovery is off in this session; the bridge's lights start with the Hue driver.
    t.lm_start_hue();
    QStringList states;
    QObject::connect(&HuePairStore::shared(), &PairFlowStore::stateChanged, this,
                     [&] { states << HuePairStore::shared().stateName(); });

    QQuickItem* page = openBrand("hue");
    QVERIFY(page != nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(HuePairStore::shared().stateName() == QStringLiteral("found"),
                             kWaitMs);
    QQuickItem* field = shown(page, "addressField");
    focus(field);
    QVERIFY(g_session->xdotool({"type", fake.Address()}));
    QQuickItem* connect = shown(page, "connectButton");
    QTRY_VERIFY_WITH_TIMEOUT(connect->isEnabled(), kWaitMs);
    click(connect);
    QQuickItem* step = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((step = shown(page, "buttonStep")) != nullptr &&
                                 HuePairStore::shared().stateName() ==
                                     QStringLiteral("waitingForButton"),
                             kWaitMs);
    QVERIFY2(states.indexOf(QStringLiteral("connecting")) >= 0 &&
                 states.indexOf(QStringLiteral("connecting")) <
                     states.lastIndexOf(QStringLiteral("waitingForButton")),
             qPrintable(states.join(',')));
    QTRY_COMPARE_WITH_TIMEOUT(HuePairStore::shared().message(),
                              QStringLiteral("Press the round button on top of Hall bridge."),
                              kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(fake.Registrations() >= 1, kWaitMs);
    fake.PressButton();
    finish(page, {"Porch"});
  }

  void homeAssistantMockHomeWithAnyToken() {
    QQuickItem* page = openBrand("homeassistant");
    QVERIFY(page != nullptr);
    QQuickItem* row = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((row = shown(page, "serverRow0")) != nullptr, kWaitMs);
    QCOMPARE(row->property("title").toString(), QStringLiteral("Mock Home"));
    QTRY_VERIFY_WITH_TIMEOUT(row->isEnabled(), kWaitMs);
    click(row);
    QQuickItem* field = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((field = shown(page, "tokenField")) != nullptr, kWaitMs);
    focus(field);
    QVERIFY(g_session->xdotool({"type", "any-token"}));
    QQuickItem* connect = named(shown(page, "connectButton"), "stepButton");
    QVERIFY(connect != nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(connect->isEnabled(), kWaitMs);
    click(connect);
    finish(page, {"Mock Desk lamp", "Mock Ceiling"});
  }

  void elgatoMockLightJoinsTheTypedNetwork() {
    QQuickItem* page = openBrand("elgato");
    QVERIFY(page != nullptr);
    QQuickItem* scan = named(shown(page, "scanButton"), "stepButton");
    QVERIFY(scan != nullptr);
    click(scan);
    QQuickItem* ssid = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((ssid = shown(page, "ssidField")) != nullptr, kWaitMs);
    focus(ssid);
    QVERIFY(g_session->xdotool({"type", "Home"}));
    QQuickItem* next = named(shown(page, "continueButton"), "stepButton");
    QVERIFY(next != nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(next->isEnabled(), kWaitMs);
    click(next);
    finish(page, {"Mock Elgato Key Light Neo"});
  }

  void razerMockLightIsFoundAndPutOnWifi() {
    QQuickItem* page = openBrand("razer");
    QVERIFY(page != nullptr);
    click(named(shown(page, "startButton"), "stepButton"));
    QQuickItem* next = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((next = named(shown(page, "continueButton"), "stepButton")) != nullptr,
                             kWaitMs);
    click(next);
    QTRY_VERIFY_WITH_TIMEOUT(shown(page, "wifiStep") != nullptr, kWaitMs);
    if (QQuickItem* field = shown(page, "networkField")) {
      focus(field);
      QVERIFY(g_session->xdotool({"type", "Home"}));
    } else {
      // The picker: open it and take the first network, below the prompt and the divider.
      QQuickItem* picker = shown(page, "networkPicker");
      QVERIFY(picker != nullptr);
      click(picker);
      auto* popup = picker->property("popup").value<QObject*>();
      QVERIFY(popup != nullptr);
      QTRY_VERIFY_WITH_TIMEOUT(popup->property("opened").toBool(), kWaitMs);
      QQuickItem* entry = nullptr;
      QTRY_VERIFY_WITH_TIMEOUT((entry = shown(view_->contentItem(), "networkEntry2")) != nullptr,
                               kWaitMs);
      QTest::qWait(300);  // the pop-up's opening
      click(entry);
      QTRY_COMPARE_WITH_TIMEOUT(picker->property("currentIndex").toInt(), 2, kWaitMs);
    }
    QQuickItem* pass = shown(page, "passwordField");
    focus(pass);
    QVERIFY(g_session->xdotool({"type", "secret"}));
    QQuickItem* done = named(shown(page, "finishButton"), "stepButton");
    QTRY_VERIFY_WITH_TIMEOUT(done->isEnabled(), kWaitMs);
    click(done);
    finish(page, {"Mock Razer Key Light Chroma"});
  }

 private:
  // Clicks a text field and waits until it takes the keys.
  void focus(QQuickItem* field) {
    click(field);
    if (!QTest::qWaitFor([&] { return field->hasActiveFocus(); }, 2000)) {
      // The window manager-less session may leave the window inactive after the flyout closed.
      view_->requestActivate();
      click(field);
    }
    QTRY_VERIFY_WITH_TIMEOUT(field->hasActiveFocus(), kWaitMs);
  }

  void click(QQuickItem* item) {
    QVERIFY(item != nullptr);
    QTest::qWait(200);  // a step that just appeared is laid out on the next frame
    const QPoint at = item->mapToGlobal(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    QVERIFY(g_session->xdotool({"mousemove", number(at.x()), number(at.y()), "click", "1"}));
  }

  // From the tray: the flyout, its add button, the hub's pairing card and the brand's card. The
  // maker page, once it has slid in.
  QQuickItem* openBrand(const char* brand) {
    if (!lumora::testing::OpenFlyoutFromTray(*g_session, *delegate_)) return gaveUp("tray");
    FlyoutWindow* flyout = delegate_->flyout();
    QQuickItem* add = nullptr;
    if (!QTest::qWaitFor([&] { return flyout->isOpen() && flyout->isActive(); }, kWaitMs)) {
      return gaveUp("flyout open");
    }
    if (!QTest::qWaitFor([&] { return (add = shown(flyout->contentItem(), "addLight")); },
                         kWaitMs)) {
      return gaveUp("add button");
    }
    click(add);
    if (!QTest::qWaitFor([] { return AddLightWindowController::shared().hasWindow(); },
                         kWaitMs)) {
      return gaveUp("add-light window");
    }
    view_ = findAddLightView();
    if (view_ == nullptr || !QTest::qWaitFor([&] { return view_->isExposed(); }, kWaitMs)) {
      return gaveUp("exposed view");
    }
    QQuickItem* root = view_->rootObject();
    QQuickItem* way = nullptr;
    if (!QTest::qWaitFor([&] { return (way = shown(root, "wayPair")); }, kWaitMs)) {
      return gaveUp("pairing card");
    }
    click(way);
    QQuickItem* card = nullptr;
    const QString cardName = QStringLiteral("brand_") + QLatin1String(brand);
    if (!QTest::qWaitFor([&] { return (card = shown(named(root, "page1"), cardName)); },
                         kWaitMs)) {
      return gaveUp("brand card");
    }
    QTest::qWait(500);  // the slide
    // A card below the grid's visible part is scrolled to first, as a user would.
    QQuickItem* grid = named(root, "brandScroll");
    for (int i = 0; i < 10 && card->mapToItem(grid, QPointF(0, card->height())).y() > grid->height();
         ++i) {
      const QPoint over = grid->mapToGlobal(QPointF(grid->width() / 2, grid->height() / 2)).toPoint();
      g_session->xdotool({"mousemove", number(over.x()), number(over.y()), "click", "5"});
      QTest::qWait(100);
    }
    click(card);
    QQuickItem* page = nullptr;
    if (!QTest::qWaitFor([&] { return (page = named(root, "page2")) != nullptr; }, kWaitMs)) {
      return gaveUp("maker page");
    }
    QTest::qWait(500);
    return page;
  }

  static QQuickItem* gaveUp(const char* step) {
    qWarning("add-light window: no %s", step);
    return nullptr;
  }

  static QQuickView* findAddLightView() {
    for (QWindow* w : QGuiApplication::topLevelWindows()) {
      auto* view = qobject_cast<QQuickView*>(w);
      if (view != nullptr && view->rootObject() != nullptr &&
          named(view->rootObject(), "page0") != nullptr) {
        return view;
      }
    }
    return nullptr;
  }

  // Waits for the paired step, presses its "Finish", and finds the new lights in the store and
  // in the flyout's list.
  void finish(QQuickItem* page, const QStringList& names) {
    QQuickItem* paired = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((paired = shown(page, "pairedStep")) != nullptr, kWaitMs);
    QQuickItem* done = named(paired, "stepButton");
    QVERIFY(done != nullptr);
    QCOMPARE(done->property("text").toString(), QStringLiteral("Finish"));
    click(done);
    QTRY_VERIFY_WITH_TIMEOUT(!AddLightWindowController::shared().hasWindow(), kWaitMs);
    for (const QString& name : names) {
      QString id;
      QTRY_VERIFY_WITH_TIMEOUT(!(id = lightNamed(name)).isEmpty(), kWaitMs);
      FlyoutWindow* flyout = delegate_->flyout();
      if (!flyout->isOpen()) QVERIFY(lumora::testing::OpenFlyoutFromTray(*g_session, *delegate_));
      QTRY_VERIFY_WITH_TIMEOUT(named(flyout->contentItem(), QStringLiteral("row-") + id) != nullptr,
                               kWaitMs);
    }
    QVERIFY(g_session->xdotool({"key", "Escape"}));
  }

  QString lightNamed(const QString& name) const {
    for (const LightRef& light : delegate_->store().lights()) {
      if (light->name() == name) return light->id();
    }
    return {};
  }

  QTemporaryDir dir_;
  std::unique_ptr<XdgAutostart> autostart_;
  std::unique_ptr<AppDelegate> delegate_;
  QQuickView* view_ = nullptr;
};

int main(int argc, char** argv) {
  // While the process has its one thread.
  g_network = lumora::testing::OwnNetwork();
  return lumora::testing::RunOnTrayWithMockLights<PairingEngineTest>(
      argc, argv, LUMORA_NATIVE_LIBRARY, g_session, g_missing);
}

#include "pairing_engine_test.moc"
