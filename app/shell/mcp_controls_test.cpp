// The agent-bridge controls as a user clicks them, offscreen, over a real store on a temporary
// home: after an install or an agent change that fails, the onboarding page's switch and boxes
// and the Agents settings' switch show what is on disk, not what the click left.
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickView>
#include <QtTest>
#include <memory>

#include "app/integrations/integration_test_home.h"
#include "app/integrations/mcp_store.h"
#include "app/settings/preference_item.h"
#include "app/settings/preferences_contents.h"
#include "testing/qt/quick_items.h"

using namespace lumora::app;
using namespace lumora::app::testing;
using lumora::testing::ClickCentre;
using lumora::testing::FindShownItem;

namespace {

constexpr int kSettleMs = 20000;

enum class Failure { fileAtTheLink, desktopNotAnObject, claudeFails };

class ControlsHome : public TestHome {
 public:
  std::string claudeTool() const { return home() + "/.local/bin/claude"; }
  void addClaudeTool() {
    TestHome::mkdirs(home() + "/.local/bin");
    ::unlink(claudeTool().c_str());
    QVERIFY(::symlink(LUMORA_FAKE_CLAUDE, claudeTool().c_str()) == 0);
  }
  // A `claude` that answers "--version" and fails every registration.
  void addFailingClaudeTool() {
    TestHome::mkdirs(home() + "/.local/bin");
    writeText(claudeTool(), "#!/bin/sh\n[ \"$1\" = --version ] && exit 0\nexit 1\n");
    ::chmod(claudeTool().c_str(), 0755);
  }
  void installLauncher() {
    TestHome::mkdirs(paths().launcherFolder());
    QVERIFY(::symlink(bridge().c_str(), paths().launcherPath().c_str()) == 0);
  }
  std::unique_ptr<MCPStore> store() {
    TestHome::mkdirs(root() + "/empty");
    const ClaudeCodeRegistrar::Environment env{{"HOME", home()}, {"PATH", root() + "/empty"}};
    return std::make_unique<MCPStore>(MCPStore::Dependencies{
        .paths = [paths = paths()] { return paths; },
        .registrar = ClaudeCodeRegistrar::forEnvironment(
            env, {.limit = std::chrono::seconds(10), .fixedFolders = {}}),
        .setUserUninstalled = [](bool) {},
        .queue = &queue_,
    });
  }

 private:
  SerialQueue queue_{"test-mcp-controls"};
};

// Sets up the home for the failure; `installed`: whether the launcher is there before.
void prepare(ControlsHome& home, Failure failure, bool installed) {
  const IntegrationPaths paths = home.paths();
  if (failure == Failure::fileAtTheLink) {
    TestHome::mkdirs(paths.launcherFolder());
    writeText(paths.launcherPath(), "a program of the user's own");
    return;
  }
  if (installed) home.installLauncher();
  if (failure == Failure::desktopNotAnObject) {
    TestHome::mkdirs(paths.claudeDesktopFolder());
    writeText(paths.claudeDesktopConfig(), "[]");
  }
  if (failure == Failure::claudeFails) {
    home.addFailingClaudeTool();
  } else {
    home.addClaudeTool();
  }
}

}  // namespace

class MCPControlsTest : public QObject {
  Q_OBJECT

