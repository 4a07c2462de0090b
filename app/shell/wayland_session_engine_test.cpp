// The app on a Wayland session as most desktops run one today, over the real engine's mock
// lights: a headless weston whose XWayland the app runs on, and a StatusNotifierItem tray and a
// notification server (fakes on a private session bus). The tray gives no icon position there, so
// the first-run callout is a desktop notification and the flyout opens at the top right.
#include <xcb/xcb.h>

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "app/engine/native_lib.h"
#include "app/flyout/flyout_placement.h"
#include "app/platform/login_items.h"
#include "app/platform/x11_desktop.h"
#include "app/shell/app_delegate.h"
#include "testing/tray/wayland_session.h"

using namespace lumora::app;
using lumora::testing::WaylandSession;

namespace {

constexpr int kWaitMs = 15000;

WaylandSession* g_session = nullptr;
std::string g_missing;

// The fakes' lines that start with `word`, without it.
QStringList fakeLines(const QString& word) {
  QStringList out;
  for (const QString& line : QString::fromStdString(g_session->fakesOutput()).split('\n')) {
    if (line.startsWith(word + ' ')) out << line.mid(word.size() + 1);
  }
  return out;
}

// WM_NAME of a window on the X server, and whether it is mapped and viewable.
std::pair<QString, bool> onTheXSide(WId window) {
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  const auto id = xcb_window_t(window);
  xcb_get_window_attributes_reply_t* a =
      xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, id), nullptr);
  const bool viewable = a != nullptr && a->map_state == XCB_MAP_STATE_VIEWABLE;
  free(a);
  QString name;
  xcb_get_property_reply_t* p = xcb_get_property_reply(
      c, xcb_get_property(c, 0, id, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 256), nullptr);
  if (p != nullptr) {
    name = QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(p)),
                             xcb_get_property_value_length(p));
  }
  free(p);
  xcb_disconnect(c);
  return {name, viewable};
}

// Another program's window over the whole of `area`, mapped above every other one; its own
// connection, so the app's windows do not count it as theirs.
class CoveringXWindow {
 public:
  explicit CoveringXWindow(QRect area) : c_(xcb_connect(nullptr, nullptr)) {
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
    window_ = xcb_generate_id(c_);
    const uint32_t overrideRedirect = 1;
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, window_, screen->root, int16_t(area.x()),
                      int16_t(area.y()), uint16_t(area.width()), uint16_t(area.height()), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_OVERRIDE_REDIRECT,
                      &overrideRedirect);
    xcb_map_window(c_, window_);
    xcb_flush(c_);
  }
  ~CoveringXWindow() { xcb_disconnect(c_); }

 private:
  xcb_connection_t* c_;
  xcb_window_t window_ = 0;
};

}  // namespace

class WaylandSessionEngineTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    if (!g_missing.empty()) QSKIP(g_missing.c_str());
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    QVERIFY2(NativeLib::shared().isLoaded(), qPrintable(NativeLib::shared().statusText()));
    NativeLib::shared().setSettingBool(NativeLib::SettingKey::onboardingFinished, true);
    launch();
  }

  void cleanupTestCase() { delegate_.reset(); }

  void theFirstRunCalloutIsOneNotificationWhoseActionOpensTheFlyout() {
    QTRY_COMPARE_WITH_TIMEOUT(fakeLines("notify").size(), 1, kWaitMs);
    const QJsonObject sent = QJsonDocument::fromJson(fakeLines("notify").first().toUtf8()).object();
    QCOMPARE(sent["app_name"].toString(), QStringLiteral("Lumora"));
    QCOMPARE(sent["app_icon"].toString(), QStringLiteral("com.kivo.Lumora"));
    QCOMPARE(sent["summary"].toString(), QStringLiteral("Lumora lives here"));
    QCOMPARE(sent["body"].toString(), QStringLiteral("Click this icon to open Lumora."));
    QCOMPARE(sent["actions"].toArray(), (QJsonArray{"open", "Open Lumora"}));
    QCOMPARE(sent["expire_timeout"].toInt(), 8000);
    QTRY_VERIFY_WITH_TIMEOUT(
        NativeLib::shared().getSettingBool(NativeLib::SettingKey::trayCalloutHandled, false),
        kWaitMs);
    QVERIFY(delegate_->callout() == nullptr);
    QVERIFY(!delegate_->flyout()->isOpen());

    QVERIFY(g_session->tellFakes("invoke " + std::to_string(sent["id"].toInt()) + " open"));
    QTRY_VERIFY_WITH_TIMEOUT(delegate_->flyout()->isOpen(), kWaitMs);
    // No icon position: placed at the top right of the pointer's (only) screen. (Where a window
    // then goes is the compositor's choice under XWayland.)
    QCOMPARE(delegate_->flyout()->anchor(),
             cornerAnchor(QGuiApplication::primaryScreen()->availableGeometry()));
    delegate_->flyout()->close(QStringLiteral("the test goes on"));
  }

  void theTrayItemRegistersAndItsActivateOpensTheFlyout() {
    QTRY_VERIFY_WITH_TIMEOUT(!fakeLines("registered").isEmpty(), kWaitMs);
    const QString item = fakeLines("registered").last().section(' ', 0, 0);
    QDBusConnection client = QDBusConnection::connectToBus(
        QString::fromStdString(g_session->address()), QStringLiteral("tray-client"));
    QVERIFY(client.isConnected());
    QDBusMessage activate = QDBusMessage::createMethodCall(
        item, "/StatusNotifierItem", "org.kde.StatusNotifierItem", "Activate");
    activate << 0 << 0;
    // The app answers on its own connection, so the call must not wait here.
    client.asyncCall(activate);
    QTRY_VERIFY_WITH_TIMEOUT(delegate_->flyout()->isOpen(), kWaitMs);
    delegate_->flyout()->close(QStringLiteral("the test goes on"));
    QDBusConnection::disconnectFromBus(QStringLiteral("tray-client"));
  }

  void anOnScreenLightsOverlayIsAnXWindow() {
    QVERIFY(X11Desktop::throughXWayland());
    QScreen* screen = QGuiApplication::primaryScreen();
    const QString id = OverlayManager::lightIdFor(screen);
    QTRY_VERIFY_WITH_TIMEOUT(delegate_->store().light(id) != nullptr, kWaitMs);
    const LightRef light = delegate_->store().light(id);
    light->setBrightness(100);
    light->setIsOn(true);
    QQuickWindow* overlay = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((overlay = delegate_->overlays()->windowFor(id)) != nullptr, kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(onTheXSide(overlay->winId()).second, kWaitMs);
    QCOMPARE(onTheXSide(overlay->winId()).first, QStringLiteral("Lumora on-screen light"));
    // What the X server's stacking tells: nothing above it, until another program's window is.
    QVERIFY(!stackedBelowOthers(overlay));
    {
      CoveringXWindow cover(screen->geometry());
      QTRY_VERIFY_WITH_TIMEOUT(stackedBelowOthers(overlay), kWaitMs);
    }
    light->setIsOn(false);
    QTRY_VERIFY_WITH_TIMEOUT(delegate_->overlays()->windowFor(id) == nullptr, kWaitMs);
  }

  // Last: it ends the first launch.
  void aSecondLaunchSendsNoNotification() {
    const int registered = fakeLines("registered").size();
    delegate_.reset();
    launch();
    QTRY_VERIFY_WITH_TIMEOUT(fakeLines("registered").size() > registered, kWaitMs);
    // Past the second that a login-item launch waits before its callout.
    QTest::qWait(2500);
    QCOMPARE(fakeLines("notify").size(), 1);
  }

 private:
  // A launch by the desktop's autostart, as at a login.
  void launch() {
    delegate_ = std::make_unique<AppDelegate>(NativeLib::shared(), autostart_);
    delegate_->didFinishLaunching({"--autostart"});
  }

  QTemporaryDir dir_;
  XdgAutostart autostart_{dir_.filePath("autostart"), "/bin/true"};
  std::unique_ptr<AppDelegate> delegate_;
};

int main(int argc, char** argv) {
  WaylandSession session;
  g_session = &session;
  g_missing = session.start(LUMORA_TRAY_WATCHER);
  QTemporaryDir folder;
  qputenv("QT_QPA_PLATFORM", "xcb");
  qputenv("LUMORA_SETTINGS_PATH", folder.filePath("settings.json").toUtf8());
  qputenv("LUMORA_MOCK_LIGHTS", "1");
  qputenv("LUMORA_UITEST_NO_REAL_LIGHTS", "1");
  qputenv("LUMORA_NATIVE_DYLIB", LUMORA_NATIVE_LIBRARY);
  qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/lumora-test-bus");
  if (!g_missing.empty()) {
    // Without the session the test only says why it skips.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/lumora-test-bus");
  }
  int rc = 0;
  {
    QApplication app(argc, argv);
    QGuiApplication::setQuitOnLastWindowClosed(false);
    WaylandSessionEngineTest test;
    rc = QTest::qExec(&test, argc, argv);
  }
  session.stop();
  return rc;
}

#include "wayland_session_engine_test.moc"
