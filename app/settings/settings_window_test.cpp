// The settings window over the stub engine, offscreen: the sidebar's listing and search, show
// during onboarding, the rows as the QML draws them, and each section's contents by state.
#include "app/settings/settings_window.h"

#include <dlfcn.h>

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QQuickItem>
#include <QtTest>

#include "app/engine/native_lib.h"
#include "app/settings/about_info.h"
#include "app/settings/app_updater.h"
#include "app/settings/preferences_contents.h"
#include "app/stores/mock_stores.h"
#include "app/stores/settings_store.h"
#include "testing/app_engine/stub_engine.h"
#include "testing/app_updates/fake_update_backend.h"

using namespace lumora::app;
using lumora::testing::FakeUpdateBackend;

namespace {

// Keeps the start-up switch in memory: whatever is set is remembered and reported back, and no
// string is returned for it. A test can therefore read `on` to see what the settings store passed
// down.
struct NoLoginItems : LoginItems {
  bool enabled() const override { return on; }
  std::optional<QString> setEnabled(bool value) override {
    on = value;
    return std::nullopt;
  }
  bool on = false;
};

// Onboarding as the test sets it; presenting it is counted.
struct ScriptedOnboarding : OnboardingController {
  // Reads `needed` at the time of the call, so a test can flip the answer after the controller has
  // been handed over to its slot.
  bool isNeeded() const override { return needed; }
  void present() override { ++presented; }
  bool needed = false;
  int presented = 0;
};

// A store with the agent-bridge store's published names.
class FakeAgentStore : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool isInstalled MEMBER isInstalled NOTIFY changed)
  Q_PROPERTY(bool isHelperAvailable MEMBER isHelperAvailable NOTIFY changed)
  Q_PROPERTY(bool isBundleInStableLocation MEMBER isBundleInStableLocation NOTIFY changed)
  Q_PROPERTY(bool claudeDesktopDetected MEMBER claudeDesktopDetected NOTIFY changed)
  Q_PROPERTY(bool claudeDesktopConfigured MEMBER claudeDesktopConfigured NOTIFY changed)
  Q_PROPERTY(bool claudeCodeConfigured MEMBER claudeCodeConfigured NOTIFY changed)
  Q_PROPERTY(bool isBusy MEMBER isBusy NOTIFY changed)
  Q_PROPERTY(QString errorMessage MEMBER errorMessage NOTIFY changed)
 public:
  // The tests write these members directly, which does not emit `changed`; a MEMBER property emits
  // its signal when written through the property system. For that reason they build a new
  // AgentsPreferences after changing the state instead of waiting for a rebuild.
  bool isInstalled = false;
  bool isHelperAvailable = true;
  bool isBundleInStableLocation = true;
  bool claudeDesktopDetected = false;
  bool claudeDesktopConfigured = false;
  bool claudeCodeConfigured = false;
  bool isBusy = false;
  QString errorMessage;
  // The arguments of setInstalled in call order. The call leaves isInstalled alone, so a request
  // and the installed state can be checked apart.
  QList<bool> requests;
  Q_INVOKABLE void setInstalled(bool on) { requests << on; }
  // Puts a fixed text on the real application clipboard, which lets a test tell this call from
  // whatever was there before.
  Q_INVOKABLE void copyClaudeDesktopSnippet() {
    QGuiApplication::clipboard()->setText(QStringLiteral("{\"snippet\":1}"));
  }
 signals:
  void changed();
};

// A store with the Stream Deck store's published names.
class FakeDeckStore : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool isPackAvailable MEMBER isPackAvailable NOTIFY changed)
  Q_PROPERTY(bool isStreamDeckPresent MEMBER isStreamDeckPresent NOTIFY changed)
  Q_PROPERTY(bool isInstalled MEMBER isInstalled NOTIFY changed)
  Q_PROPERTY(bool isBusy MEMBER isBusy NOTIFY changed)
  Q_PROPERTY(bool canToggle MEMBER canToggle NOTIFY changed)
  Q_PROPERTY(QString errorMessage MEMBER errorMessage NOTIFY changed)
 public:
  // The defaults describe a machine with the pack to hand but no Stream Deck and nothing
  // installed. As with the agent store, direct writes emit nothing.
  bool isPackAvailable = true;
  bool isStreamDeckPresent = false;
  bool isInstalled = false;
  bool isBusy = false;
  bool canToggle = true;
  QString errorMessage;
 signals:
  void changed();
};

