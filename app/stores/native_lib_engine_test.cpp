// The wrappers against the real engine with its mock lights, bound the way the app binds it: the
// shared binder, through LUMORA_NATIVE_DYLIB, in a process with a settings folder of its own.
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#include <string>
#include <vector>

#include "app/engine/native_lib.h"
#include "app/stores/log_store.h"

using namespace lumora::app;

namespace {

// The key under which lm_light_get_string gives a light's id.
constexpr int32_t kIdKey = 0;

// The handle of the light with this id, or -1 when no light has it. Handles run from 0 to
// lm_light_count() - 1, so the scan covers them all.
int32_t handleOf(const NativeLib& lib, const QString& id) {
  const auto& t = lib.table();
  for (int32_t h = 0; h < t.lm_light_count(); ++h) {
    char* text = t.lm_light_get_string(h, kIdKey);
    // fromUtf8 copies the text, which lets the engine's buffer be freed before the comparison.
    const QString got = QString::fromUtf8(text);
    t.lm_string_free(text);
    if (got == id) return h;
  }
  return -1;
}

}  // namespace

class NativeLibEngineTest : public QObject {
  Q_OBJECT

 private slots:
  // QtTest runs this before the other slots and skips them if it fails, so they can count on a
  // loaded engine and on the mock-rgbww light.
  void initTestCase() {
    NativeLib& lib = NativeLib::shared();
    QVERIFY2(lib.isLoaded(), qPrintable(lib.statusText()));
    QVERIFY(!lib.version().isEmpty() && lib.version() != "?");
    QVERIFY(lib.statusText().startsWith("native OK — " + lib.version() + "; "));
    lib.table().lm_start_discovery();
    // The light may appear some time after discovery starts, so this polls for up to 10 seconds
    // and runs the event loop between tries.
    QTRY_VERIFY_WITH_TIMEOUT(handleOf(lib, "mock-rgbww") >= 0, 10000);
  }

  void tonesOfAFullColourLightMatchTheEngine() {
    const NativeLib& lib = NativeLib::shared();
    const auto& t = lib.table();
    const int32_t h = handleOf(lib, "mock-rgbww");
    const QList<ToneOption> tones = lib.tones(h);
    QVERIFY(tones.size() >= 2);
    QCOMPARE(tones[0], (ToneOption{"white", "White", ToneControl::temperature, true}));
    QCOMPARE(tones[1].id, QString("colour"));
    QCOMPARE(tones[1].control, ToneControl::hue);
    QCOMPARE(tones.size(), t.lm_light_tone_count(h));
    // The handles on either side of the valid range, -1 and the count itself, must give an empty
    // list.
    QVERIFY(lib.tones(-1).isEmpty());
    QVERIFY(lib.tones(t.lm_light_count()).isEmpty());
  }

  // Writes through the typed keys and reads some of them back by the engine's own names, so a key
  // tied to the wrong name fails: theme set to 2 must read as the text "2" under Lumora_Theme.
  void settingsByKeyReachTheEngineNames() {
    const NativeLib& lib = NativeLib::shared();
    lib.setSettingInt(NativeLib::SettingKey::theme, 2);
    lib.setSettingBool(NativeLib::SettingKey::keepLightsConnected, false);
    QCOMPARE(lib.getSettingString("Lumora_Theme", "x"), QString("2"));
    // The fallbacks here and on the next line differ from what was written, so a read that missed
    // the stored value would fail.
    QCOMPARE(lib.getSettingInt(NativeLib::SettingKey::theme, 0), 2);
    QCOMPARE(lib.getSettingBool(NativeLib::SettingKey::keepLightsConnected, true), false);
    // Nothing in this test writes this key and the settings file from main lacks it, so the
    // fallback is expected back.
    QCOMPARE(lib.getSettingBool(NativeLib::SettingKey::onboardingFinished, true), true);
    lib.setSettingBool(NativeLib::SettingKey::mcpBridgeUserUninstalled, true);
    QCOMPARE(lib.table().lm_setting_get_bool("MCPBridgeUserUninstalled", 0), 1);
    lib.setSettingString("mac.hotkey.toggleAllLights", "ctrl+alt+l");
    QCOMPARE(lib.getSettingString("mac.hotkey.toggleAllLights", ""), QString("ctrl+alt+l"));
  }

