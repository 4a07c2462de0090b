// The Bluetooth transport in the app over the real engine and a fake BlueZ (python-dbusmock's
// bluez5 template on a private bus), on an X server of the test's own: activation registers the
// host functions with the engine, the engine's answers come back through them, and the flyout's
// Bluetooth notice follows the radio. Real lights are suppressed, so the test takes the start
// step that activates the transport, and the engine's drivers' place (scan start, connect, write).
#include <QApplication>
#include <QDir>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "app/engine/native_lib.h"
#include "app/flyout/flyout_window.h"
#include "app/platform/ble/ble_transport.h"
#include "app/platform/ble/bluez_central.h"
#include "app/platform/login_items.h"
#include "app/shell/app_delegate.h"
#include "app/stores/bluetooth_notice_store.h"
#include "testing/ble_central/bluez_mock.h"
#include "testing/tray/tray_engine_test_main.h"
#include "testing/tray/x_session.h"

using namespace lumora::app;
using lumora::app::ble::BleTransport;
using lumora::app::ble::BluezCentral;
using lumora::testing::BluezMock;
using lumora::testing::XSession;

namespace {

constexpr int kWaitMs = 10000;
XSession* g_session = nullptr;
BluezMock* g_mock = nullptr;
std::string g_missing;
QString g_settings;
const QString kLight = QStringLiteral("A4:C1:38:00:00:21");

QQuickItem* named(QQuickItem* root, const QString& name) {
  if (root->objectName() == name) return root;
  for (QQuickItem* child : root->childItems()) {
    if (QQuickItem* found = named(child, name)) return found;
  }
  return nullptr;
}

std::string number(double v) { return std::to_string(static_cast<int>(std::lround(v))); }

// Everything the engine wrote to its log files so far.
QString engineLog() {
  QString all;
  const QDir logs(QFileInfo(g_settings).dir().filePath("Logs"));
  for (const QFileInfo& file : logs.entryInfoList(QDir::Files)) {
    QFile f(file.filePath());
    if (f.open(QIODevice::ReadOnly)) all += QString::fromUtf8(f.readAll());
  }
  return all;
}

}  // namespace

class BleEngineTest : public QObject {
  Q_OBJECT

  bool ok(const QJsonArray& command) { return !g_mock->run(command).startsWith("error"); }

 private slots:
  void initTestCase() {
    if (!g_missing.empty()) QSKIP(g_missing.c_str());
    QVERIFY2(NativeLib::shared().isLoaded(), qPrintable(NativeLib::shared().statusText()));
    QVERIFY(ok({"adapter"}));
    QVERIFY(ok({"device", kLight, "mesh light"}));
    QVERIFY(!g_mock->run({"gatt", kLight, 0}).startsWith("error"));
    autostart_ = std::make_unique<XdgAutostart>(dir_.filePath("autostart"), "/bin/true");
    delegate_ = std::make_unique<AppDelegate>(NativeLib::shared(), *autostart_);
    delegate_->didFinishLaunching({"--on-demand"});
    QTRY_VERIFY_WITH_TIMEOUT(delegate_->tray()->geometry().width() > 1, kWaitMs);
    // The four mock lights, beside the on-screen light of the test's screen.
    QTRY_COMPARE_WITH_TIMEOUT(delegate_->store().lights().size(), qsizetype(5), kWaitMs);
    // With real lights suppressed the start step skipped the transport; the test takes it.
    QVERIFY(!BleTransport::shared().active());
    BleTransport::shared().activate();
    QVERIFY(BleTransport::shared().active());
  }
  void cleanupTestCase() { delegate_.reset(); }

