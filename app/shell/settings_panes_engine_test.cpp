// The test build's settings panes over the real engine, on an X server of the test's own with
// its mock lights: the Logs pane lists and searches the app's own log, its Send Feedback… opens
// the feedback window with logs ticked, a send without a backend fails with the engine's text
// until the form is edited, Intelligent lighting changes the engine's brightness tolerance, and
// with mock pairing Account lists the signed-in amaran account until Sign out.
// Skipped unless the engine was built with LUMORA_TEST_BUILD.
#include <QApplication>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "app/engine/native_lib.h"
#include "app/platform/login_items.h"
#include "app/settings/feedback_window.h"
#include "app/settings/settings_window.h"
#include "app/shell/app_delegate.h"
#include "app/stores/feedback_store.h"
#include "app/stores/sidus_store.h"
#include "testing/tray/tray_engine_test_main.h"
#include "testing/tray/x_session.h"

using namespace lumora::app;
using lumora::testing::XSession;

namespace {

constexpr int kWaitMs = 10000;

XSession* g_session = nullptr;
std::string g_missing;

}  // namespace

class SettingsPanesEngineTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    if (!g_missing.empty()) QSKIP(g_missing.c_str());
    const NativeLib& lib = NativeLib::shared();
    QVERIFY2(lib.isLoaded(), qPrintable(lib.statusText()));
    if (lib.table().lm_build_is_test == nullptr || lib.table().lm_build_is_test() != 1) {
      QSKIP("the engine is not a test build");
    }
    autostart_ = std::make_unique<XdgAutostart>(dir_.filePath("autostart"), "/bin/true");
    delegate_ = std::make_unique<AppDelegate>(NativeLib::shared(), *autostart_);
    delegate_->didFinishLaunching({"--on-demand"});
    QTRY_VERIFY_WITH_TIMEOUT(delegate_->tray()->geometry().width() > 1, kWaitMs);
  }

  void cleanupTestCase() {
    if (feedback() != nullptr && feedback()->window() != nullptr) delete feedback()->window();
    if (settingsWindow() != nullptr) delete settingsWindow()->window();
    delegate_.reset();
  }

  void theLogsPaneListsAndSearchesTheAppsLog() {
    NativeLib::log(NativeLib::LogLevel::info, QStringLiteral("app"),
                   QStringLiteral("settings panes marker 7341"));
    PreferencesWindowController::shared().show(QStringLiteral("logs"));
    QVERIFY(settingsWindow()->window() != nullptr);
    PreferencesLogsViewController* logs = settingsWindow()->model()->logs();
    QVERIFY(logs != nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(!logs->store().entries().isEmpty(), kWaitMs);
    logs->setSearch(QStringLiteral("marker 7341"));
    QTRY_VERIFY_WITH_TIMEOUT(logs->store().entries().size() >= 1 &&
                                 logs->store().entries().front().text.contains("marker 7341"),
                             kWaitMs);
    for (const LogEntry& entry : logs->store().entries()) {
      QVERIFY(entry.text.contains(QStringLiteral("marker 7341"), Qt::CaseInsensitive));
    }
    logs->setSearch(QStringLiteral("no such words 9d1f"));
    QTRY_COMPARE_WITH_TIMEOUT(logs->emptyOverlay(), QString("No matching entries"), kWaitMs);
  }

  void sendFeedbackOpensTheFormWithLogsTicked() {
    PreferencesLogsViewController* logs = settingsWindow()->model()->logs();
    QVERIFY(logs != nullptr && logs->canSendFeedback());
    logs->sendFeedback();
    QVERIFY(feedback()->window() != nullptr);
    QCOMPARE(feedback()->window()->title(), QString("Feedback"));
    QVERIFY(feedback()->form()->includeLogs());
  }

  void aSendWithoutABackendFailsUntilTheFormIsEdited() {
    FeedbackForm* form = feedback()->form();
    QVERIFY(form != nullptr);
    form->setEmail(QStringLiteral("someone@example.org"));
    form->setComments(QStringLiteral("The lights are lovely."));
    QTRY_VERIFY_WITH_TIMEOUT(form->canSend(), kWaitMs);
    form->send();
    QTRY_COMPARE_WITH_TIMEOUT(form->title(),
                              QString("There was a problem submitting your feedback"), kWaitMs);
    QVERIFY(!FeedbackStore::shared().message().isEmpty());
    QVERIFY(form->sentenceRichText().contains(FeedbackStore::shared().message().toHtmlEscaped()));
    form->setComments(form->comments() + QStringLiteral("!"));
    QTRY_COMPARE_WITH_TIMEOUT(form->title(), QString("Send feedback"), kWaitMs);
  }

  void intelligentLightingChangesTheBrightnessTolerance() {
    const SettingsListing listing = SettingsListing::current(NativeLib::shared());
    if (!listing.isListed(SettingsSection::intelligentLighting)) {
      QSKIP("the lighting binder lacks lm_lighting_open or lm_camera_frame");
    }
    PreferencesWindowController::shared().show(QStringLiteral("intelligentLighting"));
    PreferencesLightingViewController* lighting = settingsWindow()->model()->lighting();
    QVERIFY(lighting != nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(lighting->ready(), kWaitMs);
    const double before = lighting->brightnessTolerance();
    const double next = before >= 40 ? before - 7 : before + 7;
    lighting->setTolerance(QStringLiteral("brightnessTolerance"), next);
    QTRY_COMPARE_WITH_TIMEOUT(lighting->brightnessTolerance(), next, kWaitMs);
    // A fresh engine starts at its defaults, which Restore defaults brings back.
    lighting->resetTolerances();
    QTRY_COMPARE_WITH_TIMEOUT(lighting->brightnessTolerance(), before, kWaitMs);
  }

  // Last: mock pairing stays on.
  void accountListsTheCloudAccountUntilSignedOut() {
    const NativeLib& lib = NativeLib::shared();
    QVERIFY(lib.table().lm_mock_pairing_set != nullptr);
    lib.table().lm_mock_pairing_set(1);
    SidusStore& sidus = SidusStore::shared();
    sidus.signIn(QStringLiteral("me@example.com"), QStringLiteral("not-a-real-password"), 0);
    QTRY_VERIFY_WITH_TIMEOUT(sidus.isSignedIn() && !sidus.busy(), kWaitMs);
    PreferencesWindowController::shared().show(QStringLiteral("account"));
    PreferencePane* pane = settingsWindow()->model()->pane();
    QVERIFY(pane != nullptr && pane->rowTitled("Connections") != nullptr);
    pane->rowTitled("Connections")->click();
    QTRY_VERIFY_WITH_TIMEOUT(pane->rowTitled("amaran account") != nullptr, kWaitMs);
    QCOMPARE(pane->rowTitled("amaran account")->subtitle(), sidus.email());
    QVERIFY(!sidus.email().isEmpty());
    pane->rowTitled("amaran account")->click();
    QTRY_COMPARE_WITH_TIMEOUT(pane->groups().size(), 0, kWaitMs);
    QVERIFY(!sidus.isSignedIn());
  }

 private:
  static SettingsWindow* settingsWindow() {
    return dynamic_cast<SettingsWindow*>(&PreferencesWindowController::shared());
  }
  static FeedbackWindow* feedback() {
    return dynamic_cast<FeedbackWindow*>(&FeedbackWindowController::shared());
  }

  QTemporaryDir dir_;
  std::unique_ptr<XdgAutostart> autostart_;
  std::unique_ptr<AppDelegate> delegate_;
};

int main(int argc, char** argv) {
  return lumora::testing::RunOnTrayWithMockLights<SettingsPanesEngineTest>(
      argc, argv, LUMORA_NATIVE_LIBRARY, g_session, g_missing);
}

#include "settings_panes_engine_test.moc"
