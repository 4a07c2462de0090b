// The onboarding model over the stub engine: pages and history, consent and what it tells the
// engine, the nearby page's Continue without BlueZ, and when onboarding counts as needed.
#include "app/onboarding/onboarding_model.h"

#include <dlfcn.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QtTest>

#include "app/onboarding/onboarding_window.h"
#include "app/platform/ble/ble_transport.h"
#include "app/stores/bluetooth_status.h"
#include "app/stores/settings_store.h"
#include "testing/app_engine/stub_engine.h"
#include "testing/ble_central/simulated_central.h"

using namespace lumora::app;
using Page = OnboardingModel::Page;

namespace {

// Reports off and accepts every change without acting on it, so no login entry is altered through
// it.
struct NoLoginItems : LoginItems {
  bool enabled() const override { return false; }
  std::optional<QString> setEnabled(bool) override { return std::nullopt; }
};

}  // namespace

// Each test gets its own engine handle, settings and model, built in init and taken down in
// cleanup. BluetoothStatus::shared, NearbyAccess and OnboardingController are reached through
// statics instead, so what a test leaves in them can still be there for the next one.
class OnboardingModelTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    lib_ = std::make_unique<NativeLib>(std::vector<std::string>{LUMORA_STUB_ENGINE});
    QVERIFY(lib_->isLoaded());
    const auto get = [this](auto& fn, const char* name) {
      // Looking the symbol up in the handle lib_ holds reaches the same stub whose calls the model
      // makes, so the counts read here are the model's own.
      fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(::dlsym(lib_->library(), name));
      QVERIFY(fn != nullptr);
    };
    get(reset_, "lumora_stub_reset");
    get(answer_, "lumora_stub_answer");
    get(count_, "lumora_stub_count");
    // Runs before the settings store is made, so the store doesn't start from answers scripted by
    // an earlier test.
    reset_();
    settings_ = std::make_unique<SettingsStore>(*lib_, login_);
    finished_ = 0;
    model_ = std::make_unique<OnboardingModel>(*lib_, *settings_, BluetoothStatus::shared(),
                                               [this] { ++finished_; });
  }
  void cleanup() {
    // The model refers to the settings and the engine, and the settings are built over the engine,
    // so they go in reverse order of creation.
    model_.reset();
    settings_.reset();
    lib_.reset();
  }

  // A page's single line break shows as one; a blank line still parts paragraphs.
  void theBodiesKeepTheirLineBreaks_data() {
    QTest::addColumn<QString>("markdown");
    QTest::addColumn<QString>("kept");
    QTest::addColumn<bool>("oneLine");  // drawn as a single line
    QTest::newRow("one break") << "you agree to the\n[End User License Agreement.](x)"
                               << "you agree to the\\\n[End User License Agreement.](x)" << false;
    QTest::newRow("a paragraph break") << "one\n\ntwo"
                                       << "one\n\ntwo" << false;
    QTest::newRow("a break at the end") << "one\n"
                                        << "one\n"
                                        << true;
    QTest::newRow("bold across a break") << "**a\nb**"
                                         << "**a\\\nb**" << false;
  }
  void theBodiesKeepTheirLineBreaks() {
    QFETCH(QString, markdown);
    QFETCH(QString, kept);
    QFETCH(bool, oneLine);
    QCOMPARE(OnboardingModel::keepingLineBreaks(markdown), kept);
    // As Qt draws it, beside one line of the same text.
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nText { width: 2000; textFormat: Text.MarkdownText }",
                      QUrl());
    // Gives -1 when the item can't be created, which the check on the one-line height below
    // catches before the comparison relies on it.
    const auto height = [&](const QString& text) {
      std::unique_ptr<QObject> item(component.createWithInitialProperties({{"text", text}}));
      return item != nullptr ? item->property("implicitHeight").toDouble() : -1.0;
    };
    const double line = height(QStringLiteral("one"));
    QVERIFY(line > 0);
    // The width of 2000 keeps these short texts from wrapping, so extra height comes from line
    // breaks. One and a half lines is the divide: a text drawn as one line stays below it and a
    // text drawn as two goes above it.
    QCOMPARE(height(kept) > line * 1.5, !oneLine);
  }

  void backWalksTheHistory() {
    QCOMPARE(model_->currentPage(), Page::welcome);
    model_->back();  // nothing to go back to
    QCOMPARE(model_->currentPage(), Page::welcome);
    model_->go(QStringLiteral("dataPrivacy"));
    model_->go(QStringLiteral("privacy"));
    model_->consent(true, true);
    QCOMPARE(model_->currentPage(), Page::nearby);
    // The history holds welcome, dataPrivacy and privacy, the last one pushed by consent. Three
    // steps back empty it, and the fourth has to leave the page on welcome.
    for (Page expected : {Page::privacy, Page::dataPrivacy, Page::welcome, Page::welcome}) {
      model_->back();
      QCOMPARE(model_->currentPage(), expected);
    }
    // The unknown name must leave the page alone.
    model_->go(QStringLiteral("no such page"));
    QCOMPARE(model_->currentPage(), Page::welcome);
  }

  void consentTellsTheEngine_data() {
    QTest::addColumn<bool>("analytics");
    QTest::addColumn<bool>("errors");
    QTest::addColumn<bool>("finished");
    QTest::addColumn<int>("checkins");
    // The settings start off (the stub reads every setting false unless scripted).
    QTest::newRow("accept all, onboarding running") << true << true << false << 0;
    QTest::newRow("analytics only, onboarding over") << true << false << true << 1;
    QTest::newRow("errors only") << false << true << false << 0;
  }
  void consentTellsTheEngine() {
    QFETCH(bool, analytics);
    QFETCH(bool, errors);
    QFETCH(bool, finished);
    QFETCH(int, checkins);
    if (finished) {
      // Reads every boolean setting true, the stores' start values included: switch them off
      // first through a store made before the answer.
      settings_->setAnalyticsEnabled(false);
      answer_("lm_setting_get_bool", "1");
    }
    // The baseline is taken after the preparation above, so engine calls made by switching
    // analytics off there aren't counted as the model's.
    reset_counts();
    model_->consent(analytics, errors);
    QCOMPARE(settings_->analyticsEnabled(), analytics);
    QCOMPARE(settings_->errorReportingEnabled(), errors);
    // A notification is expected only for a switch that goes from off to on. In the analytics-only
    // row that means one analytics call and no error-reporting call, plus the one check-in
    // expected when onboarding is over.
    QCOMPARE(count("lm_orvex_consent_changed"), analytics ? 1 : 0);
    QCOMPARE(count("lm_sentry_consent_changed"), errors ? 1 : 0);
    QCOMPARE(count("lm_orvex_checkin"), checkins);
    QCOMPARE(model_->currentPage(), Page::nearby);
  }

  // Without BlueZ Bluetooth is neither allowed nor refused: one request counts as its answer.
  void theNearbyPageMovesOnAfterOneRequest() {
    model_->consent(false, false);
    QVERIFY(!BluetoothStatus::shared().isAllowed() && !BluetoothStatus::shared().isRefused());
    QVERIFY(!model_->bluetoothAnswered());
    // A new model has bluetoothAsked_ false and Bluetooth gives no answer here, so the first
    // Continue asks, whatever NearbyAccess already holds.
    model_->continueNearby();
    QCOMPARE(model_->currentPage(), Page::nearby);
    QVERIFY(model_->askingNearby());
    // The flag drops on a later event-loop turn and the check answers later still, so both are
    // polled. The second Continue finds bluetoothAsked_ set and the network request made, and
    // moves on.
    QTRY_VERIFY_WITH_TIMEOUT(!model_->askingNearby(), 2000);
    QTRY_COMPARE_WITH_TIMEOUT(model_->localNetwork(), QStringLiteral("allowed"), 2000);
    model_->continueNearby();
    QCOMPARE(model_->currentPage(), Page::integrations);
    model_->finish();
    QCOMPARE(finished_, 1);
  }

  // Bluetooth allowed while the nearby page shows (here: an adapter turns up behind BlueZ) starts
  // the local-network request at once, and Continue moves on without asking.
  void bluetoothAllowedElsewhereGoesOn() {
    auto central = std::make_unique<lumora::testing::SimulatedCentral>();
    // The transport takes ownership below; this pointer keeps the radio controllable and is valid
    // only while the transport lives.
    lumora::testing::SimulatedCentral* sim = central.get();
    // An unsupported radio is neither allowed nor refused, so Bluetooth starts out unanswered.
    sim->setRadio(ble::RadioState::unsupported);
    ble::BleTransport transport(std::move(central),
                                std::make_unique<lumora::testing::ManualBleClock>());
    BluetoothStatus status(transport);
    transport.activateWith({}, nullptr);
    // Work in the simulator can post Qt events and those can queue more simulator work, so the two
    // are drained in turn for a fixed 20 rounds.
    const auto settle = [sim] {
      for (int i = 0; i < 20; ++i) {
        sim->runUntilIdle();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
      }
    };
    settle();
    OnboardingModel model(*lib_, *settings_, status, [] {});
    // Puts the model on the nearby page, the one page where a Bluetooth change starts the request.
    model.consent(false, false);
    QVERIFY(!model.bluetoothAnswered());
    bool asked = false;
    // askingNearby can rise and drop again within settle, so the handler remembers whether it was
    // ever seen true.
    connect(&model, &OnboardingModel::nearbyChanged, &model,
            [&] { asked = asked || model.askingNearby(); });
    sim->setRadio(ble::RadioState::poweredOn);
    settle();
    QVERIFY(status.isAllowed());
    QCOMPARE(model.bluetooth(), QStringLiteral("allowed"));
    QVERIFY(asked);
    QTRY_VERIFY_WITH_TIMEOUT(!model.askingNearby() && NearbyAccess::localNetworkRequested(), 2000);
    // askNearby was never called on this model, so Continue passes on Bluetooth being allowed and
    // on the request that the change started.
    model.continueNearby();
    QCOMPARE(model.currentPage(), Page::integrations);
  }

  void theTestVariableEndsOnboardingWhateverItsValue_data() {
    QTest::addColumn<QByteArray>("value");
    QTest::newRow("0") << QByteArray("0");
    QTest::newRow("empty") << QByteArray("");
  }
  // Setting the variable at all is what counts: a value of 0 doesn't turn onboarding back on.
  void theTestVariableEndsOnboardingWhateverItsValue() {
    QFETCH(QByteArray, value);
    qputenv("LUMORA_UITEST_NO_REAL_LIGHTS", value);
    QVERIFY(!OnboardingController::shared().isNeeded());
    qunsetenv("LUMORA_UITEST_NO_REAL_LIGHTS");
  }

  void presentWaitsForTheSettingsAndOpensOneWindow() {
    // The cast relies on the shared controller being an OnboardingWindow, which gives the test
    // access to its settings, window and model.
    auto& window = static_cast<OnboardingWindow&>(OnboardingController::shared());
    window.settings = nullptr;
    window.present();
    QVERIFY(!window.hasWindow());
    window.settings = settings_.get();
    window.present();
    QVERIFY(window.hasWindow());
    QVERIFY2(window.window()->rootObject() != nullptr, "the view loads");
    QCOMPARE(window.window()->size(), QSize(760, 640));
    // Leaving the first page makes a rebuilt model visible: after the second present the page must
    // still be dataPrivacy, not welcome.
    window.model()->go(QStringLiteral("dataPrivacy"));
    QQuickView* first = window.window();
    window.present();
    QCOMPARE(window.window(), first);
    QCOMPARE(window.model()->currentPage(), Page::dataPrivacy);
    window.window()->close();
    QVERIFY(!window.hasWindow());
    // The shared window outlives this test while cleanup destroys settings_, so the pointer is
    // cleared before it can dangle.
    window.settings = nullptr;
  }

 private:
  // Records the current counts instead of clearing the stub, which would also drop its scripted
  // answers. If a count stands at 3 here and at 4 after consent, count returns 1.
  void reset_counts() {
    for (const char* name :
         {"lm_orvex_consent_changed", "lm_sentry_consent_changed", "lm_orvex_checkin"}) {
      baseline_[name] = count_(name);
    }
  }
  // A name that reset_counts didn't record gets a baseline of zero, so its full count comes back.
  int count(const char* name) { return count_(name) - baseline_[name]; }

  NoLoginItems login_;
  std::unique_ptr<NativeLib> lib_;
  std::unique_ptr<SettingsStore> settings_;
  std::unique_ptr<OnboardingModel> model_;
  int finished_ = 0;
  lumora_stub_reset_fn reset_ = nullptr;
  lumora_stub_answer_fn answer_ = nullptr;
  lumora_stub_count_fn count_ = nullptr;
  std::map<std::string, int> baseline_;
};

QTEST_MAIN(OnboardingModelTest)
#include "onboarding_model_test.moc"
