// Adding a light on another network the way a user does it, by pointer and keys on an X server
// of the test's own with a tray, over the real engine with real lights on, in a network
// namespace of the test's own with a fake Elgato light at 127.0.0.5:9123: the flyout's "Add a
// light" opens the window, "Another network" scans the typed address and saves it, the light
// shows in the flyout, and forgetting the network clears the row and the setting.
#include <QApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "app/addlight/add_light_window.h"
#include "app/engine/native_lib.h"
#include "app/platform/login_items.h"
#include "app/shell/app_delegate.h"
#include "testing/elgato/fake_elgato_light.h"
#include "testing/native/own_network.h"
#include "testing/qt/quick_items.h"
#include "testing/tray/tray_engine_test_main.h"
#include "testing/tray/x_session.h"

using namespace lumora::app;
using lumora::testing::XSession;

namespace {

constexpr int kWaitMs = 15000;
const QString kAddress = QStringLiteral("127.0.0.5");

XSession* g_session = nullptr;
std::string g_missing;
QString g_settings;

QString savedSubnets() {
  QFile file(g_settings);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QJsonDocument::fromJson(file.readAll()).object().value("lights.networkSubnets").toString();
}

AddLightWindow& addLight() {
  return static_cast<AddLightWindow&>(AddLightWindowController::shared());
}

}  // namespace

class AddLightEngineTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    if (!g_missing.empty()) QSKIP(g_missing.c_str());
    QVERIFY2(NativeLib::shared().isLoaded(), qPrintable(NativeLib::shared().statusText()));
    autostart_ = std::make_unique<XdgAutostart>(dir_.filePath("autostart"), "/bin/true");
    delegate_ = std::make_unique<AppDelegate>(NativeLib::shared(), *autostart_);
    delegate_->didFinishLaunching({"--on-demand"});
    QTRY_VERIFY_WITH_TIMEOUT(delegate_->tray()->geometry().width() > 1, kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(delegate_->store().started(), kWaitMs);
  }

  void cleanupTestCase() {
    if (addLight().hasWindow()) addLight().window()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    delegate_.reset();
  }

  void aLightOnAnotherNetworkIsAddedAndItsNetworkForgotten() {
    openFlyout();
    QVERIFY(!addLight().hasWindow());
    click(flyoutContent(), "addLight");
    QTRY_VERIFY_WITH_TIMEOUT(addLight().hasWindow() && addLight().window()->isExposed(), kWaitMs);

    click(windowContent(), "wayNetwork");
    QTRY_COMPARE_WITH_TIMEOUT(addLight().navigation()->depth(), 1, kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(!addLight().navigation()->sliding(), kWaitMs);
    QQuickItem* field = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT(
        (field = lumora::testing::FindShownItem(windowContent(), "subnetField")) != nullptr,
        kWaitMs);
    clickItem(field);
    QTRY_VERIFY_WITH_TIMEOUT(field->hasActiveFocus(), kWaitMs);
    QVERIFY(g_session->xdotool({"type", kAddress.toStdString()}));
    QTRY_COMPARE_WITH_TIMEOUT(field->property("text").toString(), kAddress, kWaitMs);
    QVERIFY(g_session->xdotool({"key", "Return"}));

    // The saved row with its forget button, the setting, and the light itself.
    const QString forget = QStringLiteral("forget-") + kAddress;
    QTRY_VERIFY_WITH_TIMEOUT(lumora::testing::FindShownItem(windowContent(), forget) != nullptr,
                             kWaitMs);
    QVERIFY(lumora::testing::FindShownItem(windowContent(), "savedHeading") != nullptr);
    // The engine's settings writer saves a moment later.
    QTRY_COMPARE_WITH_TIMEOUT(savedSubnets().trimmed(), kAddress, kWaitMs);
    QString id;
    QTRY_VERIFY_WITH_TIMEOUT(!(id = elgatoLight()).isEmpty(), kWaitMs);
    QCOMPARE(field->property("text").toString(), QString());

    // The flyout lists it.
    openFlyout();
    QTRY_VERIFY_WITH_TIMEOUT(
        lumora::testing::FindShownItem(flyoutContent(), QStringLiteral("row-") + id) != nullptr,
        kWaitMs);

    // Forgetting the network clears its row, the heading and the setting.
    addLight().present();
    QTRY_VERIFY_WITH_TIMEOUT(addLight().window()->isExposed(), kWaitMs);
    QCOMPARE(addLight().navigation()->depth(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(!delegate_->flyout()->isOpen(), kWaitMs);
    click(windowContent(), forget.toUtf8().constData());
    QTRY_VERIFY_WITH_TIMEOUT(lumora::testing::FindShownItem(windowContent(), forget) == nullptr,
                             kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(
        lumora::testing::FindShownItem(windowContent(), "savedHeading") == nullptr, kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(savedSubnets().trimmed().isEmpty(), kWaitMs);
  }

 private:
  QString elgatoLight() const {
    for (const LightRef& light : delegate_->store().lights()) {
      if (light->name() == QStringLiteral("Desk Left")) return light->id();
    }
    return {};
  }
  QQuickItem* flyoutContent() const { return delegate_->flyout()->contentItem(); }
  QQuickItem* windowContent() const {
    return addLight().window() != nullptr ? addLight().window()->contentItem() : nullptr;
  }
  void openFlyout() {
    if (delegate_->flyout()->isOpen()) return;
    QVERIFY(lumora::testing::OpenFlyoutFromTray(*g_session, *delegate_));
  }
  void clickItem(QQuickItem* item) {
    QVERIFY(item != nullptr);
    const QPoint at = item->mapToGlobal(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    QVERIFY(g_session->click(at.x(), at.y()));
  }
  void click(QQuickItem* root, const char* name) {
    QQuickItem* item = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT(
        (item = lumora::testing::FindShownItem(root, QString::fromLatin1(name))) != nullptr &&
            item->isEnabled(),
        kWaitMs);
    clickItem(item);
  }

  QTemporaryDir dir_;
  std::unique_ptr<XdgAutostart> autostart_;
  std::unique_ptr<AppDelegate> delegate_;
};

int main(int argc, char** argv) {
  // First, while the process has one thread: every socket the engine opens stays in here.
  g_missing = lumora::testing::OwnNetwork();
  if (!g_missing.empty()) g_missing = "no network namespace of its own: " + g_missing;
  std::unique_ptr<lumora::testing::FakeElgatoLight> light;
  if (g_missing.empty()) {
    light = std::make_unique<lumora::testing::FakeElgatoLight>(kAddress.toStdString(), 9123);
  }
  XSession session;
  if (g_missing.empty()) g_missing = session.startWithTray();
  if (g_missing.empty()) qputenv("QT_QPA_PLATFORM", "xcb");
  g_session = &session;
  QTemporaryDir folder;
  g_settings = folder.filePath("settings.json");
  // A user who finished onboarding, so the lights start.
  {
    QFile settings(g_settings);
    if (settings.open(QIODevice::WriteOnly)) settings.write(R"({"Onboarding_Finished": "True"})");
  }
  qputenv("LUMORA_SETTINGS_PATH", g_settings.toUtf8());
  qunsetenv("LUMORA_UITEST_NO_REAL_LIGHTS");
  qputenv("LUMORA_NATIVE_DYLIB", LUMORA_NATIVE_LIBRARY);
  // No BlueZ: no session or system bus.
  qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/lumora-test-bus");
  qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/lumora-test-bus");
  int rc = 0;
  {
    // Gone before its X server.
    QApplication app(argc, argv);
    QGuiApplication::setQuitOnLastWindowClosed(false);
    AddLightEngineTest test;
    rc = QTest::qExec(&test, argc, argv);
  }
  session.stop();
  return rc;
}

#include "add_light_engine_test.moc"