// Flattens the groups in order, so the result says nothing about where one group ends. Tests that
// care about grouping check the group count or index into the groups.
QStringList titles(const PreferenceGroups& groups) {
  QStringList out;
  for (const auto& group : groups) {
    for (const PreferenceItem& item : group) out << item.title;
  }
  return out;
}

// Finds the first match in group order, or null when no row has the title. The pointer refers into
// `groups`: when a caller passes a temporary, as with `AgentsPreferences(&store).sections()`, it
// must be used within that same expression.
const PreferenceItem* titled(const PreferenceGroups& groups, const QString& title) {
  for (const auto& group : groups) {
    for (const PreferenceItem& item : group) {
      if (item.title == title) return &item;
    }
  }
  return nullptr;
}

// Walks the visual tree through childItems() rather than QObject children, because items made by
// QML views and repeaters need not be QObject children of the item they are drawn in. Hidden items
// are left out, and a null root gives an empty list, so callers can poll while the scene is still
// being built.
QList<QQuickItem*> allNamed(QQuickItem* root, const QString& name) {
  QList<QQuickItem*> out;
  if (root == nullptr) return out;
  if (root->objectName() == name && root->isVisible()) out << root;
  for (QQuickItem* child : root->childItems()) out << allNamed(child, name);
  return out;
}

// Turns sections into their string ids, keeping the order, so a failed comparison prints names
// instead of enum values.
QStringList ids(const QList<SettingsSection>& sections) {
  QStringList out;
  for (SettingsSection section : sections) out << sectionInfo(section).id;
  return out;
}

}  // namespace

// Qt Test runs the private slots in declaration order on this one object, and they share the
// settings store, the onboarding script and the process-wide window controller. Order matters:
// showOpensOnboardingWhileItIsNeeded expects that no window has been built, so it has to stay
// ahead of the tests that open one. Tests that change shared state put it back, mostly before or
// right after their last check.
class SettingsWindowTest : public QObject {
  Q_OBJECT

 private slots:
  // Runs before the tests. The engine must be loaded before its handle can be searched for the
  // stub's answer function, and a failed check here makes Qt Test skip the remaining tests.
  void initTestCase() {
    NativeLib& lib = NativeLib::shared();
    QVERIFY(lib.isLoaded());
    answer_ = reinterpret_cast<lumora_stub_answer_fn>(::dlsym(lib.library(), "lumora_stub_answer"));
    QVERIFY(answer_ != nullptr);
    auto onboarding = std::make_unique<ScriptedOnboarding>();
    // The raw pointer is taken before the move, since `onboarding` is empty afterwards and the
    // slot owns the object from then on.
    onboarding_ = onboarding.get();
    WindowSlot<OnboardingController>::install(std::move(onboarding));
    settings_ = std::make_unique<SettingsStore>(lib, login_);
  }

