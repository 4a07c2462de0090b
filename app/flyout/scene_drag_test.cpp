// Dragging scene cards in the grid's coordinator, with the engine's drop answers scripted in the
// stub: where the placeholder goes, the hint, leaving and coming back, and the drop.
#include <QtTest>
#include <string>

#include "app/flyout/scene_grid.h"
#include "testing/app_engine/stub_scenes.h"

using namespace lumora::app;

namespace {

SceneItem scene(const QString& id, int column) { return SceneItem{id, id, {}, column, false}; }

// The engine's drop-target word: the gap index and, from bit 15, the slot.
QByteArray dropWord(int gap, int slot) { return QByteArray::number(gap | (slot << 15)); }

const QRectF kVisible(0, 0, 450, 600);
const QSizeF kHint(80, 20);

}  // namespace

class SceneDragTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    lib_ = std::make_unique<NativeLib>(std::vector<std::string>{LUMORA_STUB_ENGINE});
    QVERIFY(lib_->isLoaded());
    stub_ = std::make_unique<lumora::testing::StubScenes>(lib_->library());
    QVERIFY(stub_->complete);
    stub_->reset();
    stub_->answer("lm_scene_move", "1");
    grid_ = std::make_unique<SceneGrid>(*lib_);
    grid_->apply({scene("a", 0), scene("b", 0), scene("c", 1)});
    // Column width 200: the left column at x 20, the right one at x 230; cards from y 18.
    grid_->setCardHeight("a", 140);
    grid_->setCardHeight("b", 100);
    grid_->setCardHeight("c", 100);
  }
  void cleanup() {
    grid_.reset();
    lib_.reset();
  }

  void aDropOnItsOwnPlaceSendsNoMove() {
    QVERIFY(grid_->beginDrag("a", 60, 60));
    grid_->dragMoved(60, 62, kVisible, kHint);
    // Over the placeholder, which stands where the card was: nothing asked.
    QCOMPARE(stub_->count("lm_scene_drop_target"), 0);
    QCOMPARE(grid_->gap(), grid_->home());
    QVERIFY(!grid_->drop());
    grid_->endDrag();
    QCOMPARE(stub_->count("lm_scene_move"), 0);
    QCOMPARE(grid_->shownColumns(), (QList<QStringList>{{"a", "b"}, {"c"}}));
  }

  void theSlotFollowsTheEnginesAnswer_data() {
    QTest::addColumn<double>("y");
    QTest::addColumn<int>("slot");
    QTest::newRow("lower half of the top card") << 90.0 << 1;
    QTest::newRow("upper half of the top card") << 40.0 << 0;
  }
  void theSlotFollowsTheEnginesAnswer() {
    QFETCH(double, y);
    QFETCH(int, slot);
    stub_->answer("lm_scene_drop_column", "1");
    stub_->answer("lm_scene_drop_target", dropWord(slot, slot).constData());
    QVERIFY(grid_->beginDrag("a", 60, 60));
    grid_->dragMoved(300, y, kVisible, kHint);
    // The other cards of the column under the pointer, as (top, height), and no dragged index.
    const std::string sent = "lm_scene_drop_target(1|-1|" + QByteArray::number(y).toStdString() +
                             "|18|100)";
    QVERIFY2(stub_->calls().find(sent) != std::string::npos, stub_->calls().c_str());
    QCOMPARE(grid_->gap(), (SceneGrid::Place{1, slot}));
    QCOMPARE(grid_->shownColumns()[1].indexOf(SceneGrid::kPlaceholderId), slot);
    // The placeholder is the dragged card's height.
    QCOMPARE(grid_->frameOf(SceneGrid::kPlaceholderId)->height(), 140.0);

    QVERIFY(grid_->drop());
    QVERIFY(stub_->calls().find("lm_scene_move") != std::string::npos);
    QCOMPARE(grid_->columns()[1].indexOf("a"), slot);
    grid_->endDrag();
    QVERIFY(!grid_->shownColumns()[1].contains(SceneGrid::kPlaceholderId));
  }

  void anEmptyColumnGivesSlotZero() {
    grid_->apply({scene("a", 0), scene("b", 0)});
    stub_->answer("lm_scene_drop_column", "1");
    stub_->answer("lm_scene_drop_target", "0");
    QVERIFY(grid_->beginDrag("b", 60, 200));
    grid_->dragMoved(300, 40, kVisible, kHint);
    QVERIFY(stub_->calls().find("lm_scene_drop_target(0|-1|40)") != std::string::npos);
    QCOMPARE(grid_->gap(), (SceneGrid::Place{1, 0}));
  }

  void holdingStillOverThePlaceholderKeepsTheGap() {
    stub_->answer("lm_scene_drop_column", "1");
    stub_->answer("lm_scene_drop_target", dropWord(1, 1).constData());
    QVERIFY(grid_->beginDrag("a", 60, 60));
    grid_->dragMoved(300, 90, kVisible, kHint);
    QCOMPARE(grid_->gap(), (SceneGrid::Place{1, 1}));
    const int asked = stub_->count("lm_scene_drop_target");
    // The placeholder now lies below c, from y 128; the engine would say slot 0 here.
    stub_->answer("lm_scene_drop_target", dropWord(0, 0).constData());
    grid_->dragMoved(300, 150, kVisible, kHint);
    QCOMPARE(stub_->count("lm_scene_drop_target"), asked);
    QCOMPARE(grid_->gap(), (SceneGrid::Place{1, 1}));
  }

  void leavingSendsItHomeAndReentryFollowsAgain() {
    stub_->answer("lm_scene_drop_column", "1");
    stub_->answer("lm_scene_drop_target", dropWord(0, 0).constData());
    QVERIFY(grid_->beginDrag("b", 60, 200));
    grid_->dragMoved(300, 30, kVisible, kHint);
    QCOMPARE(grid_->gap(), (SceneGrid::Place{1, 0}));
    QVERIFY(grid_->hintShown());
    grid_->dragExited();
    QCOMPARE(grid_->gap(), grid_->home());
    QCOMPARE(grid_->shownColumns()[0], (QStringList{"a", SceneGrid::kPlaceholderId}));
    QVERIFY(!grid_->hintShown());
    QVERIFY(!grid_->drop());
    grid_->dragMoved(300, 30, kVisible, kHint);
    QCOMPARE(grid_->gap(), (SceneGrid::Place{1, 0}));
  }

  void theHintFlipsAboveNearTheBottomAndStaysInside() {
    stub_->answer("lm_scene_drop_column", "1");
    stub_->answer("lm_scene_drop_target", dropWord(0, 0).constData());
    // Pressed 40 down and 20 in from the left of a (20, 18, 200, 140): the image reaches 50
    // above and 110 below the pointer, its middle 80 to the right.
    QVERIFY(grid_->beginDrag("a", 40, 58));
    grid_->dragMoved(300, 100, kVisible, kHint);
    QCOMPARE(grid_->hintY(), 100 + 110 + 4.0);
    QCOMPARE(grid_->hintX(), 300 + 80 - 40.0);
    // Near the bottom it goes over the image; at the right edge it stays inside.
    grid_->dragMoved(440, 550, kVisible, kHint);
    QCOMPARE(grid_->hintY(), 550 - 50 - 4 - 20.0);
    QCOMPARE(grid_->hintX(), 450 - 80.0);
    // No room either way: as low as it fits.
    grid_->dragMoved(440, 560, QRectF(0, 520, 450, 60), kHint);
    QCOMPARE(grid_->hintY(), 560.0);
  }

  void aDragThatBeganElsewhereChangesNothing() {
    const auto before = grid_->shownColumns();
    grid_->dragMoved(300, 90, kVisible, kHint);
    grid_->dragExited();
    QVERIFY(!grid_->drop());
    grid_->endDrag();
    QCOMPARE(grid_->shownColumns(), before);
    QCOMPARE(stub_->count("lm_scene_drop_target"), 0);
    QVERIFY(!grid_->beginDrag(SceneGrid::kPlaceholderId, 0, 0));
    QVERIFY(!grid_->beginDrag("unknown", 0, 0));
  }

  void withoutTheLayoutFunctionsNoDragStarts() {
    lib_->tableForTests().lm_scene_drop_column = nullptr;
    QVERIFY(!grid_->canMove());
    QVERIFY(!grid_->beginDrag("a", 60, 60));
    QVERIFY(grid_->draggingIdText().isEmpty());
  }

  void aRefusedMoveLeavesTheColumns() {
    stub_->answer("lm_scene_move", "0");
    stub_->answer("lm_scene_drop_column", "1");
    stub_->answer("lm_scene_drop_target", dropWord(0, 0).constData());
    QVERIFY(grid_->beginDrag("a", 60, 60));
    grid_->dragMoved(300, 30, kVisible, kHint);
    QVERIFY(!grid_->drop());
    grid_->endDrag();
    QCOMPARE(grid_->shownColumns(), (QList<QStringList>{{"a", "b"}, {"c"}}));
  }

 private:
  std::unique_ptr<NativeLib> lib_;
  std::unique_ptr<lumora::testing::StubScenes> stub_;
  std::unique_ptr<SceneGrid> grid_;
};

QTEST_GUILESS_MAIN(SceneDragTest)
#include "scene_drag_test.moc"
