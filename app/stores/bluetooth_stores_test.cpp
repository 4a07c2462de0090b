// The Bluetooth notice and status stores over a transport on the simulated central: which radio
// states show the notice and with which text, the dismissal and its reset, and the status flags.
#include <dlfcn.h>

#include <QtTest>

#include "app/engine/native_lib.h"
#include "app/platform/ble/ble_transport.h"
#include "app/stores/bluetooth_notice_store.h"
#include "app/stores/bluetooth_status.h"
#include "testing/app_engine/stub_engine.h"
#include "testing/ble_central/simulated_central.h"

using namespace lumora::app;
using lumora::app::ble::BleTransport;
using lumora::app::ble::RadioState;
using lumora::testing::ManualBleClock;
using lumora::testing::SimulatedCentral;

// Each test builds its own transport over a simulated central, and the stores use a stub engine
// whose answers the tests set and whose calls they count. The stores are locals of the test
// functions, so they are gone before cleanup() destroys the transport they were built on.
class BluetoothStoresTest : public QObject {
  Q_OBJECT

  std::unique_ptr<NativeLib> lib_;
  lumora_stub_reset_fn reset_ = nullptr;
  lumora_stub_answer_fn answer_ = nullptr;
  lumora_stub_count_fn count_ = nullptr;
  // Not owned: transport_ holds the central, so this is valid only from makeTransport() until
  // cleanup().
  SimulatedCentral* sim_ = nullptr;
  std::unique_ptr<BleTransport> transport_;

  // A radio report reaches a store through queued calls, so the central and the Qt event queue are
  // drained in turn. The twenty rounds are a fixed bound; nothing here checks that both are idle
  // at the end.
  void settle() {
    for (int i = 0; i < 20; ++i) {
      sim_->runUntilIdle();
      QCoreApplication::sendPostedEvents();
      QCoreApplication::processEvents();
    }
  }
  // A transport whose central reports `state` once it starts.
  void makeTransport(RadioState state) {
    auto sim = std::make_unique<SimulatedCentral>();
    // Taken before the move below, which leaves the local pointer empty.
    sim_ = sim.get();
    sim_->setRadio(state);
    transport_ = std::make_unique<BleTransport>(std::move(sim), std::make_unique<ManualBleClock>());
  }
  void activate() {
    transport_->activateWith({}, nullptr);
    settle();
  }

 private slots:
  void initTestCase() {
    lib_ = std::make_unique<NativeLib>(std::vector<std::string>{LUMORA_STUB_ENGINE});
    // A failure here ends the run before any test function, so the pointers resolved below are not
    // called while null.
    QVERIFY(lib_->isLoaded());
    reset_ = reinterpret_cast<lumora_stub_reset_fn>(::dlsym(lib_->library(), "lumora_stub_reset"));
    answer_ =
        reinterpret_cast<lumora_stub_answer_fn>(::dlsym(lib_->library(), "lumora_stub_answer"));
    count_ = reinterpret_cast<lumora_stub_count_fn>(::dlsym(lib_->library(), "lumora_stub_count"));
  }
  // The tests compare absolute call counts, so the stub is reset before each test function and
  // each data row.
  void init() { reset_(); }
  void cleanup() { transport_.reset(); }

