// The settings window the way a user meets it: on an X server of the test's own with the XEmbed
// tray trayer and real key and pointer input (xdotool), over the real engine with its mock
// lights. "More" › "Settings…" opens General; the theme, the search, the hot-key field (which
// keeps recording while another window has the keyboard) and the Testing pane's mock pairing
// switch, which the tray menu then shows checked.
#include <QApplication>
#include <QMenu>
#include <QQuickItem>
#include <QQuickView>
#include <QRasterWindow>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "app/engine/native_lib.h"
#include "app/platform/global_hot_key.h"
#include "app/platform/login_items.h"
#include "app/settings/settings_window.h"
#include "app/shell/app_delegate.h"
#include "app/shell/settings_window_items.h"
#include "app/stores/mock_stores.h"
#include "testing/qt/quick_items.h"
#include "testing/tray/tray_engine_test_main.h"
#include "testing/tray/x_session.h"

using namespace lumora::app;
using namespace lumora::app::settings_items;
using lumora::testing::FindItem;
using lumora::testing::FindVisibleItem;
using lumora::testing::XSession;

namespace {

constexpr int kWaitMs = 10000;

XSession* g_session = nullptr;
std::string g_missing;

std::string number(double v) { return std::to_string(static_cast<int>(std::lround(v))); }

}  // namespace

class SettingsEngineTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    if (!g_missing.empty()) QSKIP(g_missing.c_str());
    QVERIFY2(NativeLib::shared().isLoaded(), qPrintable(NativeLib::shared().statusText()));
    autostart_ = std::make_unique<XdgAutostart>(dir_.filePath("autostart"), "/bin/true");
    delegate_ = std::make_unique<AppDelegate>(NativeLib::shared(), *autostart_);
    delegate_->didFinishLaunching({"--on-demand"});
    QTRY_VERIFY_WITH_TIMEOUT(delegate_->tray()->geometry().width() > 1, kWaitMs);
  }

  void cleanupTestCase() {
    // The window lives for the run; it must go before the test's X server does.
    if (settingsWindow() != nullptr) delete settingsWindow()->window();
    delegate_.reset();
  }

  void theMoreMenuOpensGeneral() {
    FlyoutWindow* flyout = delegate_->flyout();
    QVERIFY(lumora::testing::OpenFlyoutFromTray(*g_session, *delegate_));
    QVERIFY(QTest::qWaitFor([flyout] { return flyout->isOpen() && flyout->isActive(); }, kWaitMs));
    QQuickItem* more = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((more = FindItem(flyout->contentItem(), "more")) != nullptr, kWaitMs);
    QTest::qWait(300);  // the flyout settles under the icon
    clickItem(more);
    QMenu* menu = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT(
        (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr, kWaitMs);
    QAction* settings = nullptr;
    for (QAction* action : menu->actions()) {
      if (action->text() == QStringLiteral("Settings\u2026")) settings = action;
    }
    QVERIFY(settings != nullptr);
    click(menu->mapToGlobal(menu->actionGeometry(settings).center()));
    QTRY_VERIFY_WITH_TIMEOUT(window() != nullptr && window()->isExposed(), kWaitMs);
    QCOMPARE(window()->title(), QString("General"));
    QCOMPARE(model()->selectedSection(), SettingsSection::general);
  }

  void darkStoresThemeTwo() {
    QQuickItem* dropdown = waitFor("dropdown:App theme");
    QVERIFY(dropdown != nullptr);
    clickItem(dropdown);
    QQuickItem* dark = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((dark = FindVisibleItem(window()->contentItem(), "text",
                                                     QStringLiteral("Dark"))) != nullptr,
                             kWaitMs);
    QTest::qWait(300);  // the pop-up's opening transition
    clickItem(dark);
    QTRY_COMPARE_WITH_TIMEOUT(NativeLib::shared().getSettingInt(NativeLib::SettingKey::theme, -1),
                              2, kWaitMs);
    QCOMPARE(delegate_->settings().themeNumber(), 2);
  }

  void versionLeavesTwoRows() {
    QQuickItem* search = waitFor("search");
    clickItem(search);
    QVERIFY(g_session->xdotool({"type", "--delay", "20", "version"}));
    QTRY_COMPARE_WITH_TIMEOUT(model()->searchText(), QString("version"), kWaitMs);
    QQuickItem* list = FindItem(window()->contentItem(), "sections");
    QTRY_COMPARE_WITH_TIMEOUT(list->property("count").toInt(), 2, kWaitMs);
    QCOMPARE(model()->sectionIds(), (QStringList{"updates", "about"}));
    // Cleared again: every section, General still selected.
    QVERIFY(g_session->xdotool({"key", "ctrl+a", "BackSpace"}));
    QTRY_VERIFY_WITH_TIMEOUT(model()->searchText().isEmpty(), kWaitMs);
    QCOMPARE(model()->selectedRow(), 0);
  }

  void theHotKeyFieldRecordsControlAltK() {
    QQuickItem* field = waitFor("hotkeyField");
    QVERIFY(field != nullptr);
    clickItem(field);
    QTRY_VERIFY_WITH_TIMEOUT(model()->hotKey()->recording(), kWaitMs);
    QCOMPARE(delegate_->hotKeys().count(), 0);
    // Another window taking the keyboard leaves the field in its window, still recording.
    {
      QRasterWindow other;
      other.resize(100, 100);
      other.show();
      other.requestActivate();
      QTRY_VERIFY_WITH_TIMEOUT(other.isActive() && !window()->isActive(), kWaitMs);
      QVERIFY(model()->hotKey()->recording());
      QCOMPARE(delegate_->hotKeys().count(), 0);
    }
    window()->requestActivate();
    QTRY_VERIFY_WITH_TIMEOUT(window()->isActive(), kWaitMs);
    QVERIFY(model()->hotKey()->recording());
    QVERIFY(g_session->xdotool({"key", "ctrl+alt+k"}));
    GlobalHotKeyStore* store = delegate_->hotKeyStore();
    QTRY_COMPARE_WITH_TIMEOUT(store->hotKey(),
                              std::optional(HotKey{107, QStringLiteral("k"), 0xC0000}), kWaitMs);
    QVERIFY(!model()->hotKey()->recording());
    QCOMPARE(model()->hotKey()->displayText(), QString("Ctrl+Alt+K"));
    QCOMPARE(delegate_->hotKeys().count(), 1);
  }

  void mockPairingFromTestingShowsInTheTrayMenu() {
    QQuickItem* testing = waitFor("section:testing");
    QVERIFY(testing != nullptr);
    clickItem(testing);
    QTRY_COMPARE_WITH_TIMEOUT(window()->title(), QString("Testing"), kWaitMs);
    QQuickItem* toggle = waitFor("toggle:Mock pairing");
    QVERIFY(toggle != nullptr);
    QVERIFY(!toggle->property("checked").toBool());
    clickItem(toggle);
    QTRY_VERIFY_WITH_TIMEOUT(MockPairingStore::shared().enabled(), kWaitMs);
    const auto getBool = NativeLib::shared().table().lm_setting_get_bool;
    QVERIFY(getBool != nullptr);
    QTRY_COMPARE_WITH_TIMEOUT(getBool("Debug_MockPairing", 0), 1, kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(waitFor("toggle:Mock pairing")->property("checked").toBool(), kWaitMs);
    QMenu* menu = delegate_->tray()->menu();
    emit menu->aboutToShow();
    QCoreApplication::processEvents();
    QAction* mock = nullptr;
    for (QAction* action : menu->actions()) {
      if (action->text() == QStringLiteral("Mock pairing")) mock = action;
    }
    QVERIFY(mock != nullptr);
    QVERIFY(mock->isCheckable() && mock->isChecked());
    // Back off, from the tray's switch.
    mock->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(getBool("Debug_MockPairing", 1), 0, kWaitMs);
  }

 private:
  void clickItem(QQuickItem* item) {
    click(item->mapToGlobal(QPointF(item->width() / 2, item->height() / 2)).toPoint());
  }

  void click(QPoint at) {
    QVERIFY(g_session->xdotool({"mousemove", number(at.x()), number(at.y()), "click", "1"}));
  }

  QTemporaryDir dir_;
  std::unique_ptr<XdgAutostart> autostart_;
  std::unique_ptr<AppDelegate> delegate_;
};

int main(int argc, char** argv) {
  return lumora::testing::RunOnTrayWithMockLights<SettingsEngineTest>(
      argc, argv, LUMORA_NATIVE_LIBRARY, g_session, g_missing);
}

#include "settings_engine_test.moc"
