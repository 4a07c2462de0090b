// The amaran pairing store and page over the stub engine: a nameless light listed and paired
// under its device id, the pending name kept while busy and dropped after an error, the card
// scrolling from three lights, and no scan without the engine.
#include "app/addlight/amaran_pairing_store.h"

#include <dlfcn.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QtTest>
#include <memory>

#include "app/addlight/add_light_navigation.h"
#include "testing/app_engine/stub_engine.h"
#include "testing/qt/quick_items.h"

using namespace lumora::app;
using lumora::testing::FindItem;

// The cases share one store that outlives them, so those that list lights scan first: scan()
// clears the candidates, error and progress left by the case before. script() then sets what the
// engine will answer, and notify() makes the store read it.
class AmaranPairingStoreTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    // The page reads the shared store, which binds the shared engine: the stub.
    qputenv("LUMORA_NATIVE_DYLIB", LUMORA_STUB_ENGINE);
    QVERIFY(NativeLib::shared().isLoaded());
    void* lib = NativeLib::shared().library();
    get(lib, reset_, "lumora_stub_reset");
    get(lib, answer_, "lumora_stub_answer");
    get(lib, calls_, "lumora_stub_calls");
    get(lib, fire_, "lumora_stub_amaran_fire");
  }
  // Resets the stub only; the shared store keeps its state between cases.
  void init() { reset_(); }

  void aNamelessLightIsListedAndPairedUnderItsDeviceId() {
    AmaranPairingStore& store = AmaranPairingStore::shared();
    store.scan();
    QVERIFY(store.busy());
    // The 8 is kScanSeconds, handed to the engine unchanged.
    QVERIFY(calls().contains("lm_amaran_scan(8)"));
    // The null name makes the light nameless, so its title falls back to the device id.
    script(1, "AABBCCDDEEFF", nullptr, "-42");
    notify();
    QTRY_VERIFY(!store.busy());
    QCOMPARE(store.candidateRows().size(), 1);
    const QVariantMap row = store.candidateRows().first().toMap();
    QCOMPARE(row.value("title").toString(), QStringLiteral("AABBCCDDEEFF"));
    QCOMPARE(row.value("detail").toString(), QStringLiteral("Signal -42 dBm"));

    store.provision(QStringLiteral("AABBCCDDEEFF"));
    QVERIFY(store.busy());
    // Nothing follows the bar because provision() passes the light's own empty name, not the title
    // shown for it.
    QVERIFY(calls().contains("lm_amaran_provision(AABBCCDDEEFF|)"));
    // Still busy: the pending name waits.
    answer_("lm_amaran_pairing_busy", "1");
    notify();
    QVERIFY(store.busy());
    QCOMPARE(store.progress().provisioning, std::optional<QString>(QStringLiteral("AABBCCDDEEFF")));
    QVERIFY(store.pairedName().isEmpty());
    answer_("lm_amaran_pairing_busy", "0");
    // The light leaves the list as pairing ends. The paired name must still appear, since
    // provision() stored the title in the progress beforehand.
    answer_("lm_amaran_candidate_count", "0");
    notify();
    QTRY_COMPARE(store.pairedName(), QStringLiteral("AABBCCDDEEFF"));
    QVERIFY(!store.progress().provisioning);
  }

  void aFailedProvisioningDropsThePendingNameAndKeepsTheLights() {
    AmaranPairingStore& store = AmaranPairingStore::shared();
    store.scan();
    script(2, "A1", "amaran Verge", "-60");
    notify();
    QTRY_COMPARE(store.candidateCount(), 2);
    store.provision(QStringLiteral("A1"));
    QCOMPARE(store.progress().provisioning, std::optional<QString>(QStringLiteral("amaran Verge")));
    // script() left the busy answer at 0, so this notification ends the attempt: not busy plus an
    // error drops the pending name without setting a paired one.
    answer_("lm_amaran_pairing_error", "Couldn't reach the light.");
    notify();
    QTRY_COMPARE(store.error(), QStringLiteral("Couldn't reach the light."));
    QVERIFY(!store.progress().provisioning);
    QVERIFY(store.pairedName().isEmpty());
    QCOMPARE(store.candidateCount(), 2);
    // An unknown device starts nothing.
    store.provision(QStringLiteral("gone"));
    // provision() returns at the failed lookup, before it sets busy or calls the engine.
    QVERIFY(!store.busy());
  }

  void withoutTheEngineNothingStarts() {
    NativeLib none(std::vector<std::string>{"/nonexistent/engine.so"});
    // With no engine loaded the constructor registers no callback, so this local store does not
    // displace the shared one that the other cases depend on.
    AmaranPairingStore store(none);
    store.scan();
    QVERIFY(!store.busy());
    // A refresh still runs without the engine: busy is false without calling the table, and the
    // error and candidates come back empty.
    store.refreshFromNative();
    QCOMPARE(store.candidateCount(), 0);
    QVERIFY(store.error().isEmpty());
  }

  void thePageListsThreeLightsInAScrollingCard_data() {
    QTest::addColumn<int>("lights");
    QTest::addColumn<bool>("scrolls");
    QTest::newRow("two") << 2 << false;
    QTest::newRow("three") << 3 << true;
  }
  void thePageListsThreeLightsInAScrollingCard() {
    QFETCH(int, lights);
    QFETCH(bool, scrolls);
    QQmlEngine engine;
    AddLightNavigation nav;
    QQmlComponent component(
        &engine,
        QUrl(QStringLiteral("qrc:/qt-project.org/imports/Lumora/AddLight/AmaranPairPanel.qml")));
    QVERIFY2(component.isReady(), qPrintable(component.errorString()));
    // Declared after the engine, navigation and component, so the page is destroyed before the
    // objects it uses.
    std::unique_ptr<QObject> made(component.createWithInitialProperties(
        {{QStringLiteral("navigation"), QVariant::fromValue<QObject*>(&nav)}}));
    QVERIFY2(made != nullptr, qPrintable(component.errorString()));
    auto* page = qobject_cast<QQuickItem*>(made.get());
    // A fresh page shows the scan step, whatever the store holds.
    QVERIFY(FindItem(page, "scanStep")->isVisible());
    // The page is in no window that could deliver a click, so the button's signal is invoked
    // directly. The answers are scripted afterwards, because the scan clears the list and the
    // notification fills it.
    QMetaObject::invokeMethod(FindItem(page, "scanButton"), "activated");
    script(lights, "B2", "amaran 60x", "-50");
    notify();
    QTRY_VERIFY(FindItem(page, "chooseStep")->isVisible());
    QQuickItem* card = FindItem(page, "candidateCard");
    if (scrolls) {
      // Three rows of 70 would need 210, so at 141 the card cannot show them all and has to
      // scroll.
      QCOMPARE(card->height(), 141.0);
    } else {
      // Two lights fit whole: the height is at least 140 but stays below the 210 of a third row.
      QTRY_VERIFY(card->height() >= 2 * 70 && card->height() < 3 * 70);
    }
    // The first row has no divider above it, each later one has.
    QList<QQuickItem*> dividers;
    lumora::testing::CollectItems(card, dividers);
    int shown = 0;
    for (QQuickItem* item : dividers) {
      // QML adds a generated suffix to the class name of a type, so only its beginning can be
      // compared. Hidden dividers exist as items too and must not be counted.
      if (QString(item->metaObject()->className()).startsWith("RowDivider") && item->isVisible()) {
        ++shown;
      }
    }
    // Two lights give one divider, three give two.
    QCOMPARE(shown, lights - 1);
  }

 private:
  // The field's own type decides the cast, so each field must be declared with the type that
  // matches its symbol. A missing symbol fails initTestCase, and Qt Test then runs none of the
  // cases.
  template <class F>
  void get(void* lib, F& fn, const char* name) {
    fn = reinterpret_cast<F>(::dlsym(lib, name));
    QVERIFY(fn != nullptr);
  }
  // Sets one id, name and signal whatever the count. It also clears busy and the error, so a case
  // that needs either must set it after this call.
  void script(int count, const char* id, const char* name, const char* rssi) {
    answer_("lm_amaran_pairing_busy", "0");
    answer_("lm_amaran_pairing_error", nullptr);
    answer_("lm_amaran_candidate_count", std::to_string(count).c_str());
    answer_("lm_amaran_candidate_id", id);
    answer_("lm_amaran_candidate_name", name);
    answer_("lm_amaran_candidate_rssi", rssi);
  }
  // The engine's notification, from a thread of its own, and the refresh it queues.
  void notify() {
    // The spy exists before the callback fires, so no emission is missed. wait() runs the event
    // loop, without which the queued refresh would never reach the store.
    QSignalSpy refreshed(&AmaranPairingStore::shared(), &AmaranPairingStore::changed);
    fire_(1);
    QVERIFY(refreshed.wait(2000));
  }
  QString calls() {
    char* text = calls_();
    // The text belongs to the caller, so it is copied into the QString before being freed.
    const QString out = QString::fromUtf8(text);
    ::free(text);
    return out;
  }

  lumora_stub_reset_fn reset_ = nullptr;
  lumora_stub_answer_fn answer_ = nullptr;
  lumora_stub_calls_fn calls_ = nullptr;
  lumora_stub_amaran_fire_fn fire_ = nullptr;
};

QTEST_MAIN(AmaranPairingStoreTest)
#include "amaran_pairing_store_test.moc"