  void aDropOntoALooseLightMakesAFolder() {
    const NativeLib& lib = NativeLib::shared();
    const QList<CoreNavRow> before = lib.navLayout("mac.nav.order", {});
    QCOMPARE(before.size(), 4);
    for (const auto& row : before) QCOMPARE(row.kind, CoreNavRowKind::looseLight);
    const QString dragged = before[0].id;
    const QString over = before[1].id;
    // The decision and the drop below get the same row, zone and band, so the hint that promises a
    // folder is checked against the folder really made.
    const CoreNavDecision d =
        lib.navDropDecide(dragged, CoreNavZone::onRow, over, CoreNavBand::middle, true);
    QCOMPARE(d.hint, CoreNavHint::createGroup);
    QCOMPARE(d.highlight, over);
    QVERIFY(d.changes);
    const auto made = lib.navDropPerform(dragged, CoreNavZone::onRow, over, CoreNavBand::middle);
    QVERIFY(made && !made->isEmpty());
    const QList<CoreNavRow> after = lib.navLayout("mac.nav.order", {});
    // The four lights keep their rows and the folder adds one: 4 + 1 = 5.
    QCOMPARE(after.size(), 5);
    QVERIFY(after.contains(CoreNavRow{"grp:" + *made, CoreNavRowKind::folder}));
    // Naming the folder in the second argument turns its row into a collapsed one, and it must
    // appear exactly once.
    QCOMPARE(lib.navLayout("mac.nav.order", {*made})
                 .count(CoreNavRow{"grp:" + *made, CoreNavRowKind::collapsedFolder}),
             1);
    lib.groupRename(*made, "Desk");
    QCOMPARE(lib.groupName(*made), QString("Desk"));
    // Takes the folder apart again, since the engine and its settings are shared by all the tests
    // in this process.
    lib.groupRemoveMember(dragged);
    lib.groupDelete(*made);
    QCOMPARE(lib.groupName(*made), QString());
  }

  void savedConnectionsAroundAForget() {
    const NativeLib& lib = NativeLib::shared();
    // The two connections are the servers main puts in the settings file.
    QTRY_COMPARE_WITH_TIMEOUT(lib.savedConnections().size(), 2, 10000);
    const auto before = lib.savedConnections();
    QCOMPARE(before[0].title, QString("Home Assistant"));
    lib.forgetConnection(before[0].id);
    QTRY_COMPARE_WITH_TIMEOUT(lib.savedConnections().size(), 1, 10000);
    // Comparing with before[1], not just counting, proves that the first connection went and the
    // second stayed unchanged.
    QCOMPARE(lib.savedConnections(), QList<NativeLib::SavedConnection>{before[1]});
  }

  // The app's stub engine stands in for this one, so it must give the same start order; every
  // name the engine gives is one of its own exports.
  void theStartOrderIsTheEnginesOwnAndTheStubsToo() {
    const NativeLib& lib = NativeLib::shared();
    NativeLib stub(std::vector<std::string>{LUMORA_STUB_ENGINE});
    QVERIFY(stub.isLoaded());
    const auto orderOf = [](const NativeLib& engine, int32_t moment) {
      char* text = engine.table().lm_start_order(moment);
      // A null answer becomes "(none)", which keeps it distinct from an empty order when the two
      // engines are compared.
      const QString lines = text == nullptr ? QStringLiteral("(none)") : QString::fromUtf8(text);
      if (text != nullptr) engine.table().lm_string_free(text);
      return lines;
    };
    // Five values against the three moments named below, so the engines must also agree on at
    // least two others.
    for (int32_t moment = -1; moment <= 3; ++moment) {
      QCOMPARE(orderOf(stub, moment), orderOf(lib, moment));
    }
    for (const auto moment : {NativeLib::MakerStart::launch, NativeLib::MakerStart::usbAccess,
                              NativeLib::MakerStart::bluetooth}) {
      const QStringList names = orderOf(lib, static_cast<int32_t>(moment)).split('\n');
      const auto starts = lib.makerStarts(moment);
      QVERIFY(starts.has_value());
      // One start for each line of the engine's text, so a name lost on the way would show as a
      // shorter list.
      QCOMPARE(static_cast<qsizetype>(starts->size()), names.size());
    }
  }

