// The onboarding's integrations page on the offscreen platform, over the agent-bridge store in a
// temporary home: the agent list under the bridge's switch comes and goes with the bridge.
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>
#include <memory>

#include "app/integrations/integration_test_home.h"
#include "app/integrations/mcp_store.h"
#include "app/integrations/stream_deck_store.h"
#include "testing/qt/fake_reduce_motion.h"
#include "testing/qt/quick_items.h"

using namespace lumora::app;
using lumora::testing::FindItem;

class IntegrationsPageTest : public QObject {
  Q_OBJECT

 private slots:
  // The list fades in sliding down once the bridge is installed (0.2 s), or shows at once while
  // the desktop reduces motion, a setting changed here while the page is shown.
  void theAgentListComesAnimatedUnlessMotionIsReduced_data() {
    lumora::testing::AddReduceMotionRows();
  }
  void theAgentListComesAnimatedUnlessMotionIsReduced() {
    QFETCH(bool, reduced);
    lumora::testing::FakeReduceMotion motion;
    testing::TestHome home;
    SerialQueue queue("test-integrations-page");
    MCPStore store(MCPStore::Dependencies{
        .paths = [paths = home.paths()] { return paths; },
        .registrar = ClaudeCodeRegistrar::forEnvironment(
            {{"HOME", home.home()}, {"PATH", home.root()}},
            {.limit = std::chrono::seconds(10), .fixedFolders = {}}),
        .setUserUninstalled = [](bool) {},
        .queue = &queue,
    });
    QTRY_VERIFY(!store.isBusy());
    QVERIFY(!store.isInstalled());

    QQmlEngine engine;
    QQmlComponent component(
        &engine, QUrl("qrc:/qt-project.org/imports/Lumora/Onboarding/IntegrationsPage.qml"));
    std::unique_ptr<QObject> made(component.createWithInitialProperties(
        {{"mcp", QVariant::fromValue(&store)},
         {"streamDeck", QVariant::fromValue(&StreamDeckStore::shared())},
         {"titleColour", QColor(Qt::black)},
         {"quiet", QColor(Qt::gray)}}));
    auto* page = qobject_cast<QQuickItem*>(made.get());
    QVERIFY2(page != nullptr, qPrintable(component.errorString()));
    QQuickWindow window;
    page->setParentItem(window.contentItem());
    window.resize(400, 600);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QQuickItem* agents = FindItem(page, "agents");
    QVERIFY(agents != nullptr);
    QVERIFY(!agents->isVisible());

    motion.set(reduced);
    // What the list shows at the moment the store says the bridge is installed.
    double opacityAtOnce = -1;
    connect(&store, &MCPStore::isInstalledChanged, this,
            [&] { opacityAtOnce = agents->opacity(); });
    store.setInstalled(true);
    QTRY_VERIFY_WITH_TIMEOUT(!store.isBusy(), 20000);
    QVERIFY(store.isInstalled());
    QVERIFY(agents->isVisible());
    QCOMPARE(opacityAtOnce, reduced ? 1.0 : 0.0);
    QTRY_COMPARE(agents->opacity(), 1.0);
    made.reset();
  }
};

QTEST_MAIN(IntegrationsPageTest)
#include "integrations_page_test.moc"
