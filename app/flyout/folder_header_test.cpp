// A folder's header row on the offscreen platform: its texts, folding, the context menu with the
// rename dialog, and the group light's controls over a light of the stub engine.
#include <dlfcn.h>

#include <QAccessible>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QtTest>
#include <memory>

#include "app/controls/tone_segments.h"
#include "app/controls/value_entry.h"
#include "app/engine/native_lib.h"
#include "app/stores/light_store.h"
#include "testing/app_engine/stub_engine.h"

using namespace lumora::app;

#include "testing/qt/quick_items.h"

namespace {

using lumora::testing::CollectItems;
using lumora::testing::FindVisibleItem;

// Key of the on/off entry in the stub's light table. The drawer test writes "1" under it so that
// its light starts switched on.
constexpr int32_t kIsOn = 20;

// Searches the whole tree below root in the order CollectItems lists it and returns the first
// match, hidden items included, or null. The tests rely on finding hidden items, since they check
// that some are there but not visible.
QQuickItem* named(QQuickItem* root, const QString& name) {
  QList<QQuickItem*> all;
  CollectItems(root, all);
  for (QQuickItem* item : all) {
    if (item->objectName() == name) return item;
  }
  return nullptr;
}

// An item without an accessibility interface gives an empty string, so comparing it with an
// expected hint fails instead of dereferencing null.
QString accessible(QQuickItem* item, QAccessible::Text text) {
  QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(item);
  return iface != nullptr ? iface->text(text) : QString();
}

}  // namespace

// Each row builds its own view through show(), drives it with real mouse events and reads the
// result from item properties or signal spies. The library and the value entry are made once and
// shared by the whole run.
class FolderHeaderTest : public QObject {
  Q_OBJECT

 private slots:
  // Runs once, ahead of the tests. The order matters: ValueEntry is built on the library, so that
  // has to be loaded first.
  void initTestCase() {
    lib_ = std::make_unique<NativeLib>(std::vector<std::string>{LUMORA_STUB_ENGINE});
    QVERIFY(lib_->isLoaded());
    entry_ = std::make_unique<ValueEntry>(*lib_);
  }

  // Runs after each test and each data row. The view goes first because its QML may still hold
  // plain pointers to a light that came from the store.
  void cleanup() {
    view_.reset();
    store_.reset();
  }

  void theCountLine_data() {
    QTest::addColumn<int>("members");
    QTest::addColumn<QString>("text");
    QTest::newRow("none") << 0 << "0 lights";
    QTest::newRow("one") << 1 << "1 light";
    QTest::newRow("twelve") << 12 << "12 lights";
  }
  void theCountLine() {
    QFETCH(int, members);
    QFETCH(QString, text);
    QVERIFY(show({{"name", "Desk"}, {"memberCount", members}}));
    QCOMPARE(named(root(), "count")->property("text").toString(), text);
    QCOMPARE(named(root(), "name")->property("text").toString(), QStringLiteral("Desk"));
  }

  // The third row tells the two flags apart: folded alone turns the chevron to the right, while
  // the hint follows collapsed and still says "Hides".
  void theChevronAndTheHint_data() {
    QTest::addColumn<bool>("collapsed");
    QTest::addColumn<bool>("folded");
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<QString>("hint");
    QTest::newRow("open") << false << false << "chevron.down"
                          << "Hides the lights in this group";
    QTest::newRow("collapsed") << true << false << "chevron.right"
                               << "Shows the lights in this group";
    QTest::newRow("folded, not collapsed") << false << true << "chevron.right"
                                           << "Hides the lights in this group";
  }
  void theChevronAndTheHint() {
    QFETCH(bool, collapsed);
    QFETCH(bool, folded);
    QFETCH(QString, symbol);
    QFETCH(QString, hint);
    QVERIFY(show({{"name", "Desk"}, {"collapsed", collapsed}, {"folded", folded}}));
    QQuickItem* chevron = named(root(), "chevron");
    QCOMPARE(chevron->property("symbol").toString(), symbol);
    // The symbol drawn is the app's own image of that name.
    QCOMPARE(chevron->property("name").toString(), symbol);
    QVERIFY(chevron->property("valid").toBool());
    QCOMPARE(accessible(named(root(), "clickArea"), QAccessible::Description), hint);
  }

