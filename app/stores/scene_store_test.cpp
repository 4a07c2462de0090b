// The scene list and scene link stores over the stub engine's scene table.
#include "app/stores/scene_store.h"

#include <QtTest>

#include "app/stores/all_lights_store.h"
#include "app/stores/scene_link_store.h"
#include "testing/app_engine/stub_scenes.h"

using namespace lumora::app;

// The scene tests fill the stub's table first and make the store afterwards, because its
// constructor already reads the list. The link tests make the store at any point before the menu
// or prompt call, as it reads afresh each time.
class SceneStoreTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    lib_ = std::make_unique<NativeLib>(std::vector<std::string>{LUMORA_STUB_ENGINE});
    QVERIFY(lib_->isLoaded());
    stub_ = std::make_unique<lumora::testing::StubScenes>(lib_->library());
    QVERIFY(stub_->complete);
    // Starts each test with an empty call log and no scenes, so exact logs and counts come from
    // that test alone.
    stub_->reset();
    stub_->clear();
  }
  // The stores are locals of the tests and are gone by now, so their destructors could still
  // unregister through the binding.
  void cleanup() { lib_.reset(); }

  // The search starts at the number of scenes plus one and goes up. With "Scene 1" and "Scene 3"
  // it starts at 3, finds that taken and gives 4; the free 2 is not considered. "Evening" and
  // "scene 3" also start at 3, and as the comparison respects case, "Scene 3" is free.
  void theSuggestedNameSkipsTakenNames_data() {
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("suggested");
    QTest::newRow("no scenes") << QStringList{} << "Scene 1";
    QTest::newRow("1 and 3 taken") << QStringList{"Scene 1", "Scene 3"} << "Scene 4";
    QTest::newRow("case counts") << QStringList{"Evening", "scene 3"} << "Scene 3";
    QTest::newRow("count plus one free") << QStringList{"Scene 1", "Scene 2"} << "Scene 3";
  }
  void theSuggestedNameSkipsTakenNames() {
    QFETCH(QStringList, names);
    QFETCH(QString, suggested);
    for (int i = 0; i < names.size(); ++i) {
      // The ids only have to be different and not empty, since a scene without an id would be left
      // out and lower the count.
      stub_->add(QByteArray("scene-").append(QByteArray::number(i)).constData(),
                 names[i].toUtf8().constData(), 0, "");
    }
    SceneStore store(*lib_);
    QCOMPARE(store.count(), names.size());
    QCOMPARE(store.suggestedName(), suggested);
  }

  void itemsCarryTheEngineValues() {
    // Each light is written as icon:swatch, with commas between lights. The second one, 0:0, still
    // makes an item, so a light that is not present keeps its place in the card.
    stub_->add("scene-a", "Morning", 1, "3:0xFF112233,0:0");
    stub_->add("scene-b", "Night", 0, "");
    stub_->setActive("scene-b");
    SceneStore store(*lib_);
    QCOMPARE(store.scenes().size(), 2);
    const SceneItem& a = store.scenes()[0];
    QCOMPARE(a.id, QString("scene-a"));
    QCOMPARE(a.name, QString("Morning"));
    QCOMPARE(a.column, 1);
    QVERIFY(!a.isActive);
    QCOMPARE(a.lights, (QList<SceneLight>{{3, 0xFF112233u}, {0, 0}}));
    QVERIFY(store.scenes()[1].isActive);
    QVERIFY(store.scenes()[1].lights.isEmpty());
  }

  // Without the column function the list position decides, so the stored columns 1, 1, 0 turn into
  // 0, 1, 0. The lights are read only when the count, icon and swatch functions all exist: if one
  // is missing, the first scene has no lights rather than two half-filled ones, while its column
  // still comes from the engine.
  void missingFunctionsGiveTheNeutralValues_data() {
    QTest::addColumn<QString>("missing");
    QTest::addColumn<QList<int>>("columns");
    QTest::addColumn<int>("lightsOfFirst");
    QTest::newRow("no column function") << "lm_scene_column" << QList<int>{0, 1, 0} << 2;
    QTest::newRow("no swatch function") << "lm_scene_light_swatch" << QList<int>{1, 1, 0} << 0;
    QTest::newRow("no icon function") << "lm_scene_light_icon" << QList<int>{1, 1, 0} << 0;
  }
  void missingFunctionsGiveTheNeutralValues() {
    QFETCH(QString, missing);
    QFETCH(QList<int>, columns);
    QFETCH(int, lightsOfFirst);
    stub_->add("scene-a", "A", 1, "1:0xFF0000FF,2:0");
    stub_->add("scene-b", "B", 1, "1:0");
    stub_->add("scene-c", "C", 0, "");
    // The functions are removed before the store is made, as the constructor reads the list at
    // once.
    auto& t = lib_->tableForTests();
    if (missing == "lm_scene_column") t.lm_scene_column = nullptr;
    if (missing == "lm_scene_light_swatch") t.lm_scene_light_swatch = nullptr;
    if (missing == "lm_scene_light_icon") t.lm_scene_light_icon = nullptr;
    SceneStore store(*lib_);
    QList<int> got;
    for (const SceneItem& s : store.scenes()) got << s.column;
    QCOMPARE(got, columns);
    QCOMPARE(store.scenes()[0].lights.size(), lightsOfFirst);
  }

  void anEngineWithoutScenesGivesAnEmptyList() {
    stub_->add("scene-a", "A", 0, "");
    // The stub does hold a scene, but without the count function the store counts as unsupported
    // and never asks for it. The name search then starts from an empty list, at 1.
    lib_->tableForTests().lm_scene_count = nullptr;
    SceneStore store(*lib_);
    QVERIFY(!store.supported());
    QVERIFY(store.scenes().isEmpty());
    QCOMPARE(store.suggestedName(), QString("Scene 1"));
  }

  // The two scenes without an id stand in the middle, so this also shows that the loop skips them
  // and goes on instead of stopping at the first gap.
  void aSceneWithoutAnIdIsLeftOut() {
    stub_->add("scene-a", "A", 0, "");
    stub_->add("", "gone", 0, "");
    stub_->add("", "gone too", 1, "");
    stub_->add("scene-d", "D", 1, "");
    SceneStore store(*lib_);
    QStringList ids;
    for (const SceneItem& s : store.scenes()) ids << s.id;
    QCOMPARE(ids, (QStringList{"scene-a", "scene-d"}));
  }

  void eachNotificationRefreshesTheRestoreStateAndTheListOnTheMainThread() {
    AllLightsStore allLights(*lib_);
    SceneStore store(*lib_);
    store.setAllLights(&allLights);
    QThread* refreshedOn = nullptr;
    int refreshes = 0;
    // The direct connection runs the lambda on the thread that emits, so refreshedOn shows where
    // the refresh took place. A queued connection would bring the call to the main thread anyway
    // and prove nothing.
    connect(
        &store, &SceneStore::scenesChanged, this,
        [&] {
          refreshedOn = QThread::currentThread();
          ++refreshes;
        },
        Qt::DirectConnection);
    // The restore state alone changed: the engine announces it as a scene change.
    stub_->answer("lm_lights_blacked_out", "1");
    stub_->answer("lm_lights_restore_name", "Evening");
    // The constructor has already read the list once, so only the difference from here counts.
    const int readsBefore = stub_->count("lm_scene_count");
    // Sends three scene notices. None has refreshed anything when the call returns, as each is
    // only posted; once the event loop runs, all three refresh the list, with none merged.
    stub_->fire(0, 3);
    QCOMPARE(refreshes, 0);
    QTRY_COMPARE(refreshes, 3);
    QCOMPARE(refreshedOn, QThread::currentThread());
    QCOMPARE(stub_->count("lm_scene_count") - readsBefore, 3);
    // setAllLights tied this store to the scene store, so each scene refresh reads the restore
    // state again before it reads the list.
    QVERIFY(allLights.canRestore());
    QCOMPARE(allLights.restoreName(), QString("Evening"));
  }

  // ---- scene links ----

  void anEmptyFirstStepShowsNoPrompt() {
    // The source is number 1, supported, with a status and an action text, but no prompt is
    // scripted for it. The first step therefore gives no readable prompt: nothing is emitted and
    // none is kept.
    stub_->linkSource(1, 1, "Connected", "Set up");
    SceneLinkStore links(*lib_);
    QSignalSpy shown(&links, &SceneLinkStore::promptShown);
    links.runSceneLinkAction(SceneLinkSourceKind::obs);
    QCOMPARE(shown.count(), 0);
    QVERIFY(!links.shownPrompt());
  }

  // Both answers have to end the sequence: closing always does, and confirming does too when the
  // prompt's action text is empty.
  void aPromptWithoutAnActionEndsTheSequence_data() {
    QTest::addColumn<bool>("confirmed");
    QTest::newRow("closed") << false;
    QTest::newRow("answered as confirmed") << true;
  }
  void aPromptWithoutAnActionEndsTheSequence() {
    QFETCH(bool, confirmed);
    stub_->linkSource(1, 1, "", "Set up");
    stub_->linkPrompt(
        1, "",
        "{\"id\":\"obs-steps\",\"title\":\"Turn on OBS's server\",\"message\":\"1.\\n2.\","
        "\"action\":\"\",\"close\":\"OK\"}");
    // A next step is ready in the stub, so if the store went on after the answer, a second prompt
    // would show and the engine would be asked twice.
    stub_->linkPrompt(
        1, "obs-steps",
        "{\"id\":\"x\",\"title\":\"t\",\"message\":\"m\",\"action\":\"a\",\"close\":\"c\"}");
    SceneLinkStore links(*lib_);
    QSignalSpy shown(&links, &SceneLinkStore::promptShown);
    links.runSceneLinkAction(SceneLinkSourceKind::obs);
    QCOMPARE(shown.count(), 1);
    QCOMPARE(shown[0][0].toString(), QString("Turn on OBS's server"));
    QCOMPARE(shown[0][1].toString(), QString("1.\n2."));
    QCOMPARE(shown[0][2].toString(), QString());
    QCOMPARE(shown[0][3].toString(), QString("OK"));
    links.answerPrompt(confirmed);
    QCOMPARE(shown.count(), 1);
    QCOMPARE(stub_->count("lm_scene_link_run_action"), 1);
  }

  void confirmingTheRestartSendsOneRestartAndNothingElse() {
    stub_->linkSource(1, 1, "OBS is not set up", "Set up");
    stub_->linkPrompt(
        1, "",
        "{\"id\":\"obs-turn-on\",\"title\":\"Turn on\",\"message\":\"m\",\"action\":\"Turn On\","
        "\"close\":\"Cancel\"}");
    stub_->linkPrompt(1, "obs-turn-on",
                      "{\"id\":\"obs-restart\",\"title\":\"Restart "
                      "OBS\",\"message\":\"m\",\"action\":\"Restart\","
                      "\"close\":\"Later\"}");
    SceneLinkStore links(*lib_);
    QSignalSpy shown(&links, &SceneLinkStore::promptShown);
    links.runSceneLinkAction(SceneLinkSourceKind::obs);
    // Confirming the first prompt makes the store ask for the step after "obs-turn-on", which
    // brings the restart prompt as the second one shown.
    links.answerPrompt(true);
    QCOMPARE(shown.count(), 2);
    QCOMPARE(shown[1][2].toString(), QString("Restart"));
    // Clears the log, so the exact comparison below sees the restart confirmation alone.
    stub_->reset();
    links.answerPrompt(true);
    const QString calls = QString::fromStdString(stub_->calls());
    // The log holds one restart request and the release of its reply text. The reply is freed even
    // though the store does not read it.
    QCOMPARE(calls, QString("lm_scene_link_run_action(1|obs-restart),lm_string_free"));
    QCOMPARE(shown.count(), 2);
    // A later answer has no prompt to answer.
    links.answerPrompt(true);
    QCOMPARE(stub_->count("lm_scene_link_run_action"), 1);
  }

  // One bad element empties the whole answer: in the second row the first scene is complete, yet
  // the count is 0 because the other has no "linked". The types are strict too, so "yes" does not
  // pass for true. The last two rows fail earlier, as their text is no JSON array.
  void choicesReadOnlyWhenEveryElementIsWhole_data() {
    QTest::addColumn<QString>("json");
    QTest::addColumn<int>("count");
    QTest::newRow("two") << "[{\"id\":\"1\",\"name\":\"Cam\",\"linked\":true},"
                            "{\"id\":\"2\",\"name\":\"Desk\",\"linked\":false}]"
                         << 2;
    QTest::newRow("one without linked") << "[{\"id\":\"1\",\"name\":\"Cam\",\"linked\":true},"
                                           "{\"id\":\"2\",\"name\":\"Desk\"}]"
                                        << 0;
    QTest::newRow("linked as text") << "[{\"id\":\"1\",\"name\":\"Cam\",\"linked\":\"yes\"}]" << 0;
    QTest::newRow("malformed") << "[{\"id\":\"1\"" << 0;
    QTest::newRow("empty") << "" << 0;
  }
  void choicesReadOnlyWhenEveryElementIsWhole() {
    QFETCH(QString, json);
    QFETCH(int, count);
    stub_->linkRawChoices(1, json.toUtf8().constData());
    SceneLinkStore links(*lib_);
    const auto got = links.choices(SceneLinkSourceKind::obs, "scene-a");
    QCOMPARE(got.size(), count);
    // Compares the first element field by field, so "linked" has to arrive as true and not just be
    // present.
    if (count == 2) QCOMPARE(got[0], (SceneLinkChoiceItem{"1", "Cam", true}));
  }

  void theSubmenusFollowTheSupportedSources_data() {
    QTest::addColumn<int>("kivo");
    QTest::addColumn<int>("obs");
    QTest::addColumn<QStringList>("titles");
    // The status line comes first and the outside scenes follow. There is no action in between,
    // because this source's action text is empty.
    QTest::newRow("OBS alone") << 0 << 1 << QStringList{"Link to OBS scene>Connected|Cam|Desk"};
    QTest::newRow("both") << 1 << 1
                          << QStringList{"Link to Kivo scene>Open Kivo Studio",
                                         "Link to OBS scene>Connected|Cam|Desk"};
    QTest::newRow("none") << 0 << 0 << QStringList{};
  }
  void theSubmenusFollowTheSupportedSources() {
    QFETCH(int, kivo);
    QFETCH(int, obs);
    QFETCH(QStringList, titles);
    // The second argument says whether the source is supported. The texts are set in every row, so
    // a source left out is missing for lack of support and not for lack of content.
    stub_->linkSource(0, kivo, "", "Open Kivo Studio");
    stub_->linkSource(1, obs, "Connected", "");
    // The last argument is the light scene the outside scene is linked to, empty for none. It sets
    // only the check mark, which the titles do not show.
    stub_->linkChoice(1, "cam", "Cam", "scene-a");
    stub_->linkChoice(1, "desk", "Desk", "");
    SceneLinkStore links(*lib_);
    const QList<MenuEntry> items = links.menuItems("scene-a");
    QCOMPARE(MenuEntry::titles(items), titles);
  }

  void choosingAnOutsideSceneLinksOrUnlinksIt() {
    stub_->linkSource(1, 1, "Connected", "");
    stub_->linkChoice(1, "cam", "Cam", "scene-a");
    stub_->linkChoice(1, "desk", "Desk", "");
    SceneLinkStore links(*lib_);
    QSignalSpy changed(&links, &SceneLinkStore::changed);
    QList<MenuEntry> items = links.menuItems("scene-a");
    // The status line is child 0, so "Cam" is child 1 and "Desk" child 2; an action text would
    // move both down by one. The reference points into items and is valid only until items is
    // assigned again.
    const QList<MenuEntry>& sub = items[0].children;
    QVERIFY(!sub[0].enabled);
    QVERIFY(sub[1].checked);
    QVERIFY(!sub[2].checked);
    // Each entry toggles its own link: "Cam" was linked to the scene and comes off, "Desk" was not
    // and goes on.
    sub[1].run();
    sub[2].run();
    // The entries keep the marks from when they were built, so the change shows only in a new
    // menu. The assignment ends the list that sub refers to, so the checks go through items.
    items = links.menuItems("scene-a");
    QVERIFY(!items[0].children[1].checked);
    QVERIFY(items[0].children[2].checked);
    // The engine's notice reaches the observers on a later turn.
    stub_->fire(1, 1);
    // Asks for at least one notice and not an exact number, so the test does not depend on whether
    // the two toggles announce themselves as well.
    QTRY_VERIFY(changed.count() >= 1);
  }

 private:
  std::unique_ptr<NativeLib> lib_;
  std::unique_ptr<lumora::testing::StubScenes> stub_;
};

QTEST_MAIN(SceneStoreTest)
#include "scene_store_test.moc"
