// The scene draft store over the stub engine's drafts, whose begin a test can hold.
#include "app/stores/scene_draft_store.h"

#include <QtTest>
#include <chrono>
#include <thread>

#include "testing/app_engine/stub_scenes.h"

using namespace lumora::app;

namespace {

// Counts the places in the call log where the name starts. A match can be the start of a longer
// entry, so "lm_scene_draft_cancel" also counts "lm_scene_draft_cancel(draft1)"; pass the argument
// too to count one draft alone.
int countOf(const std::string& calls, const std::string& name) {
  int n = 0;
  for (size_t at = calls.find(name); at != std::string::npos; at = calls.find(name, at + 1)) ++n;
  return n;
}

}  // namespace

// Each test drives one store over a freshly reset stub. A draft lands through the event loop, so a
// test checks the opening state directly after open() and waits with QTRY for whatever the landing
// brings.
class SceneDraftStoreTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    lib_ = std::make_unique<NativeLib>(std::vector<std::string>{LUMORA_STUB_ENGINE});
    QVERIFY(lib_->isLoaded());
    stub_ = std::make_unique<lumora::testing::StubScenes>(lib_->library());
    QVERIFY(stub_->complete);
    stub_->reset();
    stub_->draftsClear();
    stub_->lightsClear();
    live_.clear();
    // The order matters: live_[2] is "back", the light the tests expect to be addable.
    for (const char* id : {"key", "fill", "back"}) {
      live_.append(std::make_shared<NativeLight>(stub_->lightAdd(id), *lib_));
    }
    // The draft lists "fill", "gone" and "key". No light named "gone" was made above, so three
    // listed ids become two rows, and "back" is left over as addable.
    stub_->draftScript("Evening", "fill,gone,key", "back", 0);
    store_ = std::make_unique<NativeSceneDraftStore>(*lib_);
    // The store asks for the lights through this function, which reads live_ at the time of the
    // call. It captures the fixture, so the store has to go before live_ is emptied.
    store_->setLiveLights([this] { return live_; });
  }
  // Lifts the hold first, so that a begin left held by a test that stopped early can finish. The
  // store and the lights then go before the binding they were made over.
  void cleanup() {
    stub_->draftHold(0);
    store_.reset();
    live_.clear();
    lib_.reset();
  }

  void anOpenShowsAtOnceAndFillsInWhenItLands() {
    store_->open("scene-a");
    QVERIFY(store_->isOpen());
    QVERIFY(!store_->isNew());
    // No event has been processed since open(), so the editor is open but still has no draft id or
    // rows.
    QVERIFY(store_->draftId().isEmpty());
    QVERIFY(store_->rows().isEmpty());
    QTRY_COMPARE(store_->draftId(), QString("draft1"));
    QCOMPARE(store_->name(), QString("Evening"));
    QVERIFY(store_->canSave());
    // Rows in the engine's order; an id with no live light is skipped.
    QCOMPARE(store_->rows().size(), 2);
    QCOMPARE(store_->rows()[0]->id(), QString("fill"));
    QCOMPARE(store_->rows()[1]->id(), QString("key"));
    QVERIFY(store_->rows()[0]->isDraftRow());
    QCOMPARE(store_->addable(), QList<NativeLight*>{live_[2].get()});
    const std::string calls = stub_->calls();
    QVERIFY(calls.find("lm_scene_draft_begin(scene-a)") != std::string::npos);
    // Landed while the editor is off screen: the preview waits.
    QCOMPARE(countOf(calls, "lm_scene_preview_suspend"), 1);
  }

  void opensThatDoNothing_data() {
    QTest::addColumn<bool>("withoutLifecycle");
    QTest::addColumn<int>("opens");
    QTest::addColumn<int>("begins");
    QTest::newRow("no draft lifecycle") << true << 1 << 0;
    QTest::newRow("a second open while opening") << false << 2 << 1;
  }
  void opensThatDoNothing() {
    QFETCH(bool, withoutLifecycle);
    QFETCH(int, opens);
    QFETCH(int, begins);
    // The entry is removed after the store was made, so this relies on open() looking at the table
    // when it is called. Without a way to cancel a draft, none may be begun and the editor stays
    // closed.
    if (withoutLifecycle) lib_->tableForTests().lm_scene_draft_cancel = nullptr;
    // The first open asks for a new scene and the second for "scene-b". That isNew() still holds
    // at the end shows that the second one did not replace the first.
    for (int i = 0; i < opens; ++i) store_->open(i == 0 ? QString() : QString("scene-b"));
    QCOMPARE(store_->isOpen(), !withoutLifecycle);
    if (!withoutLifecycle) QTRY_VERIFY(!store_->draftId().isEmpty());
    QCOMPARE(countOf(stub_->calls(), "lm_scene_draft_begin"), begins);
    QVERIFY(store_->isNew());
  }

  void anEmptyLandingClosesTheEditor() {
    // With a null name the begin lands without a draft. The editor, open since the call, closes
    // again, and since there is no draft id nothing is sent to cancel.
    stub_->draftScript(nullptr, "", "", 0);
    store_->open({});
    QVERIFY(store_->isOpen());
    QTRY_VERIFY(!store_->isOpen());
    QVERIFY(store_->draftId().isEmpty());
    QCOMPARE(countOf(stub_->calls(), "lm_scene_draft_cancel"), 0);
  }

  void aCancelBeforeTheLandingPutsTheLateDraftAway() {
    stub_->draftHold(1);
    store_->open({});
    // The store has no draft id yet, so the engine's draft can only be cancelled after it lands.
    // The editor closes at once all the same, and the late landing must not open it again.
    store_->cancel();
    QVERIFY(!store_->isOpen());
    stub_->draftHold(0);
    QTRY_VERIFY(stub_->calls().find("lm_scene_draft_cancel(draft1)") != std::string::npos);
    QVERIFY(!store_->isOpen());
    QVERIFY(store_->draftId().isEmpty());
    // A new open after it works as usual.
    store_->open({});
    // The abandoned begin used up "draft1", so the next one gets "draft2".
    QTRY_COMPARE(store_->draftId(), QString("draft2"));
  }

  void rowsKeepTheirObjectsAcrossRefreshes() {
    store_->open({});
    QTRY_COMPARE(store_->rows().size(), 2);
    // Compared by pointer further down: adding "back" puts it in front and moves this row from
    // index 0 to 1, and the row must stay the same object through that, the removal and a plain
    // refresh.
    NativeLight* fill = store_->rows()[0];
    store_->addLight("back");
    QCOMPARE(store_->rows().size(), 3);
    QCOMPARE(store_->rows()[0]->id(), QString("back"));
    QCOMPARE(store_->rows()[1], fill);
    QVERIFY(store_->addable().isEmpty());
    store_->removeLight("back");
    QCOMPARE(store_->rows().size(), 2);
    QCOMPARE(store_->rows()[0], fill);
    QCOMPARE(store_->addable(), QList<NativeLight*>{live_[2].get()});
    store_->refresh();
    QCOMPARE(store_->rows()[0], fill);
  }

  void draftRowsWriteTheDraftAndIgnoreLiveChanges() {
    // Caps property 22, the number seen in the draft write below, at 80, so the 95 set on the row
    // comes back as 80.
    stub_->draftLimit(22, 80);
    store_->open({});
    QTRY_COMPARE(store_->rows().size(), 2);
    NativeLight* row = store_->rows()[0];
    QCOMPARE(row->brightness(), 50.0);
    row->setBrightness(95);
    // The engine limits it, and the row shows the limited value at once.
    QCOMPARE(row->brightness(), 80.0);
    QVERIFY(stub_->calls().find("lm_scene_draft_set_double(draft1 fill 22") != std::string::npos);
    row->setIsOn(false);
    QVERIFY(!row->isOn());
    QCOMPARE(row->powerState(), 0);
    // Taken as a baseline, since earlier steps may have read the live lights. The refresh after it
    // must add no live read, which shows that the row gets its value from the draft.
    const int liveReads = countOf(stub_->calls(), "lm_light_get_double");
    row->refresh(PropId::brightness);
    QCOMPARE(row->brightness(), 80.0);
    QCOMPARE(countOf(stub_->calls(), "lm_light_get_double"), liveReads);
  }

  void theNameIsTheEngineStoredOne() {
    store_->open({});
    QTRY_VERIFY(!store_->draftId().isEmpty());
    // The store shows what the engine kept and not what was typed: the outer spaces are gone, and
    // a name of one space ends up empty, which blocks saving.
    store_->setName("  Late ");
    QCOMPARE(store_->name(), QString("Late"));
    QVERIFY(store_->canSave());
    store_->setName(" ");
    QCOMPARE(store_->name(), QString());
    QVERIFY(!store_->canSave());
  }

  void saving() {
    store_->open({});
    QTRY_VERIFY(!store_->draftId().isEmpty());
    store_->setName("");
    store_->save();
    // Nothing to save: the editor stays.
    QVERIFY(store_->isOpen());
    QCOMPARE(countOf(stub_->calls(), "lm_scene_preview_restore_room"), 0);
    store_->setName("Kept");
    store_->save();
    QVERIFY(!store_->isOpen());
    QVERIFY(store_->rows().isEmpty());
    // Saving closes the editor and drops the rows but leaves the name readable.
    QCOMPARE(store_->name(), QString("Kept"));
    QCOMPARE(countOf(stub_->calls(), "lm_scene_preview_restore_room"), 1);
  }

  void onScreenSuspendsAndResumes() {
    store_->setOnScreen(true);
    store_->open({});
    QTRY_VERIFY(!store_->draftId().isEmpty());
    QCOMPARE(countOf(stub_->calls(), "lm_scene_preview_suspend"), 0);
    // Repeating the current state sends nothing: of these three calls only the first false
    // suspends the preview.
    store_->setOnScreen(true);
    store_->setOnScreen(false);
    store_->setOnScreen(false);
    QCOMPARE(countOf(stub_->calls(), "lm_scene_preview_suspend"), 1);
    // Empties the log, so the positions compared below belong to the return to the screen alone:
    // the preview resumes before the rows are read again.
    stub_->reset();
    store_->setOnScreen(true);
    const std::string calls = stub_->calls();
    QCOMPARE(countOf(calls, "lm_scene_preview_resume"), 1);
    QVERIFY(calls.find("lm_scene_preview_resume") < calls.find("lm_scene_draft_row_count"));
  }

  void theQuitCancelWaitsForTheQueue_data() {
    QTest::addColumn<bool>("held");
    QTest::newRow("a draft open") << false;
    QTest::newRow("a begin still held") << true;
  }
  void theQuitCancelWaitsForTheQueue() {
    QFETCH(bool, held);
    if (held) stub_->draftHold(1);
    store_->open({});
    if (!held) QTRY_VERIFY(!store_->draftId().isEmpty());
    std::thread release;
    if (held) {
      // cancelBeforeQuit() blocks the main thread until the begin has landed, so the hold has to
      // be lifted from another thread. The delay gives the main thread time to be waiting by then.
      release = std::thread([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        stub_->draftHold(0);
      });
    }
    // The shell's quit sequence around it.
    lib_->table().lm_scene_links_stop();
    store_->cancelBeforeQuit();
    lib_->table().lm_shutdown();
    if (release.joinable()) release.join();
    // Cancelled before the call returned, the late landing of a held begin included.
    const std::string calls = stub_->calls();
    QCOMPARE(countOf(calls, "lm_scene_draft_cancel(draft1)"), 1);
    QVERIFY(calls.find("lm_scene_links_stop") < calls.find("lm_scene_draft_cancel(draft1)"));
    QVERIFY(calls.find("lm_scene_draft_cancel(draft1)") < calls.find("lm_shutdown"));
    // Lets anything still queued for the main thread run after the shutdown. It must neither
    // cancel the draft a second time nor bring its id back.
    QTest::qWait(50);
    QCoreApplication::processEvents();
    QCOMPARE(countOf(stub_->calls(), "lm_scene_draft_cancel"), 1);
    QVERIFY(store_->draftId().isEmpty());
  }

  void nothingOpenNothingToCancelAtQuit() {
    store_->cancelBeforeQuit();
    QCOMPARE(countOf(stub_->calls(), "lm_scene_draft_cancel"), 0);
  }

 private:
  std::unique_ptr<NativeLib> lib_;
  std::unique_ptr<lumora::testing::StubScenes> stub_;
  std::unique_ptr<NativeSceneDraftStore> store_;
  QList<std::shared_ptr<NativeLight>> live_;
};

QTEST_MAIN(SceneDraftStoreTest)
#include "scene_draft_store_test.moc"