  void theNoticeFollowsTheRadio_data() {
    // The numbers are cast to RadioState in the test, so the rows depend on the values of that
    // enum.
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("showing");
    QTest::addColumn<QString>("message");
    const QString off = "Bluetooth is off. Turn it on to control Bluetooth lights.";
    // message() falls back to the "off" text, so rows without a notice expect it too.
    QTest::newRow("unknown") << 0 << false << off;
    QTest::newRow("resetting") << 1 << false << off;
    QTest::newRow("no adapter")
        << 2 << true << "This computer has no Bluetooth, so Bluetooth lights can't be reached.";
    QTest::newRow("access denied") << 3 << true
                                   << "Bluetooth access is off. Allow Lumora to use Bluetooth in "
                                      "your system's Bluetooth settings.";
    QTest::newRow("off") << 4 << true << off;
    QTest::newRow("on") << 5 << false << off;
  }
  void theNoticeFollowsTheRadio() {
    QFETCH(int, state);
    QFETCH(bool, showing);
    QFETCH(QString, message);
    makeTransport(static_cast<RadioState>(state));
    BluetoothNoticeStore store(*lib_, *transport_);
    settle();
    // Before the central has started there is no state, and no notice.
    QVERIFY(!store.radio().has_value());
    QVERIFY(!store.isShowing());
    activate();
    QCOMPARE(store.isShowing(), showing);
    QCOMPARE(store.message(), message);
  }

  void aDismissalLastsUntilTheRadioIsSeenOn() {
    makeTransport(RadioState::poweredOn);
    activate();
    BluetoothNoticeStore store(*lib_, *transport_);
    settle();
    store.dismiss();  // the radio is on: nothing is written
    QCOMPARE(count_("lm_setting_set_bool"), 0);
    QVERIFY(!store.dismissed());
    // Off shows the notice and dismissing it writes the setting once. Seeing the radio on writes
    // it a second time to clear the dismissal, so the next off shows the notice again.
    sim_->setRadio(RadioState::poweredOff);
    settle();
    QVERIFY(store.isShowing());
    store.dismiss();
    QCOMPARE(count_("lm_setting_set_bool"), 1);
    QVERIFY(!store.isShowing());
    sim_->setRadio(RadioState::poweredOn);
    settle();
    QCOMPARE(count_("lm_setting_set_bool"), 2);
    QVERIFY(!store.dismissed());
    sim_->setRadio(RadioState::poweredOff);
    settle();
    QVERIFY(store.isShowing());
  }

  void aDismissalStoredEarlierHidesTheNoticeAtLaunch() {
    // Set before the store is built, because the store reads the setting only in its constructor.
    answer_("lm_setting_get_bool", "1");
    makeTransport(RadioState::poweredOff);
    activate();
    // Built after activation, so this also checks that a late observer still learns the current
    // state.
    BluetoothNoticeStore store(*lib_, *transport_);
    settle();
    QCOMPARE(store.radio(), std::optional<RadioState>(RadioState::poweredOff));
    QVERIFY(store.dismissed());
    QVERIFY(!store.isShowing());
    answer_("lm_setting_get_bool", nullptr);
  }

  void theStatusFollowsBluezsAnswers_data() {
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("allowed");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<bool>("off");
    QTest::newRow("on") << 5 << true << false << false;
    // A radio that is off still counts as access allowed, while a missing adapter is neither
    // allowed nor refused.
    QTest::newRow("off") << 4 << true << false << true;
    QTest::newRow("access denied") << 3 << false << true << false;
    QTest::newRow("no adapter") << 2 << false << false << false;
  }
  void theStatusFollowsBluezsAnswers() {
    QFETCH(int, state);
    QFETCH(bool, allowed);
    QFETCH(bool, refused);
    QFETCH(bool, off);
    makeTransport(static_cast<RadioState>(state));
    // Built before activation, because the status learns of a state only through signals sent
    // after it connects.
    BluetoothStatus status(*transport_);
    activate();
    QCOMPARE(status.isAllowed(), allowed);
    QCOMPARE(status.isRefused(), refused);
    QCOMPARE(status.isOff(), off);
    // Checked straight after the call with no settle() between, so a callback that was queued
    // instead of run at once would fail the test.
    bool answered = false;
    status.requestAccess([&] { answered = true; });
    QVERIFY(answered);  // BlueZ asks the user nothing
  }
};

// Creates a QCoreApplication, which is enough to deliver the queued calls and needs no display.
QTEST_GUILESS_MAIN(BluetoothStoresTest)
#include "bluetooth_stores_test.moc"
