// The all-lights store and the toggle entry against the stub engine: the engine call runs on a
// worker thread, and the fields are read again on the main thread once it returned.
#include "app/stores/all_lights_store.h"

#include <dlfcn.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QSignalSpy>
#include <QtTest>
#include <memory>
#include <type_traits>

#include "app/stores/native_light.h"
#include "testing/app_engine/stub_engine.h"

using namespace lumora::app;

namespace {

constexpr int32_t kInt = 1;
// Has to equal the key finishToggle builds with keyOf(PropId::isOn), or a light lit through the
// stub would read as dark there.
constexpr int32_t kIsOn = 20;

// Control functions looked up in the library handle the NativeLib under test has open, so answers
// set here reach the store's calls and its calls show up in this log.
struct Stub {
  explicit Stub(void* lib) {
    // The target pointer's own type drives the cast, so each field's declaration is the only place
    // its signature is stated.
    const auto get = [lib](auto& fn, const char* name) {
      fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(::dlsym(lib, name));
    };
    get(reset, "lumora_stub_reset");
    get(answer, "lumora_stub_answer");
    get(count, "lumora_stub_count");
    get(thread, "lumora_stub_thread");
    get(callsFn, "lumora_stub_calls");
    get(clear, "lumora_stub_lights_clear");
    get(add, "lumora_stub_light_add");
    get(set, "lumora_stub_light_set");
  }
  // The log is one comma-separated string, which is why arguments appear joined by a bar:
  // "lm_lights_toggle_all_from(-1|0)" survives the split as one entry. The prefix
  // "lm_lights_toggle_all" also catches the longer-named variants. The caller owns the returned
  // text and frees it.
  QStringList calls(const QString& prefix) const {
    char* text = callsFn();
    const QStringList all = QString::fromUtf8(text).split(',', Qt::SkipEmptyParts);
    std::free(text);
    QStringList out;
    for (const QString& c : all) {
      if (c.startsWith(prefix)) out << c;
    }
    return out;
  }
  lumora_stub_reset_fn reset;
  lumora_stub_answer_fn answer;
  lumora_stub_count_fn count;
  lumora_stub_thread_fn thread;
  lumora_stub_calls_fn callsFn;
  lumora_stub_lights_clear_fn clear;
  lumora_stub_light_add_fn add;
  lumora_stub_light_set_fn set;
};

QList<std::shared_ptr<NativeLight>> lightsOf(const NativeLib& lib) {
  QList<std::shared_ptr<NativeLight>> out;
  const int32_t n = lib.table().lm_light_count();
  for (int32_t h = 0; h < n; ++h) out << std::make_shared<NativeLight>(h, lib);
  return out;
}

// Creating the spy after the press loses nothing: the watcher reports through the event loop,
// which first runs inside wait, even if the worker has already ended. Gives false if five seconds
// pass without the signal.
bool waitForToggle(AllLightsStore& store) {
  if (!store.switching()) return true;
  QSignalSpy done(&store, &AllLightsStore::toggleFinished);
  return done.wait(5000);
}

}  // namespace

// Lets the enum travel through a QVariant, as addColumn and QFETCH need.
Q_DECLARE_METATYPE(lumora::app::NativeLib::ToggleSource)

class AllLightsStoreTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    lib_ = std::make_unique<NativeLib>(std::vector<std::string>{LUMORA_STUB_ENGINE});
    QVERIFY(lib_->isLoaded());
    stub_ = std::make_unique<Stub>(lib_->library());
    // A second engine library, which loads but yields no toggle entry.
    required_ = std::make_unique<NativeLib>(std::vector<std::string>{LUMORA_STUB_ENGINE_REQUIRED});
    QVERIFY(required_->isLoaded());
  }
  // The library stays loaded for the whole run, so answers, logged calls and lights would
  // otherwise leak from one test into the next.
  void init() {
    stub_->reset();
    stub_->clear();
  }

  // In the expected calls, -1 is the absent preference and the second number is the source: 0 for
  // ui, 1 for menuBar, 2 for shortcut.
  void theSourceReachesTheEngineWithNoPreference_data() {
    QTest::addColumn<NativeLib::ToggleSource>("source");
    QTest::addColumn<QString>("call");
    QTest::newRow("flyout button")
        << NativeLib::ToggleSource::ui << "lm_lights_toggle_all_from(-1|0)";
    QTest::newRow("tray menu") << NativeLib::ToggleSource::menuBar
                               << "lm_lights_toggle_all_from(-1|1)";
    QTest::newRow("hot key") << NativeLib::ToggleSource::shortcut
                             << "lm_lights_toggle_all_from(-1|2)";
  }
  void theSourceReachesTheEngineWithNoPreference() {
    QFETCH(NativeLib::ToggleSource, source);
    QFETCH(QString, call);
    AllLightsStore store(*lib_);
    store.toggle(source);
    QVERIFY(store.switching());
    QVERIFY(waitForToggle(store));
    // Comparing the whole list also shows that no other toggle variant ran beside the expected
    // one.
    QCOMPARE(stub_->calls("lm_lights_toggle_all"), QStringList{call});
    // The engine call blocks until the lights are switched: never on the main thread.
    const int64_t mainThread = static_cast<int64_t>(::syscall(SYS_gettid));
    QVERIFY(stub_->thread("lm_lights_toggle_all_from", 0) != mainThread);
    // Needed beside the check above: -1 differs from the main thread's id too, so a missing record
    // would pass that one alone.
    QVERIFY(stub_->thread("lm_lights_toggle_all_from", 0) != -1);
  }

  void aSecondToggleWhileOneRunsCallsNothing() {
    AllLightsStore store(*lib_);
    QSignalSpy changed(&store, &AllLightsStore::changed);
    store.toggle(NativeLib::ToggleSource::ui);
    // Taken after the first press, whose own change notice has already been emitted; the two
    // ignored presses must add none.
    const int changesAfterFirst = changed.count();
    store.toggle(NativeLib::ToggleSource::shortcut);
    store.toggle(NativeLib::ToggleSource::menuBar);
    QCOMPARE(changed.count(), changesAfterFirst);
    QVERIFY(waitForToggle(store));
    QCOMPARE(stub_->calls("lm_lights_toggle_all"), QStringList{"lm_lights_toggle_all_from(-1|0)"});
    QVERIFY(!store.switching());
    QVERIFY(!store.restoring());
  }

  void isVisibleKeepsItsValueDuringAToggle() {
    stub_->add("a");
    stub_->set(0, kInt, kIsOn, "1");
    AllLightsStore store(*lib_);
    store.updatePower(lightsOf(*lib_));
    QVERIFY(store.hasLitLights());
    QVERIFY(store.isVisible());
    store.toggle(NativeLib::ToggleSource::ui);
    // The light's notice of going dark arrives while the toggle still runs.
    stub_->set(0, kInt, kIsOn, "0");
    store.updatePower(lightsOf(*lib_));
    QVERIFY(!store.hasLitLights());
    QVERIFY(!store.canRestore());
    // Both live reasons to show the button are gone here, so only the visibility stored at the
    // press can make this true.
    QVERIFY(store.isVisible());
    // Setting the answer this late still works, even if the worker is done: refreshRestore asks
    // for it in finishToggle, which waits for the event loop.
    stub_->answer("lm_lights_blacked_out", "1");
    QVERIFY(waitForToggle(store));
    // Now a restore: still offered, as a restore.
    QVERIFY(!store.hasLitLights());
    QVERIFY(store.canRestore());
    QVERIFY(store.isVisible());
    QCOMPARE(store.actionTitle(), QString("Restore lights"));
  }

  // The store never gets an updatePower here, so it starts out believing all is dark. Only "b" is
  // lit, so the scan at the end must go past handle 0 and find handle 1; a scan that stopped at
  // the first light would fail.
  void theEndOfAToggleReadsLitLightsFromTheEngine() {
    stub_->add("a");
    stub_->add("b");
    stub_->set(1, kInt, kIsOn, "1");
    AllLightsStore store(*lib_);
    QVERIFY(!store.hasLitLights());
    store.toggle(NativeLib::ToggleSource::ui);
    QVERIFY(waitForToggle(store));
    QVERIFY(store.hasLitLights());
    QVERIFY(!store.canRestore());
  }

  void nothingLitAndNoRestoreIsNotOffered() {
    AllLightsStore store(*lib_);
    store.refreshRestore();
    QVERIFY(!store.isVisible());
  }

  void theTitleFollowsTheRestore_data() {
    QTest::addColumn<QString>("blackedOut");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("showsRestore");
    // A name is supplied although nothing is blacked out, to show that refreshRestore ignores it:
    // the title stays the plain one and restoreName stays empty.
    QTest::newRow("nothing to restore") << "0"
                                        << "Evening"
                                        << "Turn all lights off" << false;
    // The null QString means that no name answer is given to the stub at all.
    QTest::newRow("no name") << "1" << QString() << "Restore lights" << true;
    QTest::newRow("named") << "1"
                           << "Evening"
                           << "Restore Evening" << true;
  }
  void theTitleFollowsTheRestore() {
    QFETCH(QString, blackedOut);
    QFETCH(QString, name);
    QFETCH(QString, title);
    QFETCH(bool, showsRestore);
    stub_->answer("lm_lights_blacked_out", blackedOut.toUtf8().constData());
    if (!name.isNull()) stub_->answer("lm_lights_restore_name", name.toUtf8().constData());
    AllLightsStore store(*lib_);
    store.refreshRestore();
    QCOMPARE(store.actionTitle(), title);
    QCOMPARE(store.showsRestore(), showsRestore);
    QCOMPARE(store.restoreName(), showsRestore ? (name.isNull() ? QString() : name) : QString());
  }

  // With no entry to run, toggle returns before it sets switching_, so there is nothing to wait
  // for.
  void anEngineWithoutTheSwitchOffersNothing() {
    AllLightsStore store(*required_);
    store.toggle(NativeLib::ToggleSource::ui);
    QVERIFY(!store.switching());
    QVERIFY(!store.isVisible());
  }

  // The order of choice is the function taking a source, then the one returning a name, then the
  // plain toggle. The last has no text to return, hence the empty string.
  void theEntryTakesTheRichestBoundFunction_data() {
    QTest::addColumn<bool>("withFrom");
    QTest::addColumn<bool>("withName");
    QTest::addColumn<QString>("called");
    QTest::addColumn<QString>("text");
    QTest::newRow("from a source") << true << true << "lm_lights_toggle_all_from"
                                   << "Evening";
    QTest::newRow("with a name") << false << true << "lm_lights_toggle_all_with_name"
                                 << "Evening";
    QTest::newRow("only the plain toggle") << false << false << "lm_lights_toggle_all"
                                           << "";
  }
  void theEntryTakesTheRichestBoundFunction() {
    QFETCH(bool, withFrom);
    QFETCH(bool, withName);
    QFETCH(QString, called);
    QFETCH(QString, text);
    stub_->answer("lm_lights_toggle_all_from", "Evening");
    stub_->answer("lm_lights_toggle_all_with_name", "Evening");
    // A copy, so clearing pointers here leaves the shared engine's table whole for the other
    // tests.
    lumora::NativeFunctionTable table = lib_->table();
    if (!withFrom) table.lm_lights_toggle_all_from = nullptr;
    if (!withName) table.lm_lights_toggle_all_with_name = nullptr;
    const auto entry = NativeLib::toggleEntryFrom(table, NativeLib::ToggleSource::shortcut);
    QVERIFY(entry.has_value());
    // Runs the entry directly on this thread; no store or worker is involved.
    QCOMPARE((*entry)(), text);
    const QStringList calls = stub_->calls("lm_lights_toggle_all");
    QCOMPARE(calls.size(), 1);
    // An entry may be logged bare or with arguments. Asking for the opening bracket matters for
    // the plain toggle, whose name is a prefix of the other two: "lm_lights_toggle_all_from(-1|2)"
    // must not pass for it.
    QVERIFY(calls[0] == called || calls[0].startsWith(called + "("));
  }

  void noToggleFunctionGivesNoEntry() {
    lumora::NativeFunctionTable table = lib_->table();
    table.lm_lights_toggle_all_from = nullptr;
    table.lm_lights_toggle_all_with_name = nullptr;
    table.lm_lights_toggle_all = nullptr;
    QVERIFY(!NativeLib::toggleEntryFrom(table, NativeLib::ToggleSource::ui).has_value());
  }

 private:
  // Declared before stub_ and so destroyed after it, as the stub's pointers lead into this
  // library.
  std::unique_ptr<NativeLib> lib_;
  std::unique_ptr<NativeLib> required_;
  std::unique_ptr<Stub> stub_;
};

// No display is needed, but the core application is: its event loop delivers the watcher's
// finished signal.
QTEST_GUILESS_MAIN(AllLightsStoreTest)
#include "all_lights_store_test.moc"
