// The Account pane over the stub engine: the Connections group by the vendor-cloud account and
// the saved connections, its disclosure, the cloud rows' texts by state, and Disconnect asking
// inside the settings window before it forgets.
#include <dlfcn.h>

#include <QApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

#include "app/engine/native_lib.h"
#include "app/settings/preferences_account.h"
#include "app/settings/settings_window.h"
#include "app/stores/connection_store.h"
#include "app/stores/settings_store.h"
#include "app/stores/sidus_store.h"
#include "testing/app_engine/stub_engine.h"
#include "testing/qt/quick_items.h"

using namespace lumora::app;

namespace {

// Stands in for the system's login items, so the settings store can be built without touching the
// real start-up list.
struct NoLoginItems : LoginItems {
  bool enabled() const override { return false; }
  std::optional<QString> setEnabled(bool) override { return std::nullopt; }
};

// Reports that onboarding is not needed, so it does not come up while the settings window is under
// test.
struct NotNeeded : OnboardingController {
  bool isNeeded() const override { return false; }
  void present() override {}
};

// Flattens the groups into one list in display order. Comparing it checks the rows' presence,
// order and number at once, but not how they are grouped.
QStringList titlesOf(const PreferencePane& pane) {
  QStringList out;
  for (QObject* object : pane.groups()) {
    for (QObject* row : qobject_cast<PreferenceGroup*>(object)->rows()) {
      out << qobject_cast<PreferenceRow*>(row)->title();
    }
  }
  return out;
}

// Finds visible items only, so a null result means hidden or absent. The dialog checks below rely
// on this to see it close.
QQuickItem* named(QQuickItem* root, const char* name) {
  return lumora::testing::FindVisibleItem(root, "objectName", QString::fromLatin1(name));
}

// Records are separated by "|" and the fields id, title and detail by \x1f; the second record ends
// with an empty detail. The literal is split before "192" because a hex escape takes in every hex
// digit that follows it, so "\x1f192" would be read as one oversized character.
constexpr const char* kTwo =
    "hue-1\x1fHue Bridge\x1f"
    "192.0.2.4|ha-1\x1fHome Assistant\x1f";

}  // namespace

class SettingsAccountTest : public QObject {
  Q_OBJECT

 private slots:
  // QtTest runs this once before the tests, and a failure here skips them all.
  void initTestCase() {
    NativeLib& lib = NativeLib::shared();
    QVERIFY(lib.isLoaded());
    // The stub's controls are looked up in the very library that NativeLib loaded, so they act on
    // the same state the stores read.
    set_ = reinterpret_cast<lumora_stub_connections_set_fn>(
        ::dlsym(lib.library(), "lumora_stub_connections_set"));
    fire_ = reinterpret_cast<lumora_stub_connections_fire_fn>(
        ::dlsym(lib.library(), "lumora_stub_connections_fire"));
    count_ = reinterpret_cast<lumora_stub_count_fn>(::dlsym(lib.library(), "lumora_stub_count"));
    answer_ = reinterpret_cast<lumora_stub_answer_fn>(::dlsym(lib.library(), "lumora_stub_answer"));
    sidusFire_ = reinterpret_cast<lumora_stub_sidus_fire_fn>(
        ::dlsym(lib.library(), "lumora_stub_sidus_fire"));
    // dlsym gives null for a missing symbol, so this stops before a test calls through a null
    // pointer.
    QVERIFY(set_ && fire_ && count_ && answer_ && sidusFire_);
    WindowSlot<OnboardingController>::install(std::make_unique<NotNeeded>());
    settings_ = std::make_unique<SettingsStore>(lib, login_);
  }