  // Covers trimming (tabs and spaces count as no query), case, matches in the middle of a keyword,
  // and matches on a title. "version" finds two sections, listed in sidebar order. The two logs
  // rows differ in testBuild, with the pane registered in both.
  void theSearchFiltersTheListedSections_data() {
    QTest::addColumn<bool>("testBuild");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("expected");
    const QStringList everything{"general",    "account", "updates", "agents",
                                 "streamDeck", "privacy", "about",   "testing"};
    QTest::newRow("spaces list all") << false << "  \t " << everything;
    QTest::newRow("version") << false << "version" << QStringList{"updates", "about"};
    QTest::newRow("inside a keyword") << false << "nnect" << QStringList{"general"};
    QTest::newRow("logs in capitals, test build") << true << " LOGS" << QStringList{"logs"};
    QTest::newRow("logs, release build") << false << "LOGS" << QStringList{};
    QTest::newRow("a title") << false << "stream" << QStringList{"streamDeck"};
    QTest::newRow("nothing") << false << "zebra" << QStringList{};
  }
  void theSearchFiltersTheListedSections() {
    QFETCH(bool, testBuild);
    QFETCH(QString, query);
    QFETCH(QStringList, expected);
    // The listing is filled in by hand, so the result depends on the row's data and not on what
    // the engine or the pane registry says. Lighting stays out of `everything` because it is
    // neither registered nor in a test build there.
    SettingsListing listing;
    listing.testBuild = testBuild;
    listing.registeredPanes = {SettingsSection::logs};
    QCOMPARE(ids(filteredSections(listing, query)), expected);
  }

  // Logs needs both conditions: a test build and a registered pane. Each of the last two rows
  // takes one of them away.
  void logsAndLightingFollowTheEngine_data() {
    QTest::addColumn<QString>("isTest");
    QTest::addColumn<bool>("registered");
    QTest::addColumn<bool>("logs");
    QTest::newRow("test build, pane registered") << "1" << true << true;
    QTest::newRow("test build, no pane") << "1" << false << false;
    QTest::newRow("release build, pane registered") << "0" << true << false;
  }
  void logsAndLightingFollowTheEngine() {
    QFETCH(QString, isTest);
    QFETCH(bool, registered);
    QFETCH(bool, logs);
    answer_("lm_build_is_test", isTest.toUtf8().constData());
    // The registry is global, so it is copied, emptied and filled to suit the row. Both it and the
    // stub's answer are restored before the first comparison, because a failing QCOMPARE returns
    // from the function at once and would otherwise leave later tests with this row's setup.
    const std::set<SettingsSection> saved = registeredSettingsPanes();
    registeredSettingsPanes().clear();
    if (registered) {
      registeredSettingsPanes().insert(
          {SettingsSection::logs, SettingsSection::intelligentLighting});
    }
    const SettingsListing listing = SettingsListing::current(NativeLib::shared());
    registeredSettingsPanes() = saved;
    answer_("lm_build_is_test", "0");
    QCOMPARE(listing.isListed(SettingsSection::logs), logs);
    // The stub binds lm_lighting_open and lm_camera_frame, so the lighting pane follows Logs.
    QVERIFY(listing.lightingBound);
    QCOMPARE(listing.isListed(SettingsSection::intelligentLighting), logs);
    QVERIFY(listing.isListed(SettingsSection::account));
  }

  // The lighting form exists while its section is selected. The model gets null hot key objects,
  // which this path does not need.
  void onlyTheLightingSectionHasTheTolerancesForm() {
    SettingsListing listing;
    listing.testBuild = true;
    listing.lightingBound = true;
    listing.registeredPanes = {SettingsSection::intelligentLighting};
    SettingsWindowModel model({settings_.get(), &NativeLib::shared(), listing, nullptr, nullptr});
    QVERIFY(model.lighting() == nullptr);
    model.select(SettingsSection::intelligentLighting);
    // A QPointer, so the test can see the form's destruction. The model stops offering the form as
    // soon as another section is selected, while the object itself may go on a later event loop
    // turn; hence the plain check on the model and the polling one on the form.
    QPointer<PreferencesLightingViewController> form = model.lighting();
    QVERIFY(form != nullptr);
    QCOMPARE(model.title(), QString("Intelligent lighting"));
    model.select(SettingsSection::general);
    QVERIFY(model.lighting() == nullptr);
    QTRY_VERIFY(form == nullptr);
  }