  void aClickFoldsIt() {
    QVERIFY(show({{"name", "Desk"}, {"memberCount", 2}}));
    // The signal is declared in QML and has no C++ member to point at, hence the SIGNAL() string.
    // The spy has to exist before the click, as it records just what is emitted after its
    // construction.
    QSignalSpy toggles(root(), SIGNAL(toggleCollapse()));
    click(named(root(), "clickArea"));
    QCOMPARE(toggles.count(), 1);
  }

  // No "light" property is passed here. The tone control and the drawer must still be in the tree,
  // only hidden, and the click area keeps a height of at least 32 without them.
  void withoutAGroupLightNoControls() {
    QVERIFY(show({{"name", "Desk"}, {"memberCount", 2}}));
    QVERIFY(!named(root(), "groupTone")->isVisible());
    QVERIFY(!named(root(), "drawer")->isVisible());
    QVERIFY(named(root(), "clickArea")->height() >= 32);
  }

  // The last two columns are what the header should emit: the names sent by rename, in order, and
  // the number of ungroup signals. An empty name is still one emission, so its list holds one
  // empty string, while cancelling expects an empty list.
  void renameAndUngroup_data() {
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("typed");  // "" keeps the field as it opened
    QTest::addColumn<QString>("button");
    QTest::addColumn<QStringList>("renames");
    QTest::addColumn<int>("ungroups");
    QTest::newRow("rename, saved") << "Rename\u2026"
                                   << "Office"
                                   << "save" << QStringList{"Office"} << 0;
    QTest::newRow("rename, an empty name goes out as typed") << "Rename\u2026"
                                                             << "<empty>"
                                                             << "save" << QStringList{""} << 0;
    QTest::newRow("rename, cancelled") << "Rename\u2026"
                                       << "Office"
                                       << "cancel" << QStringList{} << 0;
    QTest::newRow("ungroup") << "Ungroup"
                             << ""
                             << "" << QStringList{} << 1;
  }
  void renameAndUngroup() {
    QFETCH(QString, item);
    QFETCH(QString, typed);
    QFETCH(QString, button);
    QFETCH(QStringList, renames);
    QFETCH(int, ungroups);
    QVERIFY(show({{"name", "Desk"}, {"memberCount", 2}}));
    QSignalSpy renamed(root(), SIGNAL(rename(QString)));
    QSignalSpy ungrouped(root(), SIGNAL(ungroup()));
    QQuickItem* area = named(root(), "clickArea");
    // Mouse events take window coordinates, so the point 60 to the right and halfway down the
    // click area is mapped to the scene first.
    QTest::mouseClick(view_.get(), Qt::RightButton, {},
                      area->mapToScene(QPointF(60, area->height() / 2)).toPoint());
    QQuickItem* entry = nullptr;
    // The macro evaluates its expression again on each poll, so the assignment inside it looks the
    // menu entry up afresh until the menu shows it.
    QTRY_VERIFY((entry = FindVisibleItem(view_->contentItem(), "text", item)) != nullptr);
    click(entry);
    // The ungroup row has no button: it acts straight from the menu, with no dialog to pass
    // through.
    if (!button.isEmpty()) {
      QQuickItem* field = nullptr;
      QTRY_VERIFY((field = named(view_->contentItem(), "nameField")) != nullptr &&
                  field->isVisible());
      // It opens with the current name.
      QCOMPARE(field->property("text").toString(), QStringLiteral("Desk"));
      field->setProperty("text", typed == "<empty>" ? QString() : typed);
      click(named(view_->contentItem(), button));
    }
    // Waits for the expected total, 1 for a saved rename or an ungroup. For the cancelled row the
    // total is 0 and met at once, so the events are processed once more to let a stray signal
    // arrive before the exact checks.
    QTRY_COMPARE(renamed.count() + ungrouped.count(), renames.size() + ungroups);
    QCoreApplication::processEvents();
    QStringList got;
    for (const auto& args : renamed) got << args.first().toString();
    QCOMPARE(got, renames);
    QCOMPARE(ungrouped.count(), ungroups);
  }

