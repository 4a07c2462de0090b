// The Hue, Home Assistant, Elgato set-up and Razer stores over the stub engine: states outside
// the tables read as idle, each refresh reads in its order, a notification from an engine thread
// or from inside an app call refreshes once on the main thread after the call returned, and the
// Razer provisioning keeps its pending light while the engine is busy.
#include <dlfcn.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QtTest>
#include <memory>

#include "app/addlight/elgato_setup_store.h"
#include "app/addlight/ha_pair_store.h"
#include "app/addlight/hue_pair_store.h"
#include "app/addlight/razer_pair_store.h"
#include "testing/app_engine/stub_engine.h"

using namespace lumora::app;

// Drives real stores over a stub engine: answer_ sets what an engine function returns, fire_ sends
// a family's notification, and count_, thread_ and calls_ tell which functions ran, on which
// thread and in which order. Refreshes are queued to the main thread, so a test has to let the
// event loop run (QTRY_COMPARE, qWait) before it sees their result.
class PairingStoresTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    // Loaded anew for every test and data row. One test nulls entries in the function table, and
    // those must not stay null for the next.
    lib_ = std::make_unique<NativeLib>(std::vector<std::string>{LUMORA_STUB_ENGINE});
    QVERIFY(lib_->isLoaded());
    get(reset_, "lumora_stub_reset");
    get(answer_, "lumora_stub_answer");
    get(count_, "lumora_stub_count");
    get(thread_, "lumora_stub_thread");
    get(calls_, "lumora_stub_calls");
    get(fire_, "lumora_stub_pairing_fire");
    get(fireInCall_, "lumora_stub_pairing_fire_in_call");
    reset_();
    // Turns off notifications from inside engine calls, which one of the tests switches on for
    // hue.
    for (const char* family : {"hue", "ha", "elgato", "razer"}) fireInCall_(family, 0);
  }
  // The stores are locals of the test functions, so they are gone by now; they keep a reference to
  // the library and must not outlive it.
  void cleanup() { lib_.reset(); }

  // Besides the far values 9 and -1, the rows check the edges of each table. The same number
  // differs by family: 4 is waitingForButton for hue, paired for ha and waitingToJoin for elgato,
  // while failed is 6 for hue but 5 for ha.
  void statesOutsideTheTablesReadAsIdle_data() {
    QTest::addColumn<QString>("family");
    QTest::addColumn<QString>("raw");
    QTest::addColumn<QString>("expected");
    for (const char* family : {"hue", "ha", "elgato"}) {
      QTest::addRow("%s 9", family) << family << "9" << "idle";
      QTest::addRow("%s -1", family) << family << "-1" << "idle";
    }
    QTest::newRow("hue 4") << "hue" << "4" << "waitingForButton";
    QTest::newRow("hue 6") << "hue" << "6" << "failed";
    QTest::newRow("hue 7") << "hue" << "7" << "idle";
    QTest::newRow("ha 4") << "ha" << "4" << "paired";
    QTest::newRow("ha 5") << "ha" << "5" << "failed";
    QTest::newRow("ha 6") << "ha" << "6" << "idle";
    QTest::newRow("elgato 4") << "elgato" << "4" << "waitingToJoin";
    QTest::newRow("elgato 7") << "elgato" << "7" << "idle";
  }
  void statesOutsideTheTablesReadAsIdle() {
    QFETCH(QString, family);
    QFETCH(QString, raw);
    QFETCH(QString, expected);
    HuePairStore hue(*lib_);
    HaPairStore ha(*lib_);
    ElgatoSetupStore elgato(*lib_);
    // Elgato's function carries a different suffix: "hue" gives lm_hue_pair_state, "elgato" gives
    // lm_elgato_setup_state.
    const QByteArray name = "lm_" + family.toLatin1() +
                            (family == QStringLiteral("elgato") ? "_setup_state" : "_pair_state");
    // Every store starts at some other state, so the refresh has to move it.
    answer_(name.constData(), "1");
    fire_(family.toLatin1().constData(), 1);
    const auto stateOf = [&] {
      if (family == QStringLiteral("hue")) return hue.stateName();
      if (family == QStringLiteral("ha")) return ha.stateName();
      return elgato.stateName();
    };
    // Has to be reached before the second answer is set. Without this wait, a row that expects
    // idle would match the store's initial state before any refresh had run.
    QTRY_COMPARE(stateOf(), QStringLiteral("searching"));
    answer_(name.constData(), raw.toLatin1().constData());
    fire_(family.toLatin1().constData(), 1);
    QTRY_COMPARE(stateOf(), expected);
  }

  // The hue and ha orders end at the candidate count: with no candidates answered, no getter for a
  // single candidate may follow.
  void refreshesReadInTheirOrder_data() {
    QTest::addColumn<QString>("family");
    QTest::addColumn<QString>("order");
    QTest::newRow("hue") << "hue"
                         << "lm_hue_pair_state,lm_hue_pair_message,lm_hue_pair_paired_name,"
                            "lm_hue_pair_candidate_count";
    QTest::newRow("ha") << "ha"
                        << "lm_ha_pair_state,lm_ha_pair_message,lm_ha_pair_paired_name,"
                           "lm_ha_pair_candidate_count";
    QTest::newRow("elgato") << "elgato" << "lm_elgato_setup_state,lm_elgato_setup_message";
    QTest::newRow("razer") << "razer"
                           << "lm_razer_pair_busy,lm_razer_pair_error,lm_razer_pair_found,"
                              "lm_razer_pair_network_count";
  }
  void refreshesReadInTheirOrder() {
    QFETCH(QString, family);
    QFETCH(QString, order);
    HuePairStore hue(*lib_);
    HaPairStore ha(*lib_);
    ElgatoSetupStore elgato(*lib_);
    RazerPairStore razer(*lib_);
    // Clears what constructing the four stores left in the log, such as registering their
    // callbacks, so that it holds the one refresh alone.
    reset_();
    if (family == QStringLiteral("hue")) hue.refreshFromNative();
    if (family == QStringLiteral("ha")) ha.refreshFromNative();
    if (family == QStringLiteral("elgato")) elgato.refreshFromNative();
    if (family == QStringLiteral("razer")) razer.refreshFromNative();
    // refreshFromNative() reads synchronously, so the log is complete without waiting for the
    // event loop.
    QCOMPARE(calls(), order);
  }

  void candidatesArePublishedInTheEngineOrder() {
    HuePairStore hue(*lib_);
    HaPairStore ha(*lib_);
    answer_("lm_hue_pair_candidate_count", "2");
    answer_("lm_hue_pair_candidate_name", "Hue Bridge|Attic");
    answer_("lm_hue_pair_candidate_address", "192.168.1.20|192.168.1.21");
    answer_("lm_hue_pair_candidate_paired", "0|1");
    answer_("lm_ha_pair_candidate_count", "1");
    answer_("lm_ha_pair_candidate_name", "Home");
    answer_("lm_ha_pair_candidate_url", "http://homeassistant.local:8123");
    QSignalSpy hueChanged(&hue, &HuePairStore::candidatesChanged);
    fire_("hue", 1);
    fire_("ha", 1);
    QTRY_COMPARE(ha.candidates().size(), 1);
    QTRY_COMPARE(hue.candidates().size(), 2);
    QCOMPARE(hue.candidates()[1].name, QStringLiteral("Attic"));
    QVERIFY(hue.candidates()[1].paired);
    QCOMPARE(ha.candidates()[0].url, QStringLiteral("http://homeassistant.local:8123"));
    // The same list again changes nothing.
    fire_("hue", 1);
    // Gives the queued refresh time to run; counting at once would miss a signal that arrives
    // late.
    QTest::qWait(20);
    // One signal from the first report, which filled the empty list, and none from the second,
    // which brought an equal list.
    QCOMPARE(hueChanged.count(), 1);
  }

  void aForeignThreadsNotificationRefreshesOnceOnTheMainThread() {
    HuePairStore store(*lib_);
    answer_("lm_hue_pair_state", "2");
    fire_("hue", 1);
    // Nothing is read on the engine's thread.
    QCOMPARE(count_("lm_hue_pair_state"), 0);
    QTRY_COMPARE(store.stateName(), QStringLiteral("found"));
    // QTRY_COMPARE stops at the first match, so a second refresh still in the queue would only
    // show up after this wait.
    QTest::qWait(20);
    QCOMPARE(count_("lm_hue_pair_state"), 1);
    // The index picks the call: 0 is the first read of the state, and it must carry the main
    // thread's id.
    QCOMPARE(thread_("lm_hue_pair_state", 0), mainThread());
  }

  // With the in-call switch on, the stub notifies while lm_hue_pair_search is still running. A
  // store that read the engine straight from the callback would already have left idle when
  // search() returns.
  void aNotificationInsideSearchRefreshesAfterTheCallReturned() {
    HuePairStore store(*lib_);
    fireInCall_("hue", 1);
    answer_("lm_hue_pair_state", "1");
    store.search();
    QCOMPARE(count_("lm_hue_pair_search"), 1);
    // The search has reached the engine, yet the state is still unread: the refresh waits for the
    // event loop, which first runs in the QTRY_COMPARE below.
    QCOMPARE(count_("lm_hue_pair_state"), 0);
    QCOMPARE(store.stateName(), QStringLiteral("idle"));
    QTRY_COMPARE(store.stateName(), QStringLiteral("searching"));
    QTest::qWait(20);
    QCOMPARE(count_("lm_hue_pair_state"), 1);
    QCOMPARE(thread_("lm_hue_pair_state", 0), mainThread());
  }

  void withoutTheSetCallbackNothingRegistersAndNothingStarts() {
    // Each store loses a single function, and that alone must make it unsupported. The entries are
    // nulled before the stores are built, because registration takes place in the constructor.
    auto& t = lib_->tableForTests();
    t.lm_hue_pair_set_callback = nullptr;
    t.lm_ha_pair_set_callback = nullptr;
    t.lm_elgato_setup_search = nullptr;
    t.lm_razer_pair_busy = nullptr;
    HuePairStore hue(*lib_);
    HaPairStore ha(*lib_);
    ElgatoSetupStore elgato(*lib_);
    RazerPairStore razer(*lib_);
    QVERIFY(!hue.supported() && !ha.supported() && !elgato.supported() && !razer.available());
    QCOMPARE(count_("lm_hue_pair_set_callback"), 0);
    QCOMPARE(count_("lm_ha_pair_set_callback"), 0);
    // From here on each action must return before it calls the engine or shows a step of its own.
    hue.search();
    hue.begin(QStringLiteral("10.0.0.2"));
    ha.search();
    ha.begin(QStringLiteral("homeassistant.local"), QStringLiteral("token"));
    elgato.provision(QStringLiteral("Home"), QString());
    razer.scan();
    razer.provision(QStringLiteral("Home"), QString());
    // The log is searched for any of the starting functions; indexOf gives a negative result when
    // none of them was called.
    QVERIFY2(calls().indexOf(QRegularExpression(
                 QStringLiteral("lm_(hue_pair_search|hue_pair_begin|ha_pair_search|ha_pair_begin|"
                                "elgato_setup_provision|razer_pair_scan|razer_pair_provision)"))) < 0,
             qPrintable(calls()));
    // A supported store shows provisioning as soon as provision() is called, so idle proves that
    // the call returned early.
    QCOMPARE(elgato.stateName(), QStringLiteral("idle"));
    QVERIFY(!razer.busy());
    // Cancel still reaches an engine that has it.
    hue.cancel();
    ha.cancel();
    QCOMPARE(count_("lm_hue_pair_cancel"), 1);
    QCOMPARE(count_("lm_ha_pair_cancel"), 1);
  }

  // The actions set the state themselves, so the plain QCOMPAREs after them need no event loop.
  void elgatoActionsShowTheirStepBeforeTheEngineReports() {
    ElgatoSetupStore store(*lib_);
    answer_("lm_elgato_setup_state", "2");
    answer_("lm_elgato_setup_message", "Elgato Key Light Neo");
    fire_("elgato", 1);
    QTRY_COMPARE(store.stateName(), QStringLiteral("found"));
    QCOMPARE(store.message(), QStringLiteral("Elgato Key Light Neo"));
    // The trailing space is deliberate input: it must reach the engine untrimmed, since a network
    // name may contain spaces. The log then shows "Home ", the bar and an empty password.
    store.provision(QStringLiteral("Home "), QString());
    QCOMPARE(store.stateName(), QStringLiteral("provisioning"));
    QVERIFY(store.message().isEmpty());
    QVERIFY2(calls().contains("lm_elgato_setup_provision(Home |)"), qPrintable(calls()));
    store.cancel();
    QCOMPARE(store.stateName(), QStringLiteral("idle"));
    QCOMPARE(count_("lm_elgato_setup_cancel"), 1);
    store.start();
    QCOMPARE(store.stateName(), QStringLiteral("searching"));
    QCOMPARE(count_("lm_elgato_setup_search"), 1);
    // The engine's next report replaces what the action showed.
    fire_("elgato", 1);
    // The stub still answers 2 for the state, so this report turns searching back into found.
    QTRY_COMPARE(store.stateName(), QStringLiteral("found"));
  }

  void razerScanClearsEverythingAndFindsALight() {
    RazerPairStore store(*lib_);
    answer_("lm_razer_pair_error", "No light found.");
    fire_("razer", 1);
    QTRY_COMPARE(store.error(), QStringLiteral("No light found."));
    // The stub still answers with the old error at this point, so the empty error below comes from
    // scan() itself and not from a refresh.
    store.scan();
    QVERIFY(store.busy());
    QVERIFY(store.error().isEmpty());
    QCOMPARE(count_("lm_razer_pair_scan"), 1);
    // A null answer stands for no error; the scan's result is then read without one.
    answer_("lm_razer_pair_error", nullptr);
    answer_("lm_razer_pair_found", "Razer Key Light Chroma");
    answer_("lm_razer_pair_network_count", "2");
    answer_("lm_razer_pair_network_get", "Home|Office");
    fire_("razer", 1);
    // One refresh sets busy, error, found name and networks in that order, so once the networks
    // have arrived the other values are current too.
    QTRY_COMPARE(store.networks(), (QStringList{QStringLiteral("Home"), QStringLiteral("Office")}));
    QVERIFY(!store.busy());
    QCOMPARE(store.foundName(), QStringLiteral("Razer Key Light Chroma"));
  }

  void razerProvisionKeepsItsLightWhileBusyAndPairsAnEmptyName() {
    RazerPairStore store(*lib_);
    store.provision(QStringLiteral("Home"), QStringLiteral("secret"));
    // An optional holding an empty string is not the same as an empty optional: a light is being
    // provisioned, but no name was found for it.
    QCOMPARE(store.progress().provisioning, std::optional<QString>(QString()));
    QVERIFY(store.busy());
    QVERIFY2(calls().contains("lm_razer_pair_provision(Home|secret)"), qPrintable(calls()));
    // A busy notification keeps the pending light.
    answer_("lm_razer_pair_busy", "1");
    fire_("razer", 1);
    QTest::qWait(20);
    // Proves that the busy refresh really ran. Without it, the checks below would hold simply
    // because nothing had happened.
    QTRY_COMPARE(count_("lm_razer_pair_busy"), 1);
    QCOMPARE(store.progress().provisioning, std::optional<QString>(QString()));
    QVERIFY(store.busy());
    // Done without an error: the pending (empty) name becomes the paired one.
    answer_("lm_razer_pair_busy", "0");
    fire_("razer", 1);
    QTRY_VERIFY(!store.busy());
    // The pending light is settled and the optional is empty again, although the paired name it
    // left behind is an empty string.
    QVERIFY(!store.progress().provisioning.has_value());
    QVERIFY(store.pairedName().isEmpty());
  }

  void razerProvisionThatFailsDropsThePendingLight() {
    RazerPairStore store(*lib_);
    answer_("lm_razer_pair_found", "Desk Chroma");
    fire_("razer", 1);
    QTRY_COMPARE(store.foundName(), QStringLiteral("Desk Chroma"));
    store.provision(QStringLiteral("Home"), QString());
    // No name is passed to provision(); the pending one is taken from the light found before.
    QCOMPARE(store.progress().provisioning, std::optional<QString>(QStringLiteral("Desk Chroma")));
    answer_("lm_razer_pair_error", "Couldn't reconnect to the light.");
    fire_("razer", 1);
    // Not busy with an error means failure: the pending name is dropped and does not become the
    // paired one.
    QTRY_COMPARE(store.error(), QStringLiteral("Couldn't reconnect to the light."));
    QVERIFY(!store.progress().provisioning.has_value());
    QVERIFY(store.pairedName().isEmpty());
    // The second attempt starts without an error. The found name survived the failure, so the same
    // light can be provisioned again without another scan.
    answer_("lm_razer_pair_error", nullptr);
    store.provision(QStringLiteral("Home"), QString());
    fire_("razer", 1);
    QTRY_COMPARE(store.pairedName(), QStringLiteral("Desk Chroma"));
  }

 private:
  // F is deduced from the member passed in, so the cast gives each symbol the type declared for
  // that member.
  template <class F>
  void get(F& fn, const char* name) {
    fn = reinterpret_cast<F>(::dlsym(lib_->library(), name));
    QVERIFY2(fn != nullptr, name);
  }
  // The stub hands over a heap string that the caller must free, so it is copied into a QString
  // first. Calls are separated by commas, and arguments appear in parentheses with a bar between
  // them, as in lm_razer_pair_provision(Home|secret).
  QString calls() {
    char* text = calls_();
    const QString out = QString::fromUtf8(text);
    std::free(text);
    return out;
  }
  // The kernel's thread id, which is what the stub's thread_ values are compared with.
  static int64_t mainThread() { return static_cast<int64_t>(::syscall(SYS_gettid)); }

  std::unique_ptr<NativeLib> lib_;
  // These point into the library that lib_ holds, so init() looks them up again after each load.
  lumora_stub_reset_fn reset_ = nullptr;
  lumora_stub_answer_fn answer_ = nullptr;
  lumora_stub_count_fn count_ = nullptr;
  lumora_stub_thread_fn thread_ = nullptr;
  lumora_stub_calls_fn calls_ = nullptr;
  lumora_stub_pairing_fire_fn fire_ = nullptr;
  lumora_stub_pairing_fire_in_call_fn fireInCall_ = nullptr;
};

// Supplies the application object whose event loop delivers the queued refreshes.
QTEST_MAIN(PairingStoresTest)
#include "pairing_stores_test.moc"