  // While onboarding is needed, show() presents it instead of building the window. The count is
  // compared with exactly 1 and is not reset anywhere, so this also relies on no earlier test
  // having presented it.
  void showOpensOnboardingWhileItIsNeeded() {
    auto& controller = PreferencesWindowController::shared();
    auto* window = dynamic_cast<SettingsWindow*>(&controller);
    QVERIFY(window != nullptr);
    controller.settings = settings_.get();
    onboarding_->needed = true;
    controller.show(QStringLiteral("general"));
    // Reset ahead of the checks, so that a failure here does not make every later show() open
    // onboarding.
    onboarding_->needed = false;
    QCOMPARE(onboarding_->presented, 1);
    QVERIFY(window->window() == nullptr);
    QVERIFY(!controller.isShown());
  }

  // Follows one window through opening, reopening, a search that hides everything, and closing.
  // The pane and the list are independent: searching changes selectedRow but not the pane, while
  // show() replaces the pane when the section is listed.
  void theWindowShowsTheSectionAndKeepsItsPaneThroughASearch() {
    auto& controller = PreferencesWindowController::shared();
    auto* window = dynamic_cast<SettingsWindow*>(&controller);
    controller.settings = settings_.get();
    controller.show(QStringLiteral("general"));
    QVERIFY(window->window() != nullptr);
    QVERIFY(controller.isShown());
    SettingsWindowModel* model = window->model();
    QCOMPARE(window->window()->title(), QString("General"));
    QVERIFY(model->pane()->rowTitled("Global hotkey") != nullptr);
    // Opening the shown section again builds a new pane.
    PreferencePane* first = model->pane();
    controller.show(QStringLiteral("general"));
    QVERIFY(model->pane() != first);
    PreferencePane* shown = model->pane();
    // A search that hides everything leaves the pane; clearing it selects the row again.
    model->setSearchText(QStringLiteral("zebra"));
    QVERIFY(model->sectionIds().isEmpty());
    // The selection is still General, but it is missing from the filtered list, and indexOf gives
    // -1 for that.
    QCOMPARE(model->selectedRow(), -1);
    QCOMPARE(model->pane(), shown);
    controller.show(QStringLiteral("updates"));  // hidden by the search: nothing changes
    QCOMPARE(model->pane(), shown);
    QCOMPARE(model->searchText(), QString("zebra"));
    model->setSearchText(QString());
    // General is the first section of the unfiltered list, so the untouched selection is back at
    // row 0. This also shows that the refused show("updates") did not move the selection.
    QCOMPARE(model->selectedRow(), 0);
    QCOMPARE(model->pane(), shown);
    controller.show(QStringLiteral("updates"));
    QCOMPARE(window->window()->title(), QString("Updates"));
    window->window()->close();
    QTRY_VERIFY(!controller.isShown());
  }

