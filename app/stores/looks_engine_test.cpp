// The Looks store over the built engine with mock lights, bound as the app binds it: the engine's
// own snapshot decodes; choosing Looks through the navigation opens the engine's page (its
// snapshot says the flyout is ready) and, with no measurement yet, shows the welcome step;
// hiding closes the page.
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QtTest>

#include "app/stores/looks_lighting_store.h"
#include "app/stores/app_navigation.h"

using namespace lumora::app;

namespace {

QByteArray EngineSnapshot() {
  const camera::LightingNative& native = camera::LightingNative::shared();
  char* text = native.snapshot();
  const QByteArray bytes(text == nullptr ? "" : text);
  native.free(text);
  return bytes;
}

}  // namespace

class LooksEngineTest : public QObject {
  Q_OBJECT

 private slots:
  void choosingLooksOpensTheEnginesPageOnTheWelcomeStep() {
    LooksLightingStore* store = LooksLightingStore::installed();
    QVERIFY(store != nullptr);
    QVERIFY(camera::LightingNative::shared().snapshot != nullptr);
    AppNavigation navigation;
    QObject::connect(&navigation, &AppNavigation::showsLooksChanged, store, [&] {
      store->setLooksVisible(navigation.showsLooks(), &navigation);
    });
    navigation.setFlyoutTab(AppNavigation::FlyoutTab::looks);
    navigation.setFlyoutVisible(true);
    QVERIFY(store->looksVisible());

    QTRY_VERIFY_WITH_TIMEOUT(store->state().flyoutReady, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(store->looksStep(), std::optional(LooksStep::welcome), 10000);
    const auto decoded = LightingSnapshot::decode(EngineSnapshot());
    QVERIFY2(std::holds_alternative<LightingSnapshot>(decoded),
             qPrintable(std::get_if<QString>(&decoded) ? *std::get_if<QString>(&decoded) : ""));
    QVERIFY(std::get<LightingSnapshot>(decoded).needsMeasurement);

    navigation.setFlyoutTab(AppNavigation::FlyoutTab::lights);
    QVERIFY(!store->looksVisible());
    QCOMPARE(store->looksStep(), std::nullopt);
    QTRY_VERIFY_WITH_TIMEOUT(!store->state().flyoutReady, 10000);
  }
};

int main(int argc, char** argv) {
  QTemporaryDir folder;
  if (!folder.isValid()) return 2;
  qputenv("LUMORA_SETTINGS_PATH", (folder.path() + "/settings.json").toUtf8());
  qputenv("LUMORA_MOCK_LIGHTS", "1");
  qputenv("LUMORA_UITEST_NO_REAL_LIGHTS", "1");
  qputenv("LUMORA_FAKE_CAMERAS", "1");
  qputenv("LUMORA_NATIVE_DYLIB", LUMORA_NATIVE_LIBRARY);
  QGuiApplication app(argc, argv);
  LooksEngineTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "looks_engine_test.moc"
