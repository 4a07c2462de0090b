// The scene, scene-link and scene-draft wrappers against the stub engine, with slots dropped
// where a case needs an engine without a function.
#include <dlfcn.h>

#include <QtTest>
#include <memory>

#include "app/engine/native_lib.h"
#include "testing/app_engine/stub_engine.h"

using namespace lumora::app;

namespace {

using Target = NativeLib::SceneDropTarget;

}  // namespace

// Checks what the scene wrappers send to the stub engine and how they read its answers. init()
// gives each case a new NativeLib and a reset stub; a case then scripts answers, calls wrappers
// and compares results, call counts or the log from calls(). Missing functions are acted out by
// setting a table slot to null, or by loading a second stub build that lacks optional functions.
// These declarations make the types known to Qt's meta-type system, which QTest::addColumn and
// QFETCH need for the data-driven drop target test.
Q_DECLARE_METATYPE(QList<QRectF>)
Q_DECLARE_METATYPE(std::optional<int32_t>)
Q_DECLARE_METATYPE(std::optional<lumora::app::NativeLib::SceneDropTarget>)

class NativeLibScenesTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    // A binding of its own per case, so dropped slots do not leak into the next one.
    lib_ = std::make_unique<NativeLib>(std::vector<std::string>{LUMORA_STUB_ENGINE});
    // A failure here makes Qt Test skip the case, so the pointers looked up below are not used
    // unset.
    QVERIFY(lib_->isLoaded());
    void* l = lib_->library();
    reinterpret_cast<lumora_stub_reset_fn>(::dlsym(l, "lumora_stub_reset"))();
    answer_ = reinterpret_cast<lumora_stub_answer_fn>(::dlsym(l, "lumora_stub_answer"));
    count_ = reinterpret_cast<lumora_stub_count_fn>(::dlsym(l, "lumora_stub_count"));
    calls_ = reinterpret_cast<lumora_stub_calls_fn>(::dlsym(l, "lumora_stub_calls"));
  }

  // answer is the packed number the stub returns. sent is the argument list expected in the log:
  // count, dragged, y, then top and height for each card.
  void dropTargetSendsTopsAndHeightsAndDecodesTheAnswer_data() {
    QTest::addColumn<double>("y");
    QTest::addColumn<QList<QRectF>>("cards");
    QTest::addColumn<std::optional<int32_t>>("dragged");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("sent");
    QTest::addColumn<std::optional<Target>>("expected");
    // The cards are 40 high with gaps of 10, so their middles lie at 20, 70 and 120. The rows
    // below place y just above the second middle (69) or below the third (125).
    const QList<QRectF> three{{0, 0, 100, 40}, {0, 50, 100, 40}, {0, 100, 100, 40}};
    // Without a dragged card -1 is sent. The answer 0 is a valid target with both numbers 0, not a
    // missing one.
    QTest::newRow("no cards") << 12.0 << QList<QRectF>{} << std::optional<int32_t>() << "0"
                              << "0|-1|12" << std::optional(Target{0, 0, false});
    // The answer is 1 + 32768 + 1073741824 = 1073774593; the last term is bit 30, which has to
    // come back as true.
    QTest::newRow("the second card just above its own middle")
        << 69.0 << three << std::optional<int32_t>(1) << QString::number(1 | (1 << 15) | (1 << 30))
        << "3|1|69|0|40|50|40|100|40" << std::optional(Target{1, 1, true});
    QTest::newRow("the second card below the third's middle")
        << 125.0 << three << std::optional<int32_t>(1) << QString::number(3 | (2 << 15))
        << "3|1|125|0|40|50|40|100|40" << std::optional(Target{3, 2, false});
    // A negative answer has to become nullopt and not be unpacked into numbers.
    QTest::newRow("no target") << 1.0 << three << std::optional<int32_t>() << "-1"
                               << "3|-1|1|0|40|50|40|100|40" << std::optional<Target>();
  }
  void dropTargetSendsTopsAndHeightsAndDecodesTheAnswer() {
    QFETCH(double, y);
    QFETCH(QList<QRectF>, cards);
    QFETCH(std::optional<int32_t>, dragged);
    QFETCH(QString, answer);
    QFETCH(QString, sent);
    QFETCH(std::optional<Target>, expected);
    // The QByteArray from toUtf8() lives only until the end of this statement, so the stub can use
    // the pointer during this call alone.
    answer_("lm_scene_drop_target", answer.toUtf8().constData());
    QCOMPARE(lib_->sceneDropTarget(y, cards, dragged), expected);
    QVERIFY2(calls().contains("lm_scene_drop_target(" + sent + ")"), qPrintable(calls()));
  }

  // The same call is made with and without the toggle slot. The apply count goes from 0 to 1 only
  // after the slot is dropped, so the two functions are not both called.
  void toggleAppliesWhereTheEngineCannotToggle() {
    lib_->sceneToggle(QStringLiteral("scene-1"));
    QCOMPARE(count_("lm_scene_toggle"), 1);
    QCOMPARE(count_("lm_scene_apply"), 0);
    lib_->tableForTests().lm_scene_toggle = nullptr;
    lib_->sceneToggle(QStringLiteral("scene-1"));
    QCOMPARE(count_("lm_scene_apply"), 1);
  }

  // Keeps column 0 apart from "no such function", which plain integers would mix up.
  void columnIsAbsentWithoutTheEngineFunction() {
    answer_("lm_scene_column", "0");
    QCOMPARE(lib_->sceneColumn(QStringLiteral("scene-1")), std::optional<int32_t>(0));
    lib_->tableForTests().lm_scene_column = nullptr;
    QCOMPARE(lib_->sceneColumn(QStringLiteral("scene-1")), std::optional<int32_t>());
  }

  void draftsNeedAllTenFunctions() {
    QVERIFY(lib_->supportsSceneDrafts());
    lib_->tableForTests().lm_scene_preview_restore_room = nullptr;
    QVERIFY(!lib_->supportsSceneDrafts());
  }

  // No answer is scripted for the row ids, so the stub returns null for them. The list must still
  // have two entries, one for each counted row.
  void rowIdsReadTheCountOnceAndKeepNullAsEmpty() {
    answer_("lm_scene_draft_row_count", "2");
    QCOMPARE(lib_->sceneDraftRowLightIds(QStringLiteral("draft1")), (QList<QString>{"", ""}));
    QCOMPARE(count_("lm_scene_draft_row_count"), 1);
    QCOMPARE(count_("lm_scene_draft_row_light_id"), 2);
    answer_("lm_scene_draft_addable_count", "0");
    QVERIFY(lib_->sceneDraftAddableLightIds(QStringLiteral("draft1")).isEmpty());
    QCOMPARE(count_("lm_scene_draft_addable_light_id"), 0);
  }

  void textsAreCopiedAndReleased() {
    answer_("lm_scene_draft_save", "scene-0000abcd");
    answer_("lm_scene_link_choices", "[]");
    // Only the difference is compared, so releases made before this point do not matter.
    const int freedBefore = count_("lm_string_free");
    QCOMPARE(lib_->sceneDraftSave(QStringLiteral("draft1")), QString("scene-0000abcd"));
    QCOMPARE(lib_->sceneLinkChoicesJSON(1, QStringLiteral("scene-1")), QString("[]"));
    QCOMPARE(count_("lm_string_free") - freedBefore, 2);
    // A null answer reads as empty text.
    QCOMPARE(lib_->sceneLinkStatusText(0), QString());
  }

  void flagsAreNonZeroAnswers() {
    answer_("lm_scene_move", "1");
    answer_("lm_scene_draft_can_save", "0");
    QVERIFY(lib_->sceneMove(QStringLiteral("scene-1"), 1, 0));
    QVERIFY(!lib_->sceneDraftCanSave(QStringLiteral("draft1")));
    lib_->tableForTests().lm_scene_move = nullptr;
    QVERIFY(!lib_->sceneMove(QStringLiteral("scene-1"), 1, 0));
  }

  // The functions are called directly here, so the test frees the token itself and passes plain
  // char texts. Dropping the cancel slot afterwards affects only the next sceneDraftLifecycle()
  // call, since the first result holds copies of the pointers.
  void theLifecycleNeedsBeginCancelAndRelease() {
    const auto lifecycle = lib_->sceneDraftLifecycle();
    QVERIFY(lifecycle.has_value());
    answer_("lm_scene_draft_begin", "draft7");
    char* token = lifecycle->begin("");
    QCOMPARE(QString::fromUtf8(token), QString("draft7"));
    lifecycle->free(token);
    lifecycle->cancel("draft7");
    QCOMPARE(count_("lm_scene_draft_cancel"), 1);
    lib_->tableForTests().lm_scene_draft_cancel = nullptr;
    QVERIFY(!lib_->sceneDraftLifecycle().has_value());
  }

  void unboundDraftReadsAreNeutral() {
    // This build still counts as loaded although the draft and drop target functions are not
    // bound, so missing optional functions do not make the engine unusable.
    NativeLib required({LUMORA_STUB_ENGINE_REQUIRED});
    QVERIFY(required.isLoaded());
    QCOMPARE(
        required.sceneDraftGetDouble(QStringLiteral("d"), QStringLiteral("l"), PropId::brightness),
        0.0);
    QCOMPARE(required.sceneDraftGetString(QStringLiteral("d"), QStringLiteral("l"), PropId::shape),
             QString());
    QVERIFY(!required.supportsSceneDrafts());
    QVERIFY(!required.sceneDraftLifecycle().has_value());
    QVERIFY(!required.sceneDropTarget(0, {}, std::nullopt).has_value());
  }

 private:
  // The stub's buffer is released with std::free after copying, so reading the log does not change
  // the lm_string_free count.
  QString calls() const {
    char* text = calls_();
    QString out = QString::fromUtf8(text);
    std::free(text);
    return out;
  }

  std::unique_ptr<NativeLib> lib_;
  lumora_stub_answer_fn answer_ = nullptr;
  lumora_stub_count_fn count_ = nullptr;
  lumora_stub_calls_fn calls_ = nullptr;
};

// The guiless main creates a QCoreApplication, which is enough here: QRectF belongs to Qt Core and
// no window is opened.
QTEST_GUILESS_MAIN(NativeLibScenesTest)
#include "native_lib_scenes_test.moc"
