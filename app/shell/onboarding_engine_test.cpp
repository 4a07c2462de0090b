// A new user's first run, by pointer, on an X server of the test's own with a tray, over the
// real engine with real lights on (its mock lights beside them) in a network namespace of the
// test's own, so nothing reaches the LAN: every onboarding page, the consent in the settings
// file, the agent bridge switched on, and the first tray click after onboarding opens the
// flyout. The bridge the app links to is the lumora-mcp beside the test program.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "app/engine/native_lib.h"
#include "app/onboarding/onboarding_window.h"
#include "app/platform/login_items.h"
#include "app/shell/app_delegate.h"
#include "testing/native/own_network.h"
#include "testing/qt/quick_items.h"
#include "testing/tray/tray_engine_test_main.h"
#include "testing/tray/x_session.h"

using namespace lumora::app;
using lumora::testing::XSession;

namespace {

constexpr int kWaitMs = 10000;

XSession* g_session = nullptr;
std::string g_missing;
QString g_settings;

QQuickItem* named(QQuickItem* root, const QString& name) {
  if (root == nullptr) return nullptr;
  if (root->objectName() == name && root->isVisible()) return root;
  for (QQuickItem* child : root->childItems()) {
    if (QQuickItem* found = named(child, name)) return found;
  }
  return nullptr;
}

std::string number(double v) { return std::to_string(static_cast<int>(std::lround(v))); }

QString g_home;
QString g_config;
QString g_claudeLog;

QString readText(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QJsonObject settingsFile() {
  QFile file(g_settings);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QJsonDocument::fromJson(file.readAll()).object();
}

}  // namespace

class OnboardingEngineTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    if (!g_missing.empty()) QSKIP(g_missing.c_str());
    QVERIFY2(NativeLib::shared().isLoaded(), qPrintable(NativeLib::shared().statusText()));
    autostart_ = std::make_unique<XdgAutostart>(dir_.filePath("autostart"), "/bin/true");
    delegate_ = std::make_unique<AppDelegate>(NativeLib::shared(), *autostart_);
    delegate_->didFinishLaunching({});
    QTRY_VERIFY_WITH_TIMEOUT(delegate_->tray()->geometry().width() > 1, kWaitMs);
  }

  void cleanupTestCase() { delegate_.reset(); }

  void aNewUserGoesThroughEveryPage() {
    auto& onboarding = static_cast<OnboardingWindow&>(OnboardingController::shared());
    QVERIFY(onboarding.isNeeded());
    QTRY_VERIFY_WITH_TIMEOUT(onboarding.hasWindow() && onboarding.window()->isExposed(), kWaitMs);
    // The lights wait for onboarding.
    QVERIFY(!delegate_->store().started());

    const auto page = [&] { return onboarding.model()->page(); };
    QCOMPARE(marks(), QStringList{"OnboardingMark"});
    click("continue");
    QTRY_COMPARE_WITH_TIMEOUT(page(), QStringLiteral("dataPrivacy"), kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(marks(), QStringList{"OnboardingPrivacy.svg"}, kWaitMs);
    click("manageOptions");
    QTRY_COMPARE_WITH_TIMEOUT(page(), QStringLiteral("privacy"), kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(
        marks(), (QStringList{"OnboardingPrivacy.svg", "chart.xyaxis.line", "xmark.shield"}),
        kWaitMs);
    clickIn("errorReportingRow", "no");
    QTRY_VERIFY_WITH_TIMEOUT(!onboarding.model()->errorReporting(), kWaitMs);
    click("continue");
    QTRY_COMPARE_WITH_TIMEOUT(page(), QStringLiteral("nearby"), kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(settingsFile().value("Privacy_Analytics").toString() == "True",
                             kWaitMs);
    // Off is the stored default, so it may be written or left out.
    QVERIFY(settingsFile().value("Privacy_ErrorReporting").toString() != "True");
    // Without BlueZ the first Continue asks, the second moves on.
    click("continue");
    QTRY_VERIFY_WITH_TIMEOUT(
        onboarding.model()->bluetoothAnswered() && !onboarding.model()->askingNearby(), kWaitMs);
    // The page's mark, then each answered row's status.
    const QStringList nearby = marks();
    QVERIFY2(nearby.value(0) == QStringLiteral("dot.radiowaves.left.and.right") &&
                 nearby.size() > 1 && !nearby.contains(QStringLiteral("(not drawn)")),
             qPrintable(nearby.join(',')));
    click("continue");
    QTRY_COMPARE_WITH_TIMEOUT(page(), QStringLiteral("integrations"), kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(marks(), QStringList{"puzzlepiece"}, kWaitMs);
    // "MCP" on: the launcher link, Claude Desktop's entry and Claude Code's registration.
    click("OnboardingAgentsToggleSwitch");
    const QString link = g_home + "/.local/bin/lumora-mcp";
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(link).isSymLink(), kWaitMs);
    QCOMPARE(QFileInfo(QFileInfo(link).symLinkTarget()).fileName(), QStringLiteral("lumora-mcp"));
    QTRY_VERIFY_WITH_TIMEOUT(readText(g_config + "/Claude/claude_desktop_config.json")
                                 .contains(QStringLiteral("/.local/bin/lumora-mcp")),
                             kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(readText(g_claudeLog).contains(QStringLiteral("\"add\"")), kWaitMs);
    click("OnboardingIntegrationsContinue");
    QTRY_VERIFY_WITH_TIMEOUT(!onboarding.hasWindow(), kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(settingsFile().value("Onboarding_Finished").toString() == "True",
                             kWaitMs);
    QVERIFY(!onboarding.isNeeded());
    // The finish hook started the lights.
    QTRY_VERIFY_WITH_TIMEOUT(delegate_->store().started(), kWaitMs);

    QVERIFY(lumora::testing::OpenFlyoutFromTray(*g_session, *delegate_));
  }

 private:
  // The shown page's marks in tree order: a symbol's name or an image's file, or "(not drawn)"
  // for one the app has no drawing for.
  QStringList marks() {
    QList<QQuickItem*> all;
    lumora::testing::CollectItems(content(), all);
    QStringList out;
    for (QQuickItem* item : all) {
      const QString name = item->objectName();
      if (!item->isVisible() || (name != "pageMark" && name != "consentMark" && name != "mark")) {
        continue;
      }
      if (item->property("valid").isValid()) {
        out << (item->property("valid").toBool() ? item->property("name").toString()
                                                 : QStringLiteral("(not drawn)"));
      } else {
        out << (item->property("status").toInt() == 1  // Image.Ready
                    ? item->property("source").toUrl().fileName()
                    : QStringLiteral("(not drawn)"));
      }
    }
    return out;
  }

  QQuickItem* content() {
    auto& onboarding = static_cast<OnboardingWindow&>(OnboardingController::shared());
    return onboarding.window() != nullptr ? onboarding.window()->contentItem() : nullptr;
  }
  void clickItem(QQuickItem* item) {
    QVERIFY(item != nullptr);
    const QPoint at = item->mapToGlobal(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    QVERIFY(g_session->xdotool({"mousemove", number(at.x()), number(at.y()), "click", "1"}));
  }
  void click(const char* name) {
    QQuickItem* item = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT(
        (item = named(content(), QString::fromLatin1(name))) != nullptr && item->isEnabled(),
        kWaitMs);
    clickItem(item);
  }
  void clickIn(const char* parent, const char* name) {
    QQuickItem* item = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((item = named(named(content(), QString::fromLatin1(parent)),
                                           QString::fromLatin1(name))) != nullptr,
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
  XSession session;
  if (g_missing.empty()) g_missing = session.startWithTray();
  if (g_missing.empty()) qputenv("QT_QPA_PLATFORM", "xcb");
  g_session = &session;
  QTemporaryDir folder;
  g_settings = folder.filePath("settings.json");
  qputenv("LUMORA_SETTINGS_PATH", g_settings.toUtf8());
  // A home of the run's own, with Claude Desktop's folder and a `claude` tool that records its
  // arguments, so the agents count as present.
  g_home = folder.filePath("home");
  g_config = folder.filePath("config");
  g_claudeLog = folder.filePath("claude.log");
  QDir().mkpath(g_home + "/.local/bin");
  QDir().mkpath(g_config + "/Claude");
  QFile::link(QStringLiteral(LUMORA_FAKE_CLAUDE), g_home + "/.local/bin/claude");
  qputenv("HOME", g_home.toUtf8());
  qputenv("XDG_CONFIG_HOME", g_config.toUtf8());
  qputenv("FAKE_CLAUDE_LOG", g_claudeLog.toUtf8());
  qputenv("LUMORA_MOCK_LIGHTS", "1");
  qunsetenv("LUMORA_UITEST_NO_REAL_LIGHTS");
  qputenv("LUMORA_NATIVE_DYLIB", LUMORA_NATIVE_LIBRARY);
  // No BlueZ: no session or system bus.
  qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/lumora-test-bus");
  qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/lumora-test-bus");
  QApplication app(argc, argv);
  QGuiApplication::setQuitOnLastWindowClosed(false);
  OnboardingEngineTest test;
  const int rc = QTest::qExec(&test, argc, argv);
  session.stop();
  return rc;
}

#include "onboarding_engine_test.moc"