 private slots:
  void theOnboardingControlsShowTheDisk_data() {
    QTest::addColumn<int>("failure");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("message");
    QTest::newRow("a file of the user's at the link")
        << int(Failure::fileAtTheLink) << "OnboardingAgentsToggleSwitch"
        << QString::fromUtf8(MCPStore::kCouldntInstall);
    QTest::newRow("Claude Desktop's file is not an object")
        << int(Failure::desktopNotAnObject) << "OnboardingClaudeDesktopToggle"
        << "Couldn’t add Lumora to Claude Desktop.";
    QTest::newRow("Claude Code's tool fails")
        << int(Failure::claudeFails) << "OnboardingClaudeCodeToggle"
        << "Couldn’t add Lumora to Claude Code.";
  }
  void theOnboardingControlsShowTheDisk() {
    QFETCH(int, failure);
    QFETCH(QString, control);
    QFETCH(QString, message);
    ControlsHome home;
    prepare(home, Failure(failure), true);
    const auto store = home.store();
    QQuickView view;
    QVERIFY(lumora::testing::ShowView(
        view,
        QUrl(QStringLiteral("qrc:/qt-project.org/imports/Lumora/Onboarding/IntegrationsPage.qml")),
        {{"mcp", QVariant::fromValue(store.get())},
         {"streamDeck", QVariant::fromValue(static_cast<QObject*>(nullptr))},
         {"titleColour", QColor(Qt::black)},
         {"quiet", QColor(Qt::gray)}}));
    // The page asks once whether Claude Code answers; only then is its box offered.
    if (store->isInstalled()) {
      QTRY_VERIFY_WITH_TIMEOUT(store->claudeCodeInstalledKnown(), kSettleMs);
    }
    QQuickItem* item = nullptr;
    QTRY_VERIFY((item = FindShownItem(view.rootObject(), control)) != nullptr && item->isEnabled());
    QVERIFY(!item->property("checked").toBool());

    ClickCentre(view, item);
    QTRY_VERIFY(store->isBusy() || !store->errorMessage().isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(!store->isBusy(), kSettleMs);

    QCOMPARE(store->errorMessage(), message);
    const bool onDisk = control == "OnboardingAgentsToggleSwitch" ? store->isInstalled()
                        : control == "OnboardingClaudeDesktopToggle"
                            ? store->claudeDesktopConfigured()
                            : store->claudeCodeConfigured();
    QVERIFY(!onDisk);
    QCOMPARE(item->property("checked").toBool(), onDisk);
  }

  void theSettingsSwitchShowsTheDisk_data() {
    QTest::addColumn<int>("failure");
    QTest::addColumn<bool>("installed");
    QTest::newRow("a file of the user's at the link") << int(Failure::fileAtTheLink) << false;
    QTest::newRow("Claude Desktop's file is not an object")
        << int(Failure::desktopNotAnObject) << true;
    QTest::newRow("Claude Code's tool fails") << int(Failure::claudeFails) << true;
  }
  void theSettingsSwitchShowsTheDisk() {
    QFETCH(int, failure);
    QFETCH(bool, installed);
    ControlsHome home;
    prepare(home, Failure(failure), false);
    const auto store = home.store();
    PreferencePane pane(SettingsSection::agents, std::make_unique<AgentsPreferences>(store.get()));
    QQuickView view;
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.resize(450, 400);
    QByteArray qml =
        "import QtQuick\nimport Lumora.Settings\nColumn {\n"
        "  required property PreferencePane pane\n  id: host\n  width: 450\n"
        "  Repeater {\n    model: host.pane.groups\n    delegate: PreferenceGroupView {\n"
        "      required property PreferenceGroup modelData\n      width: 450\n"
        "      model: modelData\n      recorder: null\n    }\n  }\n}\n";
    QQmlComponent component(view.engine());
    component.setData(qml, QUrl());
    std::unique_ptr<QObject> root(
        component.createWithInitialProperties({{"pane", QVariant::fromValue(&pane)}}));
    QVERIFY2(root != nullptr, qPrintable(component.errorString()));
    auto* item = qobject_cast<QQuickItem*>(root.get());
    item->setParentItem(view.contentItem());
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const QString name = QStringLiteral("toggle:Control lights from AI agents");
    QQuickItem* toggle = nullptr;
    QTRY_VERIFY((toggle = FindShownItem(item, name)) != nullptr && toggle->isEnabled());
    QVERIFY(!toggle->property("checked").toBool());

    ClickCentre(view, toggle);
    QTRY_VERIFY(store->isBusy() || !store->errorMessage().isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(!store->isBusy(), kSettleMs);

    QVERIFY(!store->errorMessage().isEmpty());
    QCOMPARE(store->isInstalled(), installed);
    QTRY_VERIFY((toggle = FindShownItem(item, name)) != nullptr &&
                toggle->property("checked").toBool() == installed);
  }
};

QTEST_MAIN(MCPControlsTest)
#include "mcp_controls_test.moc"