  void aTypedNumberCommitsWithTheLocalesSeparator() {
    const NativeLib& lib = NativeLib::shared();
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // The German decimal separator is the comma, so "1,5" commits as 1.5; with the second argument
    // false the same text gives no value.
    QCOMPARE(lib.commitTypedValue("1,5", true, NativeLib::TypedSide::asTyped), 1.5);
    QVERIFY(!lib.commitTypedValue("1,5", false, NativeLib::TypedSide::asTyped));
    // The default locale belongs to the whole process, so the tests that follow must not inherit
    // the German one.
    QLocale::setDefault(QLocale::c());
  }

  void theLogStoreFindsAnAppLine() {
    // Logged before the store exists, so the store has to pick up a line already written.
    NativeLib::log(NativeLib::LogLevel::warning, "app", "a line for the log store");
    LogStore store;
    // Connected before the level is set, so a publication which that call brings about is counted.
    QSignalSpy published(&store, &LogStore::published);
    store.setMinLevel(NativeLib::LogLevel::warning);
    QTRY_COMPARE_WITH_TIMEOUT(published.size(), 1, 5000);
    QVERIFY(store.isLoaded());
    QVERIFY(store.total() >= 1);
    bool found = false;
    for (const LogEntry& e : store.entries()) {
      QVERIFY(e.level >= NativeLib::LogLevel::warning);
      found = found || (e.message == "a line for the log store" && e.category == "app");
    }
    QVERIFY(found);
  }
};

// Prepares the settings file and the environment first, then runs the tests; the temporary folder
// is deleted when main returns.
int main(int argc, char** argv) {
  QTemporaryDir folder;
  const QString settings = folder.filePath("settings.json");
  // Two saved Home Assistant servers on a loopback port nobody serves.
  QJsonArray servers;
  for (const char* id : {"srv-1", "srv-2"}) {
    servers.append(QJsonObject{{"serverId", id},
                               {"url", QString("http://127.0.0.1:9/%1").arg(id)},
                               {"name", QString("Home %1").arg(id)},
                               {"hidden", QJsonArray{}}});
  }
  // The server list is stored as text inside the settings: the array is turned into compact JSON,
  // and that string becomes one value of the outer object.
  QJsonObject root{{"lights.homeassistant",
                    QString::fromUtf8(QJsonDocument(servers).toJson(QJsonDocument::Compact))}};
  QFile file(settings);
  if (!file.open(QIODevice::WriteOnly)) return 2;
  file.write(QJsonDocument(root).toJson());
  // Closing flushes the contents to disk before the engine can open the file.
  file.close();
  // The variables must be set before the first use of NativeLib::shared(), which here comes in
  // initTestCase.
  qputenv("LUMORA_SETTINGS_PATH", settings.toUtf8());
  qputenv("LUMORA_MOCK_LIGHTS", "1");
  qputenv("LUMORA_UITEST_NO_REAL_LIGHTS", "1");
  qputenv("LUMORA_NATIVE_DYLIB", LUMORA_NATIVE_LIBRARY);
  QCoreApplication app(argc, argv);
  NativeLibEngineTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "native_lib_engine_test.moc"
