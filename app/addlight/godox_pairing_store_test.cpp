// The Godox pairing store and page over the stub engine: the detected model and the texts that
// follow from it, the pending name of the catch-all row, a catalogue read only while it is empty,
// every model matching without the engine's matcher; on the page, one light going straight to its
// model, a vanished choice falling back, and the model popover choosing on Return and on a click.
#include "app/addlight/godox_pairing_store.h"

#include <dlfcn.h>

#include <QQuickItem>
#include <QQuickView>
#include <QtTest>
#include <memory>

#include "app/addlight/add_light_navigation.h"
#include "app/controls/godox_model_chooser.h"
#include "testing/app_engine/stub_engine.h"
#include "testing/qt/quick_items.h"

using namespace lumora::app;
using lumora::testing::FindItem;

namespace {

// Three catalogue rows, the last the catch-all.
void scriptModels(lumora_stub_answer_fn answer) {
  // Text answers hold one value per row, split by '|', so index 0 is ML60Bi, 1 is SL60W and 2 the
  // catch-all.
  answer("lm_godox_model_count", "3");
  answer("lm_godox_model_name", "ML60Bi|SL60W|Other Godox light");
  answer("lm_godox_model_summary", "2800–6500K, bi-colour|5600K, daylight|2800–6500K, bi-colour");
}

}  // namespace