  // A negative origin is valid, as a screen may lie to the left of the primary one; a zero width
  // is not. Rejected texts expect an empty QRect.
  void theSavedFrameIsFourWholeNumbers_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QRect>("expected");
    QTest::newRow("saved") << "10 20 630 500" << QRect(10, 20, 630, 500);
    QTest::newRow("negative origin") << "-1200 0 630 500" << QRect(-1200, 0, 630, 500);
    QTest::newRow("nothing saved") << "" << QRect();
    QTest::newRow("three numbers") << "10 20 630" << QRect();
    QTest::newRow("not a number") << "10 20 wide 500" << QRect();
    QTest::newRow("no size") << "10 20 0 500" << QRect();
  }
  void theSavedFrameIsFourWholeNumbers() {
    QFETCH(QString, text);
    QFETCH(QRect, expected);
    // frameFrom gives nullopt for rejected text, and value_or turns that into the empty rectangle
    // the data rows expect.
    QCOMPARE(SettingsWindow::frameFrom(text).value_or(QRect()), expected);
  }

  // Separators go between the rows of a group, so a group of n rows draws n - 1. Privacy has one
  // group of two, giving 1; General has four groups of one, giving 0. The counts are polled
  // because the QML items follow the model's change through the event loop.
  void theRowsAsDrawn() {
    auto& controller = PreferencesWindowController::shared();
    auto* window = dynamic_cast<SettingsWindow*>(&controller);
    controller.settings = settings_.get();
    controller.show(QStringLiteral("privacy"));
    QQuickItem* root = window->window()->rootObject();
    QVERIFY(root != nullptr);
    // One group of two rows: one separator.
    QTRY_COMPARE(allNamed(root, "separator").size(), 1);
    controller.show(QStringLiteral("general"));
    QTRY_COMPARE(allNamed(root, "separator").size(), 0);  // four groups of one row
    controller.show(QStringLiteral("updates"));
    // The version row's button sits under its title and speaks its row.
    QList<QQuickItem*> buttons;
    // The assignment sits inside the polled condition so that the search is repeated on each
    // attempt, and `buttons` ends up holding the items of the attempt that succeeded.
    QTRY_VERIFY((buttons = allNamed(root, "rowButton")).size() == 1);
    QCOMPARE(buttons[0]->parentItem()->objectName(), QString("rowTexts"));
    PreferenceRow* row = window->model()->pane()->group(0)->row(0);
    // Checks the start of the name alone, so the test does not depend on the version number; the
    // second argument prints the whole name on failure.
    QVERIFY2(row->buttonAccessibleName().startsWith("Check for updates, Lumora v"),
             qPrintable(row->buttonAccessibleName()));
    window->window()->close();
  }

  // A row that is no button of its own has its title for a name and its subtitle for a
  // description, so a reader speaks both.
  void aPlainRowsSubtitleIsItsAccessibleDescription() {
    auto& controller = PreferencesWindowController::shared();
    auto* window = dynamic_cast<SettingsWindow*>(&controller);
    controller.settings = settings_.get();
    // Counts the rows compared. Without the final check on it, the test would pass even if the
    // loops found no row with a subtitle.
    int checked = 0;
    for (const char* section : {"general", "updates", "streamDeck", "privacy"}) {
      controller.show(QString::fromLatin1(section));
      QQuickItem* root = window->window()->rootObject();
      PreferencePane* pane = window->model()->pane();
      QTRY_COMPARE(pane->sectionId(), QString::fromLatin1(section));
      // group() gives null past the last group, which ends the loop.
      for (int g = 0; pane->group(g) != nullptr; ++g) {
        for (int r = 0; r < pane->group(g)->rowCount(); ++r) {
          const PreferenceRow* row = pane->group(g)->row(r);
          // Links and disclosures are buttons as a whole, so the name and description rule for
          // plain rows does not apply to them.
          if (!row->hasSubtitle() || row->kind() == PreferenceRow::Link ||
              row->kind() == PreferenceRow::Disclosure) {
            continue;
          }
          QList<QQuickItem*> items;
          // Exactly one visible item may carry the row's name. Polling also covers the time in
          // which the previous section's items are being replaced.
          QTRY_VERIFY((items = allNamed(root, "row:" + row->title())).size() == 1);
          QAccessibleInterface* a = QAccessible::queryAccessibleInterface(items[0]);
          QVERIFY(a != nullptr);
          QCOMPARE(a->text(QAccessible::Name), row->title());
          QCOMPARE(a->text(QAccessible::Description), row->subtitle());
          ++checked;
        }
      }
    }
    QVERIFY(checked > 0);
    window->window()->close();
  }

  // The flag separates an empty subtitle from an absent one. Both must give "Go, Row", with no
  // trailing comma.
  void theButtonLabelLeavesOutWhatIsMissing_data() {
    QTest::addColumn<QString>("subtitle");
    QTest::addColumn<bool>("hasSubtitle");
    QTest::addColumn<QString>("expected");
    QTest::newRow("with subtitle") << "Sub" << true << "Go, Row, Sub";
    QTest::newRow("empty subtitle") << "" << true << "Go, Row";
    QTest::newRow("no subtitle") << "" << false << "Go, Row";
  }
  void theButtonLabelLeavesOutWhatIsMissing() {
    QFETCH(QString, subtitle);
    QFETCH(bool, hasSubtitle);
    QFETCH(QString, expected);
    PreferenceItem item;
    item.type = PreferenceType::button;
    item.title = QStringLiteral("Row");
    item.buttonTitle = QStringLiteral("Go");
    if (hasSubtitle) item.subtitle = subtitle;
    QCOMPARE(item.buttonAccessibleName(), expected);
  }

  // Both rows have isEnabled false, yet the expected count is 1: the link swallows its click, and
  // the disclosure passes its click on. Being disabled therefore blocks links but not disclosures.
  void aDisabledLinkIgnoresClicks() {
    int clicks = 0;
    PreferenceItem item;
    item.type = PreferenceType::link;
    item.isEnabled = false;
    item.onClick = [&clicks] { ++clicks; };
    PreferenceRow(item).click();
    item.type = PreferenceType::disclosure;
    PreferenceRow(item).click();
    QCOMPARE(clicks, 1);
  }

  // Drives a pane without any window, from a choice in a row to the store and back through the
  // rebuild.
  void generalRebuildsAfterTheStoreChanged() {
    PreferencePane pane(SettingsSection::general, std::make_unique<GeneralPreferences>(*settings_));
    PreferenceRow* theme = pane.rowTitled("App theme");
    QCOMPARE(theme->choices(), (QStringList{"System default", "Light", "Dark"}));
    const int before = pane.rebuildCount();
    // Index 2 is "Dark" in the list above, and the store is expected to hold the same number: a
    // choice's position is its theme number, so reordering the choices would change what is saved.
    theme->choose(2);
    // The row is a snapshot; the rebuild comes on a later turn and shows the stored value.
    QCOMPARE(theme->selectedChoice(), 0);
    QTRY_VERIFY(pane.rebuildCount() > before);
    QCOMPARE(settings_->themeNumber(), 2);
    // The row is looked up again after the rebuild, since `theme` belongs to the rows from before
    // it.
    QCOMPARE(pane.rowTitled("App theme")->selectedChoice(), 2);
    pane.rowTitled("Run at start-up")->toggle(true);
    QTRY_VERIFY(pane.rowTitled("Run at start-up")->isOn());
    // Shows that the switch reached the LoginItems object behind the store, and not just the row.
    QVERIFY(login_.on);
    // The store is shared, so the theme goes back to 0, the choice the test started from.
    settings_->setThemeNumber(0);
  }

  // The store changes within the toggle call, so it is compared directly; the row catches up with
  // the later rebuild and is polled. Starting from the current value makes the test work whichever
  // way the consent is set, and that value is restored at the end.
  void privacyWritesItsConsents() {
    PreferencePane pane(SettingsSection::privacy, std::make_unique<PrivacyPreferences>(*settings_));
    QCOMPARE(
        titles(PreferenceGroups{{pane.group(0)->row(0)->item(), pane.group(0)->row(1)->item()}}),
        (QStringList{"App analytics", "Error reporting"}));
    const bool was = settings_->analyticsEnabled();
    pane.rowTitled("App analytics")->toggle(!was);
    QCOMPARE(settings_->analyticsEnabled(), !was);
    QTRY_COMPARE(pane.rowTitled("App analytics")->isOn(), !was);
    settings_->setAnalyticsEnabled(was);
  }

  void updatesByState() {
    FakeUpdateBackend::Script script;
    // Checks are refused for the whole test, which is what lets the later stages tell a button
    // enabled by a waiting update from one enabled by permission to check.
    script.canCheck = false;
    script.allowsAutomatic = true;
    AppUpdater updater(
        {"https://feed.invalid/appcast", {}, {}, FakeUpdateBackend::publicKey(), "2.0.0"},
        std::nullopt, FakeUpdateBackend::factory(script));
    {
      // Before start() the pane has a single disabled row and no automatic updates switch.
      const PreferenceGroups none = UpdatesPreferences(updater, {}).sections();
      QCOMPARE(titles(none), QStringList{"Lumora preview"});
      QVERIFY(!none[0][0].isEnabled);  // no controller yet
    }
    updater.start();
    UpdatesPreferences content(updater, QStringLiteral("2.0.0.7"));
    // sections() describes the state at the time of the call, so `rows` has to be fetched again
    // after each change to the updater.
    PreferenceGroups rows = content.sections();
    // No probe has run: no testing-channel row.
    QCOMPARE(titles(rows), (QStringList{"Lumora v2.0.0.7", "Automatic updates"}));
    QCOMPARE(*rows[0][0].buttonTitle, QString("Check for updates"));
    QVERIFY(!rows[0][0].isEnabled);
    FakeUpdateBackend* backend = FakeUpdateBackend::last();
    // Once an update is delivered, the same first row changes its role: its button becomes
    // "Restart to update", is enabled although checking is still refused, and calls the backend's
    // install once. The subtitle uses the short "2.1", not "2.1 (210)".
    backend->deliverVerified({"2.1 (210)", "2.1"});
    rows = content.sections();
    QCOMPARE(*rows[0][0].buttonTitle, QString("Restart to update"));
    QCOMPARE(*rows[0][0].subtitle, QString("Lumora 2.1 installs when Lumora quits."));
    QVERIFY(rows[0][0].isEnabled);  // while the checks are not
    rows[0][0].onClick();
    QCOMPARE(backend->installs(), 1);
  }

  // Steps one fake store through its states: helper missing, busy with an error, then installed. A
  // null store must give a blank first row instead of a switch.
  void agentsAndStreamDeckByState() {
    FakeAgentStore store;
    store.isHelperAvailable = false;
    QCOMPARE(titles(AgentsPreferences(&store).sections()),
             (QStringList{"Control lights from AI agents", "Unavailable in this build"}));
    QCOMPARE(*titled(AgentsPreferences(&store).sections(), "Unavailable in this build")->subtitle,
             QString("Run the packaged Lumora, which includes the agent bridge."));
    QVERIFY(AgentsPreferences(nullptr).sections()[0][0].type == PreferenceType::blank);
    store.isHelperAvailable = true;
    store.isBusy = true;
    store.errorMessage = QStringLiteral("Couldn't install.");
    PreferenceGroups rows = AgentsPreferences(&store).sections();
    QCOMPARE(titles(rows), (QStringList{"Control lights from AI agents", "Something went wrong"}));
    QVERIFY(!rows[0][0].isEnabled);
    store.isBusy = false;
    store.errorMessage.clear();
    store.isInstalled = true;
    rows = AgentsPreferences(&store).sections();
    // This counts groups, not rows: being installed adds a second group with the client rows.
    QCOMPARE(rows.size(), 2);
    QCOMPARE(*titled(rows, "Claude Desktop")->subtitle,
             QString("Not detected. Copy the snippet into claude_desktop_config.json."));
    // A known text is put on the clipboard first, so the comparison below can pass only if the
    // click really copied the snippet.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    titled(rows, "Claude Desktop")->onClick();
    QCOMPARE(QGuiApplication::clipboard()->text(), QString("{\"snippet\":1}"));
    rows[0][0].onToggle(false);
    // Switching off sends one request with false to the store, which here just records it.
    QCOMPARE(store.requests, QList<bool>{false});

    // This build has no Stream Deck plug-in.
    QObject* deck = Integrations::shared().streamDeckStore();
    rows = StreamDeckPreferences(deck).sections();
    QCOMPARE(titles(rows), (QStringList{"Stream Deck plugin", "Unavailable in this build"}));
    QVERIFY(rows[0][0].type == PreferenceType::blank);
  }

  // The not-found warning depends on two values: with no Stream Deck present it appears while the
  // plugin is not installed, and goes away once it is. A missing pack and an error message each
  // bring their own second row.
  void streamDeckWarnsByState_data() {
    QTest::addColumn<bool>("pack");
    QTest::addColumn<bool>("present");
    QTest::addColumn<bool>("installed");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QStringList>("expected");
    const QString plugin = QStringLiteral("Stream Deck plugin");
    QTest::newRow("no Stream Deck")
        << true << false << false << QString() << QStringList{plugin, "Stream Deck not found"};
    QTest::newRow("installed without Stream Deck")
        << true << false << true << QString() << QStringList{plugin};
    QTest::newRow("no pack") << false << true << false << QString()
                             << QStringList{plugin, "Unavailable in this build"};
    QTest::newRow("an error") << true << true << false << "Couldn't copy."
                              << QStringList{plugin, "Stream Deck plugin error"};
  }
  void streamDeckWarnsByState() {
    QFETCH(bool, pack);
    QFETCH(bool, present);
    QFETCH(bool, installed);
    QFETCH(QString, error);
    QFETCH(QStringList, expected);
    FakeDeckStore deck;
    deck.isPackAvailable = pack;
    deck.isStreamDeckPresent = present;
    deck.isInstalled = installed;
    deck.errorMessage = error;
    const PreferenceGroups rows = StreamDeckPreferences(&deck).sections();
    QCOMPARE(titles(rows), expected);
    // The first row stays a switch in each of these states, even with the pack missing, and shows
    // the installed state whatever warning follows it.
    QVERIFY(rows[0][0].type == PreferenceType::toggle);
    QCOMPARE(rows[0][0].isOn, installed);
  }

  // The stores are declared before the pane, so they are destroyed after it and outlive the
  // content that refers to them. Toggling writes to the pairing store at once, and the row follows
  // after a rebuild.
  void testingSwitchesTheMockStores() {
    MockHardwareStore hardware(NativeLib::shared());
    MockPairingStore pairing(NativeLib::shared());
    PreferencePane pane(SettingsSection::testing,
                        std::make_unique<TestingPreferences>(hardware, pairing));
    QCOMPARE(pane.groups().size(), 2);
    pane.rowTitled("Mock pairing")->toggle(true);
    QVERIFY(pairing.enabled());
    QTRY_VERIFY(pane.rowTitled("Mock pairing")->isOn());
  }

  void aboutShowsTheVersionAndLicences() {
    QCOMPARE(installedVersion(QString("2.0.0"), "1.9", "42"), std::optional<QString>("2.0.0.42"));
    QCOMPARE(installedVersion(std::nullopt, "1.9", ""), std::optional<QString>("1.9"));
    QCOMPARE(installedVersion(std::nullopt, "", "42"), std::optional<QString>());
    // A pair of ** becomes bold, angle brackets are escaped so that licence text cannot act as
    // markup, and a line break becomes <br>. An unpaired ** stays as written, and an absent text
    // gives a readable sentence.
    QCOMPARE(licenceRichText(QString("**Qt** <6>\nLGPL")), QString("<b>Qt</b> &lt;6&gt;<br>LGPL"));
    QCOMPARE(licenceRichText(QString("a ** b")), QString("a ** b"));
    QCOMPARE(licenceRichText(std::nullopt), QString("Third-party licences aren't available."));
    QVERIFY(appLicenceText().contains("<b>Qt 6</b>"));
    const PreferenceGroups rows = AboutPreferences(NativeLib::shared()).sections();
    const PreferenceItem* rate = titled(rows, "Rate Kivo Lumora");
    QVERIFY(rate != nullptr && !rate->isEnabled && rate->type == PreferenceType::link);
  }

 private:
  // The stub engine's own function for setting what a named engine call answers, looked up in
  // initTestCase. An answer holds until it is set again, so tests that change one set it back.
  lumora_stub_answer_fn answer_ = nullptr;
  // Not owned: the window slot holds the object, and this pointer lets the tests script it.
  ScriptedOnboarding* onboarding_ = nullptr;
  // Declared before settings_, which refers to it, so that it is destroyed after the store.
  NoLoginItems login_;
  std::unique_ptr<SettingsStore> settings_;
};

int main(int argc, char** argv) {
  // Set before anything asks for NativeLib::shared(), so that the stub engine's path is in place
  // when the library is loaded.
  qputenv("LUMORA_NATIVE_DYLIB", LUMORA_STUB_ENGINE);
  QApplication app(argc, argv);
  // Created after the application and destroyed before it, so its stores do not outlive the
  // QApplication. The exit code is Qt Test's result, 0 when no test failed.
  SettingsWindowTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "settings_window_test.moc"
