// The flyout's root view over its model and the light store, against the stub engine, on the
// offscreen platform: what the Lights pane shows and how tall the pane is.
#include <dlfcn.h>

#include <QQuickItem>
#include <QQuickView>
#include <QtTest>
#include <memory>

#include "app/controls/tone_segments.h"
#include "app/engine/native_lib.h"
#include "app/flyout/flyout_model.h"
#include "app/stores/app_navigation.h"
#include "app/stores/app_windows.h"
#include "app/stores/light_store.h"
#include "app/stores/settings_command.h"
#include "testing/app_engine/stub_engine.h"
#include "testing/qt/fake_reduce_motion.h"

using namespace lumora::app;

#include "testing/qt/quick_items.h"

namespace {

using lumora::testing::FindItem;

constexpr double kRow = 48;      // a row of the list with its drawer closed
constexpr double kMargins = 16;  // the list's margins above and below
constexpr double kHeader = 32;   // the header row and its top padding

struct Stub {
  explicit Stub(void* lib) {
    const auto get = [lib](auto& fn, const char* name) {
      fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(::dlsym(lib, name));
    };
    get(reset, "lumora_stub_reset");
    get(answer, "lumora_stub_answer");
    get(count, "lumora_stub_count");
    get(clear, "lumora_stub_lights_clear");
    get(add, "lumora_stub_light_add");
    get(group, "lumora_stub_group_add");
    get(navRow, "lumora_stub_nav_row");
    get(fire, "lumora_stub_fire");
  }
  lumora_stub_reset_fn reset;
  lumora_stub_answer_fn answer;
  lumora_stub_count_fn count;
  lumora_stub_lights_clear_fn clear;
  lumora_stub_light_add_fn add;
  lumora_stub_group_add_fn group;
  lumora_stub_nav_row_fn navRow;
  lumora_stub_fire_fn fire;
};

// Shown on screen: visible itself and through every parent.
bool shown(QQuickItem* item) { return item != nullptr && item->isVisible(); }

}  // namespace

class FlyoutViewTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    lib_ = std::make_unique<NativeLib>(std::vector<std::string>{LUMORA_STUB_ENGINE});
    QVERIFY(lib_->isLoaded());
    stub_ = std::make_unique<Stub>(lib_->library());
  }

  void init() {
    stub_->reset();
    stub_->clear();
  }

  void cleanup() {
    view_.reset();
    model_.reset();
    navigation_.reset();
    store_.reset();
  }

  void theLightsPaneByWhatTheAppKnows_data() {
    QTest::addColumn<int>("lights");
    QTest::addColumn<bool>("group");
    QTest::addColumn<bool>("empty");
    QTest::addColumn<double>("pane");
    QTest::newRow("nothing: the empty state") << 0 << false << true << 320.0;
    QTest::newRow("one group, no lights: the list") << 0 << true << false << 64.0;
    QTest::newRow("one light: the smallest pane") << 1 << false << false << 64.0;
    QTest::newRow("five lights") << 5 << false << false << 5 * kRow + kMargins;
    QTest::newRow("twenty lights: the cap") << 20 << false << false << 508.0;
  }
  void theLightsPaneByWhatTheAppKnows() {
    QFETCH(int, lights);
    QFETCH(bool, group);
    QFETCH(bool, empty);
    QFETCH(double, pane);
    for (int i = 0; i < lights; ++i) {
      const std::string id = "light-" + std::to_string(i);
      stub_->add(id.c_str());
      stub_->navRow(id.c_str(), 0);
    }
    if (group) {
      stub_->group("grp:desk", "Desk");
      stub_->navRow("grp:desk", 3);
    }
    QVERIFY(show());
    QCOMPARE(shown(FindItem(root(), "emptyState")), empty);
    QCOMPARE(shown(FindItem(root(), "lightList")), !empty);
    // The add button sits in the header only when the list is shown.
    QCOMPARE(shown(FindItem(root(), "addLight")), !empty);
    QTRY_COMPARE(model_->paneHeight(), pane);
    QTRY_COMPARE(root()->height(), kHeader + pane);
    QCOMPARE(model_->lightListScrolls(),
             !empty && (lights + (group ? 1 : 0)) * kRow + kMargins > 508);
  }

  void theUsbOnlyNoticeCountsWhileShownAndGoesOnDismiss() {
    for (const char* id : {"a", "b"}) {
      stub_->add(id);
      stub_->navRow(id, 0);
    }
    stub_->answer("lm_usb_only_notice_title", "Only USB lights found");
    stub_->answer("lm_usb_only_notice_message", "Network lights need the local network.");
    QVERIFY(show());
    QQuickItem* notices = FindItem(root(), "notices");
    QTRY_VERIFY(shown(notices));
    QVERIFY(notices->height() > 8);
    // Its symbol is the cable's, from the app's own drawings; the Bluetooth notice's the info's.
    QQuickItem* symbol = FindItem(FindItem(root(), "usbOnlyNotice"), "symbol");
    QCOMPARE(symbol->property("name").toString(), QStringLiteral("cable.connector"));
    QVERIFY(symbol->property("valid").toBool() && shown(symbol));
    QQuickItem* bluetooth = FindItem(FindItem(root(), "bluetoothNotice"), "symbol");
    QCOMPARE(bluetooth->property("name").toString(), QStringLiteral("info.circle"));
    QVERIFY(bluetooth->property("valid").toBool());
    QTRY_COMPARE(model_->paneHeight(), 2 * kRow + kMargins + notices->height());

    // The engine clears it; the notice goes, and the pane no longer counts it.
    stub_->answer("lm_usb_only_notice_title", "");
    QQuickItem* dismiss = FindItem(root(), "action-Dismiss");
    QVERIFY(dismiss != nullptr);
    const QPointF centre =
        dismiss->mapToScene(QPointF(dismiss->width() / 2, dismiss->height() / 2));
    QTest::mouseClick(view_.get(), Qt::LeftButton, {}, centre.toPoint());
    QCOMPARE(stub_->count("lm_usb_only_notice_dismiss"), 1);
    QTRY_VERIFY(!shown(notices));
    QTRY_COMPARE(model_->paneHeight(), 2 * kRow + kMargins);
  }

  void aReportAnimatesOnlyOnceAHeightWasKnownAndWhileShown_data() {
    QTest::addColumn<bool>("visible");
    QTest::addColumn<bool>("animatedFlag");
    QTest::addColumn<bool>("first");
    QTest::addColumn<bool>("second");
    QTest::newRow("shown") << true << true << false << true;
    QTest::newRow("shown, the list's flag off") << true << false << false << false;
    QTest::newRow("hidden") << false << true << false << false;
  }
  void aReportAnimatesOnlyOnceAHeightWasKnownAndWhileShown() {
    QFETCH(bool, visible);
    QFETCH(bool, animatedFlag);
    QFETCH(bool, first);
    QFETCH(bool, second);
    stub_->add("a");
    makeModel();
    navigation_->setFlyoutVisible(visible);
    // Lights, but no report yet: the cap.
    QCOMPARE(model_->paneHeight(), 508.0);
    model_->takeLightList(200, animatedFlag);
    QCOMPARE(model_->paneHeight(), 200.0);
    QCOMPARE(model_->paneAnimates(), first);
    model_->takeLightList(300, animatedFlag);
    QCOMPARE(model_->paneHeight(), 300.0);
    QCOMPARE(model_->paneAnimates(), second);
  }

  void onlyTheTabsThatExistCanBeChosen_data() {
    QTest::addColumn<bool>("looks");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("tab");
    QTest::newRow("Looks without its pane") << false << "looks"
                                            << "lights";
    QTest::newRow("Looks with its pane") << true << "looks"
                                         << "looks";
    QTest::newRow("Scenes without its pane") << true << "scenes"
                                             << "lights";
  }
  void onlyTheTabsThatExistCanBeChosen() {
    QFETCH(bool, looks);
    QFETCH(QString, chosen);
    QFETCH(QString, tab);
    // A Looks pane that shows while the engine has the lighting functions, as the Looks area
    // registers it; the other tests see the app's own panes.
    const FlyoutPanes appPanes = FlyoutPanes::shared();
    const auto restore = qScopeGuard([&appPanes] { FlyoutPanes::shared() = appPanes; });
    FlyoutPanes::shared().add({AppNavigation::FlyoutTab::looks, QStringLiteral("looks"),
                               QStringLiteral("Looks"), QUrl(), PaneHeights::looksRule,
                               [](const FlyoutModel& m) { return m.looksAvailable(); }});
    makeModel();
    model_->setLooksAvailable(looks);
    model_->chooseTab(chosen);
    QCOMPARE(model_->tab(), tab);
  }

  void aRebuildOfTheLightsLeavesNoRowOnAVanishedLight() {
    for (const char* id : {"a", "b"}) {
      stub_->add(id);
      stub_->navRow(id, 0);
    }
    QVERIFY(show());
    QTest::failOnWarning(QRegularExpression("TypeError"));
    QQuickItem* row = FindItem(root(), "row-a");
    QVERIFY(row != nullptr);
    const LightRef before = store_->light("a");
    // Lights changed, from an engine thread: the store builds new light objects.
    stub_->fire(1, 0, 0, 1);
    QTRY_VERIFY(store_->light("a") != before);
    QTRY_VERIFY(FindItem(root(), "row-a") != nullptr);
    QQuickItem* rowItem = FindItem(root(), "row-a")->property("item").value<QQuickItem*>();
    QVERIFY(rowItem != nullptr);
    QTRY_COMPARE(rowItem->property("light").value<QObject*>(),
                 static_cast<QObject*>(store_->light("a").get()));
    QCoreApplication::processEvents();
  }

  // Ctrl+, in the flyout opens settings at General once, through the app's command, as the
  // menu's "Settings…" does.
  void ctrlCommaOpensSettings() {
    const SettingsCommand command;
    struct ScriptedPreferences : PreferencesWindowController {
      void show(const QString& sectionId) override { *shown << sectionId; }
      QStringList* shown = nullptr;
    };
    QStringList sections;
    auto preferences = std::make_unique<ScriptedPreferences>();
    preferences->shown = &sections;
    WindowSlot<PreferencesWindowController>::install(std::move(preferences));
    QVERIFY(show());
    view_->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(view_.get()));
    QTest::keyClick(view_.get(), Qt::Key_Comma, Qt::ControlModifier);
    QCOMPARE(sections, QStringList{QStringLiteral("general")});
    WindowSlot<PreferencesWindowController>::install(nullptr);
  }

  // The overflow button's dot follows the update coordinator's state while the flyout shows.
  void theOverflowDotFollowsTheUpdateState() {
    struct ScriptedUpdates : UpdateCoordinator {
      State state() const override { return now; }
      State now = State::idle;
    };
    auto owned = std::make_unique<ScriptedUpdates>();
    ScriptedUpdates* updates = owned.get();
    WindowSlot<UpdateCoordinator>::install(std::move(owned));
    const auto restore = qScopeGuard([] { WindowSlot<UpdateCoordinator>::install(nullptr); });
    QVERIFY(show());
    QQuickItem* dot = FindItem(FindItem(root(), "more"), "updateBadge");
    QVERIFY(dot != nullptr);
    using State = UpdateCoordinator::State;
    for (const auto& [state, shown] : {std::pair{State::idle, false},
                                       {State::available, true},
                                       {State::readyToInstall, true},
                                       {State::idle, false}}) {
      updates->now = state;
      emit updates->changed();
      QCOMPARE(dot->isVisible(), shown);
    }
  }

  void aMeasurementHidesTheHeader() {
    stub_->add("a");
    QVERIFY(show());
    QVERIFY(shown(FindItem(root(), "header")));
    model_->setMeasuring(true);
    QVERIFY(!shown(FindItem(root(), "header")));
    model_->setMeasuring(false);
    QVERIFY(shown(FindItem(root(), "header")));
  }

  // A change of the pane's height animates while the flyout is shown and jumps while the desktop
  // reduces motion, a setting changed here while the flyout is open.
  void thePaneHeightJumpsWhileMotionIsReduced_data() { lumora::testing::AddReduceMotionRows(); }
  void thePaneHeightJumpsWhileMotionIsReduced() {
    QFETCH(bool, reduced);
    lumora::testing::FakeReduceMotion motion;
    stub_->add("a");
    stub_->navRow("a", 0);
    QVERIFY(show());
    navigation_->setFlyoutVisible(true);
    QQuickItem* pane = FindItem(root(), "pane");
    QVERIFY(pane != nullptr);
    QTRY_COMPARE(pane->height(), kRow + kMargins);
    motion.set(reduced);
    model_->takeLightList(300, true);
    QCOMPARE(model_->paneAnimates(), !reduced);
    if (reduced) {
      QCOMPARE(pane->height(), 300.0);
    } else {
      QVERIFY(pane->height() < 300.0);
      QTRY_COMPARE(pane->height(), 300.0);
    }
  }

 private:
  void makeModel() {
    store_ = std::make_unique<LightStore>(*lib_);
    navigation_ = std::make_unique<AppNavigation>();
    model_ = std::make_unique<FlyoutModel>(*store_, *navigation_, *lib_);
  }

  bool show() {
    makeModel();
    view_ = std::make_unique<QQuickView>();
    view_->setInitialProperties({{"flyout", QVariant::fromValue<QObject*>(model_.get())}});
    view_->setResizeMode(QQuickView::SizeViewToRootObject);
    view_->setSource(
        QUrl(QStringLiteral("qrc:/qt-project.org/imports/Lumora/Flyout/FlyoutView.qml")));
    if (view_->status() != QQuickView::Ready) {
      qWarning() << view_->errors();
      return false;
    }
    view_->show();
    return QTest::qWaitForWindowExposed(view_.get());
  }

  QQuickItem* root() const { return view_->rootObject(); }

  std::unique_ptr<NativeLib> lib_;
  std::unique_ptr<Stub> stub_;
  std::unique_ptr<LightStore> store_;
  std::unique_ptr<AppNavigation> navigation_;
  std::unique_ptr<FlyoutModel> model_;
  std::unique_ptr<QQuickView> view_;
};

QTEST_MAIN(FlyoutViewTest)
#include "flyout_view_test.moc"