// The cases share one process-wide store, whose candidates and progress carry over from case to
// case; each case therefore scripts the engine state it depends on.
class GodoxPairingStoreTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    // The page reads the shared store, which binds the shared engine: the stub.
    qputenv("LUMORA_NATIVE_DYLIB", LUMORA_STUB_ENGINE);
    // The library path has to be in the environment before this first call to NativeLib::shared().
    QVERIFY(NativeLib::shared().isLoaded());
    void* lib = NativeLib::shared().library();
    get(lib, reset_, "lumora_stub_reset");
    get(lib, answer_, "lumora_stub_answer");
    get(lib, count_, "lumora_stub_count");
    get(lib, calls_, "lumora_stub_calls");
    get(lib, fire_, "lumora_stub_godox_fire");
    reset_();
    // Scripted before the next line creates the shared store, because its constructor reads the
    // catalogue and later refreshes leave a filled one alone.
    scriptModels(answer_);
    QCOMPARE(GodoxPairingStore::shared().modelCount(), 3);
  }
  // Runs before each case and each data row, so call counts and the call log start afresh. The
  // rows are scripted again for stores built inside a case, which read the catalogue anew.
  void init() {
    reset_();
    scriptModels(answer_);
  }
  // Destroys the page between cases, so that it does not react to the notifications of the next
  // one.
  void cleanup() { view_.reset(); }

  void theDetectedModelAndItsTexts_data() {
    QTest::addColumn<int>("model");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("detected");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("intro");
    const QString unknown = "Model not recognised. Choose the light model below.";
    QTest::newRow("recognised") << 1 << "GD_LED" << 1 << "Godox SL60W"
                                << "Detected Godox SL60W. Confirm or change the model below.";
    // No detected index: -1 is out of range, so the last row, 2, is taken. That row is the
    // catch-all, so the title is the light's own name.
    QTest::newRow("no answer") << -1 << "GD_LED" << 2 << "GD_LED" << unknown;
    // Index 7 is past the three rows and the name is empty, so the title falls back twice, to the
    // device id.
    QTest::newRow("beyond the list") << 7 << "" << 2 << "DEV1" << unknown;
    // Index 2 is in range, yet the result is the same as for an unknown model, because the row
    // itself is the catch-all.
    QTest::newRow("the catch-all") << 2 << "GD" << 2 << "GD" << unknown;
  }
  void theDetectedModelAndItsTexts() {
    QFETCH(int, model);
    QFETCH(QString, name);
    QFETCH(int, detected);
    QFETCH(QString, title);
    QFETCH(QString, intro);
    const GodoxPairingStore& store = GodoxPairingStore::shared();
    // Built by hand, with no scan: these three methods use only the candidate passed in and the
    // catalogue.
    const GodoxCandidate c{"DEV1", name, -50, model};
    QCOMPARE(store.detected(c)->index, detected);
    QCOMPARE(store.title(c), title);
    QCOMPARE(store.pairingIntro(c), intro);
  }

  void withoutModelsNothingIsDetected() {
    NativeLib none(std::vector<std::string>{"/nonexistent/engine.so"});
    GodoxPairingStore store(none);
    // Index 0 would be a valid row in a filled catalogue, so this shows that the check for an
    // empty one comes first.
    const GodoxCandidate c{"DEV1", "GD", -50, 0};
    QVERIFY(!store.detected(c));
    QCOMPARE(store.pairingIntro(c),
             QStringLiteral("Model not recognised. Choose the light model below."));
    // The scan returns at its supported() check, before it would set the busy flag.
    store.scan();
    QVERIFY(!store.busy());
  }

  void theCatchAllRowPairsAsAGodoxLight_data() {
    QTest::addColumn<int>("model");
    QTest::addColumn<QString>("pending");
    QTest::newRow("a catalogue model") << 0 << "ML60Bi";
    QTest::newRow("the catch-all") << 2 << "Godox light";
  }
  void theCatchAllRowPairsAsAGodoxLight() {
    QFETCH(int, model);
    QFETCH(QString, pending);
    GodoxPairingStore& store = GodoxPairingStore::shared();
    // The engine detects nothing here, which shows that provisioning follows the model passed in
    // and not the detected one.
    found("DEV1", "GD_LED", "-1");
    store.provision(QStringLiteral("DEV1"), model);
    QCOMPARE(store.progress().provisioning, std::optional<QString>(pending));
    // The empty field between the two bars is the name, left for the engine to choose; the
    // catch-all's call reads DEV1||2.
    QVERIFY(calls().contains(QStringLiteral("lm_godox_provision(DEV1||%1)").arg(model)));
    // While the engine is busy the name stays pending. Only the second notification, idle and
    // without an error, turns it into the paired name, and the light having left the candidate
    // list makes no difference to that.
    answer_("lm_godox_pairing_busy", "1");
    notify();
    QVERIFY(store.pairedName().isEmpty());
    answer_("lm_godox_pairing_busy", "0");
    answer_("lm_godox_candidate_count", "0");
    notify();
    QCOMPARE(store.pairedName(), pending);
  }

  void aRefreshKeepsTheCatalogueItHas() {
    GodoxPairingStore& store = GodoxPairingStore::shared();
    answer_("lm_godox_model_count", "1");
    notify();
    QCOMPARE(store.modelCount(), 3);
    // Checks that the engine was not even asked: the count was reset before this case, and a
    // refresh with three models in hand skips the catalogue.
    QCOMPARE(count_("lm_godox_model_count"), 0);
  }

  void everyModelMatchesWithoutTheMatcher() {
    // A second library object with a table of its own, so clearing entries here leaves the shared
    // store's matcher working, as the last check confirms.
    NativeLib stub(std::vector<std::string>{LUMORA_STUB_ENGINE});
    stub.tableForTests().lm_godox_model_matches = nullptr;
    // With the callback left in place, the local store's constructor would take the notifications
    // from the shared store, and the cases after this one would wait for a refresh that never
    // comes.
    stub.tableForTests().lm_godox_set_pairing_callback = nullptr;
    GodoxPairingStore store(stub);
    QCOMPARE(store.matching(QStringLiteral("nothing like it")).size(), 3);
    QCOMPARE(GodoxPairingStore::shared().matching(QStringLiteral("sl60")).size(), 1);
  }

  void oneLightGoesStraightToItsDetectedModel() {
    QVERIFY(show());
    QVERIFY(FindItem(root(), "scanStep")->isVisible());
    QMetaObject::invokeMethod(FindItem(root(), "scanButton"), "activated");
    found("DEV1", "GD_LED", "0");
    QTRY_VERIFY(FindItem(root(), "modelStep")->isVisible());
    QCOMPARE(text("modelButtonTitle"), QStringLiteral("Godox ML60Bi"));
    QCOMPARE(text("modelSummary"), QStringLiteral("2800–6500K, bi-colour"));
    QQuickItem* symbol = FindItem(root(), "modelButtonSymbol");
    QCOMPARE(symbol->property("name").toString(), QStringLiteral("chevron.up.chevron.down"));
    QVERIFY(symbol->property("valid").toBool());
    // The note in the footer's small type.
    QQuickItem* note = FindItem(root(), "changeLaterNote");
    QVERIFY(note->isVisible());
    QCOMPARE(note->property("font").value<QFont>().pixelSize(), 12);
    QVERIFY(FindItem(root(), "finishButton")->isEnabled());
  }

  void aVanishedChoiceFallsBack() {
    QVERIFY(show());
    QMetaObject::invokeMethod(FindItem(root(), "scanButton"), "activated");
    // Two lights make the page ask which one. DEV2 carries model 1, hence the SL60W title after
    // the click.
    found("DEV1|DEV2", "A|B", "0|1");
    QTRY_VERIFY(FindItem(root(), "chooseStep")->isVisible());
    click(FindItem(root(), "candidate-DEV2"));
    QTRY_VERIFY(FindItem(root(), "modelStep")->isVisible());
    QCOMPARE(text("modelButtonTitle"), QStringLiteral("Godox SL60W"));
    // The chosen light goes; the one left is taken with its own model.
    found("DEV1", "A", "-1");
    QTRY_COMPARE(text("modelButtonTitle"), QStringLiteral("Other Godox light"));
    // Two lights again, neither of them the one in use, so the page cannot pick for the user and
    // returns to the choice.
    found("DEV3|DEV4", "C|D", "0|0");
    QTRY_VERIFY(FindItem(root(), "chooseStep")->isVisible());
  }

  void thePopoverChoosesOnReturnAndOnAClickAndKeepsAHiddenSelection() {
    QVERIFY(show());
    QMetaObject::invokeMethod(FindItem(root(), "scanButton"), "activated");
    found("DEV1", "GD_LED", "0");
    QTRY_VERIFY(FindItem(root(), "modelStep")->isVisible());
    // An open popover lies in the window's overlay, beside the page.
    QQuickItem* popup = FindItem(view_->contentItem(), "popupChooser");
    QVERIFY(popup == nullptr || !popup->isVisible());

    click(FindItem(root(), "modelButton"));
    // The lookup sits inside the retried expression because the popover may not exist until the
    // button has opened it.
    QTRY_VERIFY((popup = FindItem(view_->contentItem(), "popupChooser")) != nullptr &&
                popup->isVisible());
    auto* chooser = popup->property("chooser").value<GodoxModelChooser*>();
    QVERIFY(chooser != nullptr);
    // A search that hides the selection keeps it in the popover.
    chooser->setQuery(QStringLiteral("sl60"));
    // Only row 1 matches "sl60", yet the selection stays at the hidden row 0 until a move takes it
    // to the first visible match.
    QCOMPARE(chooser->selection(), 0);
    chooser->move(1);
    QCOMPARE(chooser->selection(), 1);
    QTest::keyClick(view_.get(), Qt::Key_Return);
    QTRY_VERIFY(!popup->isVisible());
    QCOMPARE(text("modelButtonTitle"), QStringLiteral("Godox SL60W"));

    click(FindItem(root(), "modelButton"));
    QTRY_VERIFY(popup->isVisible());
    QQuickItem* row = nullptr;
    // Finding this row also shows that the earlier search did not carry over to the new opening,
    // since "sl60" matches SL60W alone.
    QTRY_VERIFY((row = FindItem(popup, "model-Other Godox light")) != nullptr);
    click(row);
    QTRY_VERIFY(!popup->isVisible());
    QCOMPARE(text("modelButtonTitle"), QStringLiteral("Other Godox light"));
  }

 private:
  template <class F>
  void get(void* lib, F& fn, const char* name) {
    // The cast checks nothing, so the function type of the member must agree with the symbol that
    // the name picks.
    fn = reinterpret_cast<F>(::dlsym(lib, name));
    QVERIFY(fn != nullptr);
  }
  // The scan ended with these candidates (rows split by '|').
  void found(const char* ids, const char* names, const char* models) {
    // Counts separators plus one: "DEV1|DEV2" gives 2 and "DEV1" gives 1. An empty string would
    // also give 1, so this helper cannot script a scan that found nothing.
    const QByteArray n = QByteArray::number(QByteArray(ids).count('|') + 1);
    answer_("lm_godox_pairing_busy", "0");
    answer_("lm_godox_candidate_count", n.constData());
    answer_("lm_godox_candidate_id", ids);
    answer_("lm_godox_candidate_name", names);
    answer_("lm_godox_candidate_rssi", "-48");
    answer_("lm_godox_candidate_model", models);
    notify();
  }
  // The engine's notification, from a thread of its own, and the refresh it queues.
  void notify() {
    QSignalSpy refreshed(&GodoxPairingStore::shared(), &GodoxPairingStore::changed);
    fire_(1);
    // The refresh is posted to the main thread, which is this one, so it runs only while wait
    // spins the event loop. A plain check straight after firing would still see the old state.
    QVERIFY(refreshed.wait(2000));
  }
  QString calls() {
    char* text = calls_();
    // Copied before the release below, as the stub hands over a heap string that the caller frees.
    const QString out = QString::fromUtf8(text);
    ::free(text);
    return out;
  }
  bool show() {
    view_ = std::make_unique<QQuickView>();
    return lumora::testing::ShowView(
        *view_,
        QUrl(QStringLiteral("qrc:/qt-project.org/imports/Lumora/AddLight/GodoxPairPanel.qml")),
        {{QStringLiteral("navigation"), QVariant::fromValue<QObject*>(&nav_)}});
  }
  QQuickItem* root() const { return view_->rootObject(); }
  QString text(const char* name) const {
    QQuickItem* item = FindItem(root(), QString::fromLatin1(name));
    return item != nullptr ? item->property("text").toString() : QString();
  }
  void click(QQuickItem* item) {
    QVERIFY(item != nullptr);
    // The click is sent in window coordinates, so the item's middle, (50, 20) for one of 100 by
    // 40, is mapped to the scene first.
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(view_.get(), Qt::LeftButton, {}, centre.toPoint());
  }

  // Declared before view_ and so destroyed after it, because the page holds a plain pointer to
  // this object.
  AddLightNavigation nav_;
  std::unique_ptr<QQuickView> view_;
  lumora_stub_reset_fn reset_ = nullptr;
  lumora_stub_answer_fn answer_ = nullptr;
  lumora_stub_count_fn count_ = nullptr;
  lumora_stub_calls_fn calls_ = nullptr;
  lumora_stub_godox_fire_fn fire_ = nullptr;
};

QTEST_MAIN(GodoxPairingStoreTest)
#include "godox_pairing_store_test.moc"