  void theDrawerFollowsTheGroupLightUnlessHeld_data() {
    QTest::addColumn<bool>("on");
    QTest::addColumn<bool>("holds");
    QTest::addColumn<bool>("open");
    QTest::newRow("on") << true << false << true;
    QTest::newRow("off") << false << false << false;
    QTest::newRow("off, held open") << false << true << true;
  }
  void theDrawerFollowsTheGroupLightUnlessHeld() {
    QFETCH(bool, on);
    QFETCH(bool, holds);
    QFETCH(bool, open);
    auto reset =
        reinterpret_cast<lumora_stub_reset_fn>(::dlsym(lib_->library(), "lumora_stub_reset"));
    auto clear = reinterpret_cast<lumora_stub_lights_clear_fn>(
        ::dlsym(lib_->library(), "lumora_stub_lights_clear"));
    auto add = reinterpret_cast<lumora_stub_light_add_fn>(
        ::dlsym(lib_->library(), "lumora_stub_light_add"));
    auto set = reinterpret_cast<lumora_stub_light_set_fn>(
        ::dlsym(lib_->library(), "lumora_stub_light_set"));
    // The library stays loaded between rows, so the light added by the row before has to be
    // removed first.
    reset();
    clear();
    const int32_t h = add("group-light");
    set(h, 1, kIsOn, "1");
    // The table is filled before the store is built over it; the lookup below then has to find the
    // light by its id.
    store_ = std::make_unique<LightStore>(*lib_);
    const LightRef light = store_->light("group-light");
    QVERIFY(light != nullptr);
    QVERIFY(show({{"name", "Desk"},
                  {"memberCount", 2},
                  {"light", QVariant::fromValue<QObject*>(light.get())},
                  {"entry", QVariant::fromValue<QObject*>(entry_.get())}}));
    QQuickItem* drawer = named(root(), "drawer");
    QVERIFY(named(root(), "groupTone")->isVisible());
    QTRY_VERIFY(drawer->height() > 0);
    // The hold begins on the open drawer, as a pointer on the header does.
    root()->setProperty("holdsDrawer", holds);
    // The light starts on in all three rows, so the off rows test a drawer that was open and
    // either closes or is held.
    if (!on) light->setIsOn(false);
    QTRY_COMPARE(drawer->property("shown").toBool(), open);
    QTRY_COMPARE(drawer->height() > 0, open);
  }

 private:
  // Initial properties have to be set before setSource(), which creates the root object. Returns
  // false, with the QML errors printed, when the file does not load; root() may be used only after
  // it succeeded.
  bool show(const QVariantMap& properties) {
    view_ = std::make_unique<QQuickView>();
    view_->setInitialProperties(properties);
    view_->setSource(
        QUrl(QStringLiteral("qrc:/qt-project.org/imports/Lumora/Flyout/FolderHeader.qml")));
    if (view_->status() != QQuickView::Ready) {
      qWarning() << view_->errors();
      return false;
    }
    view_->resize(434, 400);
    view_->show();
    return QTest::qWaitForWindowActive(view_.get());
  }

  // Clicks the middle of the item: one of 100 by 32 is hit at its own (50, 16), mapped to window
  // coordinates.
  void click(QQuickItem* item) {
    QVERIFY(item != nullptr);
    QTest::mouseClick(view_.get(), Qt::LeftButton, {},
                      item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
  }

  QQuickItem* root() const { return view_->rootObject(); }

  // Members are destroyed in reverse order: the view first, then the store and the entry it points
  // to, and the library they are built on last.
  std::unique_ptr<NativeLib> lib_;
  std::unique_ptr<ValueEntry> entry_;
  std::unique_ptr<LightStore> store_;
  std::unique_ptr<QQuickView> view_;
};

QTEST_MAIN(FolderHeaderTest)
#include "folder_header_test.moc"
