// The amaran vendor-cloud store over the stub engine: the imported-lights text, one read before
// the callback is registered, and the busy mark from the light store's start until the engine's
// first status notification.
#include "app/stores/sidus_store.h"

#include <dlfcn.h>

#include <QtTest>

#include "app/stores/light_store.h"
#include "testing/app_engine/stub_engine.h"

using namespace lumora::app;

using Lights = QList<ImportedLight>;

class SidusStoreTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    lib_ = std::make_unique<NativeLib>(std::vector<std::string>{LUMORA_STUB_ENGINE});
    QVERIFY(lib_->isLoaded());
    get(reset_, "lumora_stub_reset");
    get(answer_, "lumora_stub_answer");
    get(calls_, "lumora_stub_calls");
    get(fire_, "lumora_stub_sidus_fire");
  }
  void init() { reset_(); }

  void theImportedLightsText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<Lights>("lights");
    QTest::newRow("two lines") << "3\tKey Light\n0\tDesk" << Lights{{3, "Key Light"}, {0, "Desk"}};
    QTest::newRow("no tab") << "Lamp" << Lights{{0, "Lamp"}};
    QTest::newRow("tab first") << "\tLamp" << Lights{{0, "\tLamp"}};
    QTest::newRow("negative") << "-2\tLamp" << Lights{{0, "-2\tLamp"}};
    QTest::newRow("letters") << "3a\tLamp" << Lights{{0, "3a\tLamp"}};
    QTest::newRow("2^31") << "2147483648\tLamp" << Lights{{0, "2147483648\tLamp"}};
    QTest::newRow("largest") << "2147483647\tLamp" << Lights{{2147483647, "Lamp"}};
    QTest::newRow("two tabs") << "5\tA\tB" << Lights{{5, "A\tB"}};
    QTest::newRow("empty name") << "5\t" << Lights{{5, ""}};
    QTest::newRow("empty") << "" << Lights{};
    QTest::newRow("line feeds only") << "\n\n\n" << Lights{};
    QTest::newRow("blank lines between") << "\n1\tA\n\n2\tB\n" << Lights{{1, "A"}, {2, "B"}};
  }
  void theImportedLightsText() {
    QFETCH(QString, text);
    QFETCH(Lights, lights);
    QCOMPARE(ImportedLight::parse(text), lights);
  }

  void readsOnceBeforeFollowingTheEngine() {
    answer_("lm_sidus_is_signed_in", "1");
    answer_("lm_sidus_email", "me@example.com");
    answer_("lm_sidus_imported_lights", "9\tamaran 200x");
    SidusStore store(*lib_);
    QVERIFY(store.isSignedIn());
    QCOMPARE(store.email(), QStringLiteral("me@example.com"));
    QCOMPARE(store.importedLights(), (Lights{{9, "amaran 200x"}}));
    const QString order = calls();
    QVERIFY(order.indexOf("lm_sidus_is_signed_in") < order.indexOf("lm_sidus_set_status_callback"));
    answer_("lm_sidus_last_message", "Imported 1 lights");
    store.setBusy(true);
    notify(store);
    QVERIFY(!store.busy());
    QCOMPARE(store.resultMessage(), QStringLiteral("Imported 1 lights"));
  }

  void busyFromTheLightStoresStartUntilTheFirstNotification() {
    SidusStore sidus(*lib_);
    QVERIFY(!sidus.busy());
    LightStore lights(*lib_, nullptr, &sidus);
    QVERIFY(sidus.busy());
    QVERIFY(calls().contains("lm_sidus_refresh"));
    notify(sidus);
    QVERIFY(!sidus.busy());
  }

  void withoutTheEngineNothingIsMarkedBusy() {
    NativeLib none(std::vector<std::string>{"/nonexistent/engine.so"});
    SidusStore store(none);
    store.signIn(QStringLiteral("me@example.com"), QStringLiteral("secret"), 0);
    store.refresh();
    QVERIFY(!store.busy());
    QVERIFY(!store.isSignedIn());
  }

 private:
  template <class F>
  void get(F& fn, const char* name) {
    fn = reinterpret_cast<F>(::dlsym(lib_->library(), name));
    QVERIFY(fn != nullptr);
  }
  void notify(SidusStore& store) {
    QSignalSpy refreshed(&store, &SidusStore::changed);
    fire_(1);
    QVERIFY(refreshed.wait(2000));
  }
  QString calls() {
    char* text = calls_();
    const QString out = QString::fromUtf8(text);
    ::free(text);
    return out;
  }

  std::unique_ptr<NativeLib> lib_;
  lumora_stub_reset_fn reset_ = nullptr;
  lumora_stub_answer_fn answer_ = nullptr;
  lumora_stub_calls_fn calls_ = nullptr;
  lumora_stub_sidus_fire_fn fire_ = nullptr;
};

QTEST_MAIN(SidusStoreTest)
#include "sidus_store_test.moc"
