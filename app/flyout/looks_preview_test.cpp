// The Looks picture over the stub engine's scripted snapshots, on virtual time: where the face
// region dots sit and which are offered, the dots' leaving grace, the editor popover's rules and
// reactions, the region hint's counter and the one-second flash, and the picture in the pane.
#include "app/flyout/looks/looks_preview.h"

#include <dlfcn.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QQuickItem>
#include <QQuickView>
#include <QtTest>
#include <memory>

#include "app/engine/native_lib.h"
#include "app/flyout/flyout_model.h"
#include "app/flyout/looks/looks_regions.h"
#include "app/stores/app_navigation.h"
#include "app/stores/light_store.h"
#include "app/stores/looks_lighting_store.h"
#include "testing/app_engine/stub_engine.h"
#include "testing/app_looks/looks_flyout_view.h"
#include "testing/app_looks/snapshot_fixture.h"
#include "testing/app_looks/stub_lighting.h"
#include "testing/app_looks/virtual_looks_clock.h"
#include "testing/qt/quick_items.h"

using namespace lumora::app;
using lumora::testing::FindItem;
using lumora::testing::FindShownItem;
using lumora::testing::ScriptedCameraPermission;
using lumora::testing::ScriptedLooksCamera;
using lumora::testing::SnapshotDocument;
using lumora::testing::Text;
using lumora::testing::TheStub;
using lumora::testing::VirtualLooksClock;

namespace {

// Outlines from JSON text: [[[x, y], ...], ...] per region.
Outlines OutlinesOf(const char* json) {
  Outlines out;
  for (const QJsonValue& region : QJsonDocument::fromJson(json).array()) {
    QList<QList<QList<double>>> outlines;
    for (const QJsonValue& outline : region.toArray()) {
      QList<QList<double>> points;
      for (const QJsonValue& point : outline.toArray()) {
        QList<double> numbers;
        for (const QJsonValue& n : point.toArray()) numbers << n.toDouble();
        points << numbers;
      }
      outlines << points;
    }
    out << outlines;
  }
  return out;
}

QList<LightingRegion> Regions(std::initializer_list<bool> interactive) {
  QList<LightingRegion> out;
  int i = 0;
  for (bool on : interactive) out << LightingRegion{QStringLiteral("Region %1").arg(i++), on, 0};
  return out;
}

QJsonArray InteractiveRegions() {
  QJsonArray out;
  for (const char* name : {"Forehead", "Left cheek", "Right cheek"}) {
    out.append(QJsonObject{
        {"name", name}, {"interactive", true}, {"highlight", 0}, {"reading", QJsonValue()}});
  }
  return out;
}

QVariantMap Dot(int region, double x, double y) {
  return {{QString::number(region), QVariantMap{{"x", x}, {"y", y}, {"diameter", 40.0}}}};
}

bool Near(double a, double b) { return std::fabs(a - b) < 0.01; }

}  // namespace

class LooksPreviewTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    lib_ = std::make_unique<NativeLib>(std::vector<std::string>{LUMORA_STUB_ENGINE});
    QVERIFY(lib_->isLoaded());
    void* l = lib_->library();
    lightsClear_ =
        reinterpret_cast<lumora_stub_lights_clear_fn>(::dlsym(l, "lumora_stub_lights_clear"));
    lightAdd_ = reinterpret_cast<lumora_stub_light_add_fn>(::dlsym(l, "lumora_stub_light_add"));
    answer_ = reinterpret_cast<lumora_stub_answer_fn>(::dlsym(l, "lumora_stub_answer"));
    QVERIFY(lightsClear_ != nullptr && lightAdd_ != nullptr && answer_ != nullptr);
  }

  void init() {
    TheStub().reset();
    TheStub().clear();
    lightsClear_();
    lightAdd_("mock-dimmer");
    looks_ = std::make_unique<LooksLightingStore>(
        LooksLightingStore::Ports{&lumora::testing::StubNative(), &camera_, &permission_, &clock_});
    lights_ = std::make_unique<LightStore>(*lib_);
    model_ = std::make_unique<FlyoutModel>(*lights_, navigation_, *lib_);
    model_->setLooksStore(looks_.get());
    model_->setLooksAvailable(looks_->hasPane());
    counter_ = LooksPreviewState::kHintShows;
    written_.clear();
  }

  void cleanup() {
    view_.reset();
    state_.reset();
    model_.reset();
    lights_.reset();
    looks_.reset();
    camera_.frame.reset();
  }

  void theTrackedFaceIsProjectedOntoThePicture_data() {
    QTest::addColumn<QSize>("frame");
    QTest::addColumn<QSizeF>("view");
    QTest::addColumn<QByteArray>("outlines");  // one region
    QTest::addColumn<bool>("dot");
    QTest::addColumn<QPointF>("centre");
    QTest::addColumn<double>("diameter");
    // s = 300 / 720: the frame is 533.33 wide, offset by -116.67, and not offset vertically.
    QTest::newRow("fills and centres")
        << QSize(1280, 720) << QSizeF(300, 300) << QByteArray("[[[[0,0],[0.1,0.1]]]]") << true
        << QPointF(-90, 15) << std::sqrt(53.333 * 30);
    QTest::newRow("whole frame") << QSize(1280, 720) << QSizeF(300, 300)
                                 << QByteArray("[[[[0,0],[1,1]]]]") << true << QPointF(150, 150)
                                 << std::sqrt(533.333 * 300);
    QTest::newRow("one and three numbers ignored")
        << QSize(100, 100) << QSizeF(100, 100)
        << QByteArray("[[[[0.5],[0.1,0.1,0.1],[0.4,0.4],[0.6,0.6],[0.9,0.9,0.9]]]]") << true
        << QPointF(50, 50) << 20.0;
    QTest::newRow("outlines share a box")
        << QSize(100, 100) << QSizeF(100, 100) << QByteArray("[[[[0.2,0.2]],[[0.4,0.6]]]]") << true
        << QPointF(30, 40) << std::sqrt(20.0 * 40);
    QTest::newRow("only malformed points")
        << QSize(100, 100) << QSizeF(100, 100) << QByteArray("[[[[0.5],[0.1,0.2,0.3]]]]") << false
        << QPointF() << 0.0;
    QTest::newRow("on a horizontal line")
        << QSize(100, 100) << QSizeF(100, 100) << QByteArray("[[[[0.1,0.5],[0.9,0.5]]]]") << false
        << QPointF() << 0.0;
    QTest::newRow("on a vertical line")
        << QSize(100, 100) << QSizeF(100, 100) << QByteArray("[[[[0.5,0.1],[0.5,0.9]]]]") << false
        << QPointF() << 0.0;
    QTest::newRow("no outlines") << QSize(100, 100) << QSizeF(100, 100) << QByteArray("[[]]")
                                 << false << QPointF() << 0.0;
  }
  void theTrackedFaceIsProjectedOntoThePicture() {
    QFETCH(QSize, frame);
    QFETCH(QSizeF, view);
    QFETCH(QByteArray, outlines);
    QFETCH(bool, dot);
    QFETCH(QPointF, centre);
    QFETCH(double, diameter);
    LightingTrackedFace face;
    face.width = frame.width();
    face.height = frame.height();
    // A region before it that has no dot keeps the index of this one at 1.
    face.regions = OutlinesOf("[[]]") + OutlinesOf(outlines.constData());
    const FaceAdjustmentPoints points = LooksRegions::projectedPoints(face, view);
    QCOMPARE(points.count(0), size_t(0));
    QCOMPARE(points.count(1), size_t(dot ? 1 : 0));
    if (!dot) return;
    const FaceAdjustmentPoint p = points.at(1);
    QVERIFY2(Near(p.centre.x(), centre.x()) && Near(p.centre.y(), centre.y()),
             qPrintable(QStringLiteral("%1, %2").arg(p.centre.x()).arg(p.centre.y())));
    QVERIFY2(std::fabs(p.diameter - diameter) < 0.05, qPrintable(QString::number(p.diameter)));
  }

  void onlyInteractiveDotsInsideTheEdgesAreOffered() {
    const QSizeF view(100, 80);
    FaceAdjustmentPoints points;
    points[0] = {QPointF(7, 7), 10};      // exactly 7 from two edges: kept
    points[1] = {QPointF(6.9, 40), 10};   // dropped
    points[2] = {QPointF(93, 73), 10};    // exactly 7 from the far edges: kept
    points[3] = {QPointF(50, 73.1), 10};  // dropped
    points[4] = {QPointF(50, 40), 10};    // not interactive: dropped
    points[6] = {QPointF(50, 40), 10};    // no such region: dropped
    points[-1] = {QPointF(50, 40), 10};   // dropped
    const FaceAdjustmentPoints kept =
        LooksRegions::visiblePoints(points, Regions({true, true, true, true, false, true}), view);
    QCOMPARE(kept.size(), size_t(2));
    QVERIFY(kept.count(0) == 1 && kept.count(2) == 1);

    // The hint points just below the lowest dot; the first of equals wins.
    FaceAdjustmentPoints low;
    low[0] = {QPointF(20, 40), 10};
    low[1] = {QPointF(60, 50), 10};
    low[2] = {QPointF(80, 50), 10};
    const auto anchor = LooksRegions::hintAnchor(low, view);
    QVERIFY(anchor.has_value());
    QCOMPARE(*anchor, QPointF(0.6, 57.0 / 80));
    QVERIFY(!LooksRegions::hintAnchor({}, view).has_value());
  }

  void aLeftDotStaysForAGraceOfAFifthOfASecond() {
    LooksRegionHover hover;
    hover.setStore(looks_.get());
    hover.enter(1);
    hover.leave(1);
    QCOMPARE(hover.hoveredRegion(), 1);
    QCOMPARE(hover.leavingRegion(), 1);
    clock_.advance(199);
    QCOMPARE(hover.hoveredRegion(), 1);
    clock_.advance(1);
    QCOMPARE(hover.hoveredRegion(), -1);
    QCOMPARE(hover.leavingRegion(), -1);

    // Back within the grace: the dot never goes.
    hover.enter(2);
    hover.leave(2);
    clock_.advance(150);
    hover.enter(2);
    clock_.advance(500);
    QCOMPARE(hover.hoveredRegion(), 2);

    // Straight onto another dot: the emphasis moves at once, no grace waits.
    hover.leave(2);
    hover.enter(3);
    QCOMPARE(hover.hoveredRegion(), 3);
    QCOMPARE(hover.leavingRegion(), -1);
    clock_.advance(500);
    QCOMPARE(hover.hoveredRegion(), 3);
    QCOMPARE(hover.emphasised(0), 3);

    // A hovered dot that goes away clears the hover at once; focus then emphasises.
    hover.setFocusedRegion(1);
    hover.gone(3);
    QCOMPARE(hover.hoveredRegion(), -1);
    QCOMPARE(hover.emphasised(0), 1);
    hover.setFocusedRegion(-1);
    QCOMPARE(hover.emphasised(0), 0);
  }

  void aLightEditorOpensOnlyWhileLightingWithSliders_data() {
    QTest::addColumn<int>("step");
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("opens");
    QTest::newRow("lighting") << 4 << "" << true;
    QTest::newRow("measuring") << 3 << "" << false;
    QTest::newRow("getting ready") << 1 << "" << false;
    QTest::newRow("without sliders") << 4 << "noSliders" << false;
    QTest::newRow("without its disc") << 4 << "noDisc" << false;
    QTest::newRow("not in the light store") << 4 << "strangeLight" << false;
  }
  void aLightEditorOpensOnlyWhileLightingWithSliders() {
    QFETCH(int, step);
    QFETCH(QString, change);
    QFETCH(bool, opens);
    QJsonObject doc = SnapshotDocument(1);
    QString id = QStringLiteral("mock-dimmer");
    if (change == "noSliders") doc["canAdjustSliders"] = false;
    if (change == "noDisc") doc["discs"] = QJsonArray();
    if (change == "strangeLight") {
      id = QStringLiteral("lamp-elsewhere");
      doc["discs"] = QJsonArray{QJsonObject{{"id", id}, {"x", 10}, {"y", 20}, {"queued", false}}};
    }
    QVERIFY(lighting(doc));
    state_->setStep(step);
    TheStub().clear();
    state_->showLight(id, QPointF(150, 40));
    QCOMPARE(state_->editorKind(), opens ? 0 : -1);
    QCOMPARE(TheStub().Words().contains("selectRegion||-1"), opens);
    if (!opens) return;
    // It points at the disc, its arrow on the top edge in the upper half.
    QCOMPARE(state_->editorAnchor(), QPointF(0.5, 0.2));
    QVERIFY(state_->editorArrowTop());
    // An area without width or height still gives a finite anchor.
    state_->setSize(QSizeF(0, 0));
    QCOMPARE(state_->editorAnchor(), QPointF(150, 40));
    // A step change closes it, and the store hears of it.
    state_->setStep(3);
    QCOMPARE(state_->editorKind(), -1);
    QVERIFY(!looks_->activeEditor().has_value());
    QVERIFY(TheStub().Words().contains("closeLight||0"));
  }

  void aRegionEditorClosesWhenTheEngineMovesItsSelection() {
    QJsonObject doc = SnapshotDocument(1);
    doc["regions"] = InteractiveRegions();
    QVERIFY(lighting(doc));
    TheStub().clear();
    state_->setSimulatedPoints(Dot(0, 100, 150));
    state_->showRegion(0);
    const QString id = state_->editorId();
    QVERIFY(!id.isEmpty());
    QCOMPARE(TheStub().Words(), QStringList{"selectRegion|" + id + "|0"});
    // Without a point it points at the face's dot; the lower half puts the arrow at the bottom.
    QCOMPARE(state_->editorAnchor(), QPointF(1.0 / 3, 0.75));
    QVERIFY(!state_->editorArrowTop());

    doc["regionEditorId"] = id;
    doc["selectedRegion"] = 0;
    QVERIFY(publish(doc, 2));
    QCOMPARE(state_->editorId(), id);
    // Another editor's selection moving leaves this one open.
    doc["regionEditorId"] = "7B8F2C9E-0000-4000-8000-000000000000";
    doc["selectedRegion"] = 1;
    QVERIFY(publish(doc, 3));
    QCOMPARE(state_->editorId(), id);
    TheStub().clear();
    doc["regionEditorId"] = id;
    QVERIFY(publish(doc, 4));
    QCOMPARE(state_->editorId(), QString());
    QCOMPARE(TheStub().Words(), QStringList{"closeRegion|" + id + "|0"});

    // A light editor closes when its disc goes.
    state_->showLight(QStringLiteral("mock-dimmer"));
    QCOMPARE(state_->editorKind(), 0);
    doc["discs"] = QJsonArray();
    QVERIFY(publish(doc, 5));
    QCOMPARE(state_->editorKind(), -1);

    // Dismissing a popover that showed an older editor leaves the newer one open.
    state_->showRegion(1);
    const QString older = state_->editorId();
    // Without a point and without the face's dot it points at the centre.
    QCOMPARE(state_->editorAnchor(), QPointF(0.5, 0.5));
    state_->showRegion(2);
    state_->dismissEditor(older);
    QCOMPARE(state_->editorRegion(), 2);
    state_->dismissEditor(state_->editorId().toLower());
    QCOMPARE(state_->editorKind(), -1);
  }

  void theSimulatedFacePicksARegionAndTheCameraForgetsItsDots() {
    QJsonObject doc = SnapshotDocument(1);
    doc["source"] = "Simulated";
    doc["regions"] = InteractiveRegions();
    QVERIFY(lighting(doc));
    // The face says a click picks a region only over an engine without the face points.
    QVERIFY(!state_->picksRegions());
    const camera::LightingNative unbound(std::vector<std::string>{});
    LooksLightingStore bare(LooksLightingStore::Ports{&unbound, &camera_, &permission_, &clock_});
    LooksPreviewState older;
    older.setStore(&bare);
    QVERIFY(older.picksRegions());

    state_->setSimulatedPoints(Dot(2, 60, 50));
    state_->willPickRegion();
    QVERIFY(state_->awaitingSimulatedRegion());
    doc["selectedRegion"] = 2;
    QVERIFY(publish(doc, 2));
    QVERIFY(!state_->awaitingSimulatedRegion());
    QCOMPARE(state_->editorRegion(), 2);
    QCOMPARE(state_->editorAnchor(), QPointF(0.2, 0.25));
    // The camera forgets the simulated face's dots.
    doc["source"] = "Camera";
    QVERIFY(publish(doc, 3));
    QVERIFY(state_->simulatedPoints().empty());
    // Only the lighting step waits for a pick.
    state_->setStep(3);
    state_->willPickRegion();
    QVERIFY(!state_->awaitingSimulatedRegion());
  }

  void theHintShowsThreeTimesThenTheDotsFlashForASecond() {
    QJsonObject doc = SnapshotDocument(1);
    doc["source"] = "Simulated";
    doc["regions"] = InteractiveRegions();
    QVERIFY(lighting(doc));
    for (int shown = 1; shown <= 3; ++shown) {
      state_->appeared();
      QVERIFY(state_->dotsHintPending());
      state_->showHint(QPointF(0.4, 0.8));
      QVERIFY(state_->showsRegionHint());
      QCOMPARE(state_->regionHintAnchor(), QPointF(0.4, 0.8));
      QVERIFY(!state_->dotsHintPending());
      state_->hintShown();
      QCOMPARE(state_->regionHintShowsRemaining(), 3 - shown);
      state_->setShowsRegionHint(false);  // its close button
    }
    QCOMPARE(written_, (QList<int>{2, 1, 0}));
    state_->appeared();
    state_->showHint(QPointF(0.4, 0.8));
    QVERIFY(!state_->showsRegionHint());
    QVERIFY(!state_->regionHintPending());
    QVERIFY(state_->showsDotsBriefly());
    clock_.advance(999);
    QVERIFY(state_->showsDotsBriefly());
    clock_.advance(1);
    QVERIFY(!state_->showsDotsBriefly());
    QCOMPARE(written_.size(), 3);

    // Leaving the lighting step hides the flash at once.
    state_->appeared();
    state_->showHint(QPointF(0.4, 0.8));
    QVERIFY(state_->showsDotsBriefly());
    state_->setStep(3);
    QVERIFY(!state_->showsDotsBriefly());
  }

  void theHintWaitsForAMeasurementAndEndsWithAClick() {
    QJsonObject doc = SnapshotDocument(1);
    doc["source"] = "Simulated";
    doc["regions"] = InteractiveRegions();
    QVERIFY(lighting(doc));
    QVERIFY(!state_->regionHintPending());
    // A measurement that does not add to the count asks nothing.
    doc["successfulMeasurements"] = 1;
    QVERIFY(publish(doc, 2));
    QVERIFY(!state_->regionHintPending());
    doc["successfulMeasurements"] = 2;
    QVERIFY(publish(doc, 3));
    QVERIFY(state_->regionHintPending());
    // No hint while an editor is open.
    state_->showRegion(0);
    QVERIFY(!state_->dotsHintPending());
    state_->closeEditor(state_->editorId());
    QVERIFY(state_->dotsHintPending());
    // The first click on a dot ends the hint for good.
    state_->showHint(QPointF(0.5, 0.5));
    state_->select(1, Dot(1, 30, 40));
    QVERIFY(!state_->showsRegionHint());
    QVERIFY(!state_->regionHintPending());
    QCOMPARE(state_->regionHintShowsRemaining(), 0);
    QCOMPARE(written_, QList<int>{0});
    QCOMPARE(state_->editorRegion(), 1);
    QCOMPARE(state_->editorAnchor(), QPointF(0.1, 0.2));
    doc["successfulMeasurements"] = 3;
    QVERIFY(publish(doc, 4));
    QVERIFY(!state_->regionHintPending());
  }

  void aCameraDotClickNeedsAFaceYoungerThanASecond_data() {
    QTest::addColumn<double>("faceAge");
    QTest::addColumn<bool>("opens");
    QTest::newRow("0.5 s") << 0.5 << true;
    QTest::newRow("1 s") << 1.0 << false;
    QTest::newRow("2 s") << 2.0 << false;
  }
  void aCameraDotClickNeedsAFaceYoungerThanASecond() {
    QFETCH(double, faceAge);
    QFETCH(bool, opens);
    const double now = clock_.wallNow();
    QJsonObject doc = SnapshotDocument(1);
    doc["regions"] = InteractiveRegions();
    doc["trackedFace"] = lumora::testing::TrackedFace(1280, 720, now - faceAge);
    camera_.frame = camera::CameraFrameInfo{"cam-1", 1280, 720, now};
    QVERIFY(lighting(doc));
    state_->select(0, Dot(0, 50, 50));
    QCOMPARE(state_->editorRegion(), opens ? 0 : -1);
    QCOMPARE(state_->regionHintShowsRemaining(), opens ? 0 : 3);
  }

  void theCameraDotsFollowTheTrackedFaceWhileLighting() {
    const double now = clock_.wallNow();
    QJsonObject doc = SnapshotDocument(1);
    doc["regions"] = InteractiveRegions();
    doc["trackedFace"] = lumora::testing::TrackedFace(1280, 720, now);
    camera_.frame = camera::CameraFrameInfo{"cam-1", 1280, 720, now};
    QVERIFY(lighting(doc));
    QVERIFY(publish(doc, 2));
    QVERIFY(looks_->regionDotsFace().has_value());
    // The face's box (0.1, 0.2)-(0.3, 0.4) of a 1280 x 720 frame that fills 300 x 200.
    const FaceAdjustmentPoints points = state_->cameraPoints();
    QCOMPARE(points.size(), size_t(1));
    QVERIFY(Near(points.at(0).centre.x(), -27.78 + 0.2 * 355.56));
    QVERIFY(Near(points.at(0).centre.y(), 60));
    // In camera mode the hint waits for a tracked face.
    state_->appeared();
    QVERIFY(looks_->cameraStatus().tracked);
    QVERIFY(state_->dotsHintPending());
    // Other steps, or a camera format not yet verified: no dots.
    state_->setStep(3);
    QVERIFY(state_->cameraPoints().empty());
    state_->setStep(4);
    QCOMPARE(state_->cameraPoints().size(), size_t(1));
    doc["isCameraFormatVerified"] = false;
    QVERIFY(publish(doc, 3));
    QVERIFY(state_->cameraPoints().empty());
  }

  void thePaneShowsThePictureItsDotsHintAndEditor() {
    answer_("lm_setting_get_int", "3");
    QJsonObject doc = SnapshotDocument(1);
    doc["source"] = "Simulated";
    doc["regions"] = InteractiveRegions();
    QVERIFY(show());
    publish(doc, 1);
    LooksPreviewState* state = nullptr;
    QTRY_VERIFY((state = findState()) != nullptr);
    QTRY_COMPARE(state->step(), 4);
    QCOMPARE(state->regionHintShowsRemaining(), 3);
    // The picture carries each light's type icon, by light id.
    QQuickItem* preview = shown("preview");
    QVERIFY(preview != nullptr);
    QTRY_COMPARE(preview->property("icons").toMap().keys(), QStringList{"mock-dimmer"});
    // The face reports its dots: the dot layer shows them and asks for the hint below them.
    state->setSimulatedPoints(Dot(1, 200, 100));
    QQuickItem* dot = nullptr;
    QTRY_VERIFY((dot = shown("regionDot-1")) != nullptr);
    QObject* hint = popup("regionHint");
    QVERIFY(hint != nullptr);
    QTRY_VERIFY(hint->property("opened").toBool());
    // It hangs below the point just under the dot.
    QVERIFY(!hint->property("above").toBool());
    QCOMPARE(hint->property("target").toPointF(), QPointF(200, 107));
    QCOMPARE(state->regionHintShowsRemaining(), 2);
    QVERIFY(TheStub().count("lm_setting_set_int") >= 1);
    QQuickItem* text = overlayItem("regionHintText");
    QVERIFY(text != nullptr);
    QCOMPARE(text->property("text").toString(),
             QString("Click a dot on your face to adjust the lighting there."));
    // While the hint shows, every dot does; none is selected, so none is ringed.
    QQuickItem* face = shown("regionDotFace-1");
    QVERIFY(face != nullptr);
    QCOMPARE(face->opacity(), 1.0);
    QVERIFY(shown("regionRing-1") == nullptr);
    click(overlayItem("regionHintClose"));
    QTRY_VERIFY(!hint->property("opened").toBool());
    QVERIFY(!state->showsRegionHint());
    // The dot fades out once nothing shows it.
    QTRY_COMPARE(face->opacity(), 0.0);

    // A click on the dot opens the region's editor in the popover.
    TheStub().clear();
    click(dot);
    QTRY_COMPARE(state->editorRegion(), 1);
    QObject* editor = popup("editorPopover");
    QTRY_VERIFY(editor->property("opened").toBool());
    // A dot in the upper half: the popover sits above it while the window has room there.
    QVERIFY(editor->property("above").toBool());
    QCOMPARE(editor->property("target").toPointF(), QPointF(200, 100));
    QTRY_VERIFY(overlayItem("regionEditor") != nullptr);
    const QString id = state->editorId();
    QVERIFY(TheStub().Words().contains("selectRegion|" + id + "|1"));
    QCOMPARE(state->regionHintShowsRemaining(), 0);

    // The engine moving the selection under its id closes the popover.
    doc["regionEditorId"] = id;
    doc["selectedRegion"] = 2;
    publish(doc, 2);
    QTRY_VERIFY(!editor->property("opened").toBool());
    QTRY_VERIFY(overlayItem("regionEditor") == nullptr);
    QVERIFY(TheStub().Words().contains("closeRegion|" + id + "|0"));
  }

  // The region mixer takes its size from its panel and, opened on the rightmost area of the
  // picture, lies wholly inside the flyout, where its buttons take clicks.
  void theRegionMixerOnTheRightStaysInsideTheFlyout() {
    QJsonObject doc = SnapshotDocument(1);
    doc["source"] = "Simulated";
    doc["regions"] = InteractiveRegions();
    doc["canSetRegionTone"] = true;
    doc["canSetRegionColour"] = true;
    QVERIFY(show());
    publish(doc, 1);
    LooksPreviewState* state = nullptr;
    QTRY_VERIFY((state = findState()) != nullptr);
    QTRY_COMPARE(state->step(), 4);
    QQuickItem* preview = shown("preview");
    QVERIFY(preview != nullptr);
    state->setSimulatedPoints(Dot(2, preview->width() - 12, 60));
    QQuickItem* dot = nullptr;
    QTRY_VERIFY((dot = shown("regionDot-2")) != nullptr);
    // The first-use hint, if it shows, goes first.
    state->setShowsRegionHint(false);
    QTRY_VERIFY(!popup("regionHint")->property("visible").toBool());

    click(dot);
    QTRY_COMPARE(state->editorRegion(), 2);
    doc["regionEditorId"] = state->editorId();
    doc["selectedRegion"] = 2;
    publish(doc, 2);
    QObject* editor = popup("editorPopover");
    QTRY_VERIFY(editor->property("opened").toBool());
    QQuickItem* mixer = nullptr;
    QTRY_VERIFY((mixer = overlayItem("regionEditor")) != nullptr && mixer->isEnabled());
    QTRY_VERIFY(editor->property("width").toDouble() >= mixer->width());
    const auto* body = qvariant_cast<QQuickItem*>(editor->property("background"));
    QVERIFY(body != nullptr);
    for (const QQuickItem* item : {body, static_cast<const QQuickItem*>(mixer)}) {
      const QRectF box = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
      QVERIFY2(box.width() > 300 && box.left() >= 0 && box.right() <= view_->width(),
               qPrintable(QStringLiteral("%1 + %2 in %3")
                              .arg(box.left())
                              .arg(box.width())
                              .arg(view_->width())));
    }

    TheStub().clear();
    click(FindShownItem(mixer, "tone-Cool"));
    QCOMPARE(TheStub().Words(), QStringList{"regionTone|Cool|2"});
    click(FindShownItem(mixer, "colourDisclosure"));
    QQuickItem* apply = nullptr;
    QTRY_VERIFY((apply = FindShownItem(mixer, "applyColour")) != nullptr);
    TheStub().clear();
    click(apply);
    QCOMPARE(TheStub().Words(), QStringList{"regionColour|2:100.0|210"});
  }

 private:
  // A state over the store on the lighting step with `doc`, at 300 x 200, its counter in memory.
  bool lighting(const QJsonObject& doc) {
    navigation_.setFlyoutVisible(true);
    looks_->setLooksVisible(true, &navigation_);
    if (!publish(doc, doc["revision"].toInteger())) return false;
    if (looks_->looksStep() != LooksStep::lighting) return false;
    state_ = std::make_unique<LooksPreviewState>();
    state_->setCounter({[this] { return counter_; },
                        [this](int v) {
                          counter_ = v;
                          written_ << v;
                        }});
    state_->setStore(looks_.get());
    state_->setFlyout(model_.get());
    state_->setStep(4);
    state_->setSize(QSizeF(300, 200));
    return true;
  }

  bool publish(QJsonObject doc, qint64 revision) {
    doc["revision"] = revision;
    TheStub().publish(Text(doc).constData(), 1);
    return QTest::qWaitFor([&] { return looks_->state().revision == revision; }, 5000);
  }

  bool show() {
    view_ = lumora::testing::ShowLooksFlyout(*model_, navigation_, *looks_);
    return view_ != nullptr;
  }

  LooksPreviewState* findState() const {
    QQuickItem* preview = view_ ? FindItem(view_->rootObject(), "preview") : nullptr;
    return preview != nullptr ? preview->findChild<LooksPreviewState*>("previewState") : nullptr;
  }
  QQuickItem* shown(const char* name) const {
    return lumora::testing::FindShownItem(view_->rootObject(), name);
  }
  // Popups draw in the window's overlay.
  QQuickItem* overlayItem(const char* name) const { return FindItem(view_->contentItem(), name); }
  QObject* popup(const char* name) const {
    QQuickItem* preview = FindItem(view_->rootObject(), "preview");
    return preview != nullptr ? preview->findChild<QObject*>(name) : nullptr;
  }

  void click(QQuickItem* target) { lumora::testing::ClickCentre(*view_, target); }

  VirtualLooksClock clock_;
  ScriptedLooksCamera camera_;
  ScriptedCameraPermission permission_;
  AppNavigation navigation_;
  std::unique_ptr<NativeLib> lib_;
  std::unique_ptr<LooksLightingStore> looks_;
  std::unique_ptr<LightStore> lights_;
  std::unique_ptr<FlyoutModel> model_;
  std::unique_ptr<LooksPreviewState> state_;
  std::unique_ptr<QQuickView> view_;
  int counter_ = 3;
  QList<int> written_;
  lumora_stub_lights_clear_fn lightsClear_ = nullptr;
  lumora_stub_light_add_fn lightAdd_ = nullptr;
  lumora_stub_answer_fn answer_ = nullptr;
};

QTEST_MAIN(LooksPreviewTest)
#include "looks_preview_test.moc"