  void theGroupFollowsTheSavedConnections() {
    // The stub library stays loaded for the whole run, so each test sets the list it needs and
    // does not rely on what an earlier one left.
    set_("");
    ConnectionStore hubs(NativeLib::shared());
    SidusStore sidus(NativeLib::shared());
    // Declared after the stores, so it is destroyed before them; its content holds references to
    // both.
    PreferencePane pane(SettingsSection::account, std::make_unique<PreferencesAccountViewController>(
                                                      sidus, hubs, NativeLib::shared()));
    // Signed out with nothing saved: no group at all.
    QCOMPARE(pane.groups().size(), 0);
    set_(kTwo);
    // Setting the list only changes what the stub will answer. This fires the notification that
    // makes the store read it.
    fire_(1);
    // The rebuild is queued, so the check has to run the event loop and retry instead of comparing
    // once.
    QTRY_COMPARE(titlesOf(pane), QStringList{"Connections"});
    PreferenceRow* header = pane.rowTitled("Connections");
    QCOMPARE(header->kind(), int(PreferenceRow::Disclosure));
    QVERIFY(!header->isOn());
    header->click();
    QTRY_COMPARE(titlesOf(pane), (QStringList{"Connections", "Hue Bridge", "Home Assistant"}));
    // Looked up again because the click rebuilt the rows; the `header` pointer from before may no
    // longer be valid.
    QVERIFY(pane.rowTitled("Connections")->isOn());
    PreferenceRow* hue = pane.rowTitled("Hue Bridge");
    QCOMPARE(hue->subtitle(), QString("192.0.2.4"));
    QCOMPARE(hue->buttonTitle(), QString("Disconnect"));
    // An empty detail: the title alone.
    QVERIFY(!pane.rowTitled("Home Assistant")->hasSubtitle());
    // The list shrinks when the engine says so; the group stays expanded.
    set_("ha-1\x1fHome Assistant\x1f");
    fire_(1);
    QTRY_COMPARE(titlesOf(pane), (QStringList{"Connections", "Home Assistant"}));
    pane.rowTitled("Connections")->click();
    QTRY_COMPARE(titlesOf(pane), QStringList{"Connections"});
  }

  void theCloudRowsFollowTheAccount() {
    set_("");
    // The answers must be in place before the store below is built, since the pane is expected to
    // show the signed-in rows without any notification.
    answer_("lm_sidus_is_signed_in", "1");
    answer_("lm_sidus_email", "me@example.org");
    answer_("lm_sidus_last_error", "");
    answer_("lm_sidus_last_message", "");
    ConnectionStore hubs(NativeLib::shared());
    SidusStore sidus(NativeLib::shared());
    PreferencePane pane(SettingsSection::account, std::make_unique<PreferencesAccountViewController>(
                                                      sidus, hubs, NativeLib::shared()));
    pane.rowTitled("Connections")->click();
    // Signed in without connections: only the two cloud rows.
    QTRY_COMPARE(titlesOf(pane), (QStringList{"Connections", "amaran account", "Re-sync lights"}));
    QCOMPARE(pane.rowTitled("amaran account")->subtitle(), QString("me@example.org"));
    QCOMPARE(pane.rowTitled("amaran account")->buttonTitle(), QString("Sign out"));
    QVERIFY(!pane.rowTitled("Re-sync lights")->hasSubtitle());
    // Re-sync: busy until the engine reports, then its error, then its result.
    const int refreshes = count_("lm_sidus_refresh");
    pane.rowTitled("Re-sync lights")->click();
    // Compared with the count taken before the click, as the counter may already hold calls from
    // other tests. No retry is needed: the click reaches the engine before it returns.
    QCOMPARE(count_("lm_sidus_refresh"), refreshes + 1);
    QTRY_COMPARE(pane.rowTitled("Re-sync lights")->subtitle(), QString("Working\u2026"));
    QVERIFY(!pane.rowTitled("Re-sync lights")->isEnabled());
    QVERIFY(!pane.rowTitled("amaran account")->isEnabled());
    // Set before firing, so the new error is there when the store reads it on the notification.
    answer_("lm_sidus_last_error", "The amaran cloud did not answer.");
    sidusFire_(1);
    QTRY_COMPARE(pane.rowTitled("Re-sync lights")->subtitle(),
                 QString("The amaran cloud did not answer."));
    QVERIFY(pane.rowTitled("Re-sync lights")->isEnabled());
    // The error has to be cleared first, because it takes precedence over a result message.
    answer_("lm_sidus_last_error", "");
    answer_("lm_sidus_last_message", "Imported 3 lights.");
    sidusFire_(1);
    QTRY_COMPARE(pane.rowTitled("Re-sync lights")->subtitle(), QString("Imported 3 lights."));
    // Sign out: the engine signs out and the group goes.
    const int signOuts = count_("lm_sidus_sign_out");
    pane.rowTitled("amaran account")->click();
    // Counts the engine call alone. The group goes only after the stub answers signed out and
    // fires, as the pane follows the engine's state and not the click.
    QCOMPARE(count_("lm_sidus_sign_out"), signOuts + 1);
    answer_("lm_sidus_is_signed_in", "0");
    answer_("lm_sidus_email", "");
    sidusFire_(1);
    // With no saved connections either, even the header goes, although the group was expanded.
    QTRY_COMPARE(pane.groups().size(), 0);
  }