  void theEngineAnswersThroughTheRegisteredHostFunctions() {
    BleTransport& transport = BleTransport::shared();
    transport.requestScanStart();
    QTRY_VERIFY_WITH_TIMEOUT(!g_mock->run({"calls", "/org/bluez/hci0", "StartDiscovery"}).isEmpty(),
                             kWaitMs);
    QVERIFY(ok({"advertise", kLight,
                QJsonObject{{"UUIDs", QJsonArray{"00001828-0000-1000-8000-00805f9b34fb"}}}}));
    // The engine asked for nothing, so a completed link is hung up by the engine itself, through
    // the disconnect host function; the slow hang-up leaves time for a write first.
    QVERIFY(ok({"slow-disconnect", kLight, 1.5}));
    const QByteArray id = BluezCentral::deviceIdOf(kLight).toUtf8();
    transport.requestConnect(77, 0, id.constData());
    const uint8_t bytes[] = {0x12, 0x34};
    // Until the link is there; the first write taken is the only one (one is in flight then).
    QDeadlineTimer linked(kWaitMs);
    int32_t written = 0;
    while ((written = transport.requestWrite(1, bytes, 2)) == 0 && !linked.hasExpired()) {
      QTest::qWait(10);
    }
    QCOMPARE(written, 1);
    const QString device = BluezMock::devicePath(kLight);
    QTRY_COMPARE_WITH_TIMEOUT(
        g_mock->run({"calls", device + "/service000a/char000b", "WriteValue"}), QString("1234"),
        kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(!g_mock->run({"calls", device, "Disconnect"}).isEmpty(), kWaitMs);
    // The transport's lines reach the engine's log under its tag.
    QTRY_VERIFY_WITH_TIMEOUT(engineLog().contains("connect request 77 reached link at"), kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(engineLog().contains("link 1 closed: this app closed it"), kWaitMs);
    transport.requestScanStop();
  }

  void theFlyoutsNoticeFollowsTheRadio() {
    QVERIFY(lumora::testing::OpenFlyoutFromTray(*g_session, *delegate_));
    FlyoutWindow* flyout = delegate_->flyout();
    QQuickItem* content = flyout->contentItem();
    QQuickItem* notice = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((notice = named(content, "bluetoothNotice")) != nullptr, kWaitMs);
    QVERIFY(!notice->isVisible());

    // It shows while the radio is off and goes when it comes on.
    QVERIFY(ok({"power", false}));
    QTRY_VERIFY_WITH_TIMEOUT(notice->isVisible(), kWaitMs);
    QVERIFY(ok({"power", true}));
    QTRY_VERIFY_WITH_TIMEOUT(!notice->isVisible(), kWaitMs);
    QVERIFY(ok({"power", false}));
    QTRY_VERIFY_WITH_TIMEOUT(notice->isVisible(), kWaitMs);
    QCOMPARE(named(notice, "message")->property("text").toString(),
             QString("Bluetooth is off. Turn it on to control Bluetooth lights."));
    QQuickItem* dismiss = named(notice, "action-Dismiss");
    QVERIFY(dismiss != nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(dismiss->width() > 0, kWaitMs);
    const QPoint at =
        dismiss->mapToGlobal(QPointF(dismiss->width() / 2, dismiss->height() / 2)).toPoint();
    QVERIFY(g_session->xdotool({"mousemove", number(at.x()), number(at.y()), "click", "1"}));
    QTRY_VERIFY_WITH_TIMEOUT(!notice->isVisible(), kWaitMs);
    const auto& lib = NativeLib::shared();
    QVERIFY(lib.getSettingBool(NativeLib::SettingKey::bluetoothNoticeDismissed, false));

    QVERIFY(ok({"power", true}));
    QTRY_VERIFY_WITH_TIMEOUT(
        !lib.getSettingBool(NativeLib::SettingKey::bluetoothNoticeDismissed, true), kWaitMs);
    QVERIFY(!notice->isVisible());
  }

 private:
  QTemporaryDir dir_;
  std::unique_ptr<XdgAutostart> autostart_;
  std::unique_ptr<AppDelegate> delegate_;
};

int main(int argc, char** argv) {
  XSession session;
  g_missing = session.startWithTray();
  if (g_missing.empty()) qputenv("QT_QPA_PLATFORM", "xcb");
  g_session = &session;
  QTemporaryDir folder;
  g_settings = folder.filePath("settings.json");
  qputenv("LUMORA_SETTINGS_PATH", g_settings.toUtf8());
  qputenv("LUMORA_MOCK_LIGHTS", "1");
  qputenv("LUMORA_UITEST_NO_REAL_LIGHTS", "1");
  qputenv("LUMORA_NATIVE_DYLIB", LUMORA_NATIVE_LIBRARY);
  qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/lumora-test-bus");
  QApplication app(argc, argv);
  QGuiApplication::setQuitOnLastWindowClosed(false);
  BluezMock mock;
  if (g_missing.empty()) g_missing = BluezMock::missing().toStdString();
  if (g_missing.empty() && !mock.start()) g_missing = mock.error().toStdString();
  // The transport's BlueZ client reaches the "system" bus first at activation.
  qputenv("DBUS_SYSTEM_BUS_ADDRESS",
          g_missing.empty() ? mock.address().toUtf8() : "unix:path=/nonexistent/lumora-test-bus");
  g_mock = &mock;
  BleEngineTest test;
  const int rc = QTest::qExec(&test, argc, argv);
  session.stop();
  mock.stop();
  // The transport's thread lives as long as the process; leave without unwinding it.
  std::_Exit(rc);
}

#include "ble_engine_test.moc"