  void disconnectAsksFirstAndOnlyItsActionForgets() {
    set_(kTwo);
    ConnectionStore hubs(NativeLib::shared());
    SidusStore sidus(NativeLib::shared());
    PreferencePane pane(SettingsSection::account, std::make_unique<PreferencesAccountViewController>(
                                                      sidus, hubs, NativeLib::shared()));
    pane.rowTitled("Connections")->click();
    QTRY_VERIFY(pane.rowTitled("Hue Bridge") != nullptr);
    const int before = count_("lm_connection_forget");
    pane.rowTitled("Hue Bridge")->click();
    // The question opens within the click itself, so this is checked without waiting.
    QVERIFY(pane.confirming());
    QCOMPARE(pane.confirmMessage(), QString("Disconnect Hue Bridge?"));
    QCOMPARE(pane.confirmInformativeText(),
             QString("This removes its lights from Lumora. You can add it again later."));
    QCOMPARE(pane.confirmActionTitle(), QString("Disconnect"));
    pane.answerConfirmation(false);
    QVERIFY(!pane.confirming());
    // Declining must leave the count as it was. The same row is then clicked again, which shows
    // that a refusal does not block a later question.
    QCOMPARE(count_("lm_connection_forget"), before);
    pane.rowTitled("Hue Bridge")->click();
    pane.answerConfirmation(true);
    QCOMPARE(count_("lm_connection_forget"), before + 1);
    // A second answer to a closed question does nothing.
    pane.answerConfirmation(true);
    QCOMPARE(count_("lm_connection_forget"), before + 1);
  }

  void theWindowShowsTheQuestionAsADialog() {
    set_(kTwo);
    // The window is not given a store by this test, so the shared one is loaded with the new list
    // directly.
    ConnectionStore::shared().reload();
    auto& controller = PreferencesWindowController::shared();
    // The shared controller is known by its interface; the cast also checks that the real settings
    // window is installed behind it.
    auto* window = dynamic_cast<SettingsWindow*>(&controller);
    QVERIFY(window != nullptr);
    controller.settings = settings_.get();
    controller.show(QStringLiteral("account"));
    PreferencePane* pane = window->model()->pane();
    QVERIFY(pane != nullptr);
    pane->rowTitled("Connections")->click();
    QTRY_VERIFY(pane->rowTitled("Hue Bridge") != nullptr);
    pane->rowTitled("Hue Bridge")->click();
    QQuickItem* content = window->window()->contentItem();
    // The dialog's items appear after the pane's state changes, so the lookup is retried.
    QTRY_VERIFY(named(content, "confirmMessage") != nullptr);
    QCOMPARE(named(content, "confirmMessage")->property("text").toString(),
             QString("Disconnect Hue Bridge?"));
    QQuickItem* action = named(content, "confirmAction");
    QQuickItem* cancel = named(content, "confirmCancel");
    QVERIFY(action != nullptr && cancel != nullptr);
    QCOMPARE(action->property("text").toString(), QString("Disconnect"));
    // Cancel comes first.
    QVERIFY(cancel->mapToScene(QPointF()).x() < action->mapToScene(QPointF()).x());
    const int before = count_("lm_connection_forget");
    // Emits the button's signal directly, so the result does not depend on mouse position or
    // window focus.
    QMetaObject::invokeMethod(cancel, "clicked");
    QTRY_VERIFY(named(content, "confirmMessage") == nullptr);
    QVERIFY(!pane->confirming());
    QCOMPARE(count_("lm_connection_forget"), before);
    window->window()->close();
  }

 private:
  lumora_stub_connections_set_fn set_ = nullptr;
  lumora_stub_connections_fire_fn fire_ = nullptr;
  lumora_stub_count_fn count_ = nullptr;
  lumora_stub_answer_fn answer_ = nullptr;
  lumora_stub_sidus_fire_fn sidusFire_ = nullptr;
  // Declared before `settings_`, which is built with it, so it is destroyed after the store.
  NoLoginItems login_;
  std::unique_ptr<SettingsStore> settings_;
};

int main(int argc, char** argv) {
  // Must come before the first use of NativeLib::shared(), so that the stub is loaded in place of
  // the real engine.
  qputenv("LUMORA_NATIVE_DYLIB", LUMORA_STUB_ENGINE);
  QApplication app(argc, argv);
  SettingsAccountTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "settings_account_test.moc"
