// The Looks store against the stub engine, on virtual time with a scripted camera and
// permission: the engine link (revisions, queued callbacks, the words of showing and hiding),
// the camera status and region-dots face, the steps, editors and the flyout pin.
#include <dlfcn.h>

#include <QtTest>
#include <memory>

#include "app/stores/looks_lighting_store.h"
#include "testing/app_looks/snapshot_fixture.h"
#include "testing/app_looks/stub_lighting.h"
#include "testing/app_looks/virtual_looks_clock.h"

using namespace lumora::app;
using lumora::testing::ScriptedCameraPermission;
using lumora::testing::ScriptedLooksCamera;
using lumora::testing::SnapshotDocument;
using lumora::testing::Text;
using lumora::testing::TheStub;
using lumora::testing::VirtualLooksClock;
using Problem = LooksCameraStatus::Problem;

namespace {

const camera::LightingNative& Native() { return lumora::testing::StubNative(); }

// One store over the stub with its own clock, camera and permission.
struct Rig {
  VirtualLooksClock clock;
  ScriptedLooksCamera camera;
  ScriptedCameraPermission permission;
  AppNavigation navigation;
  // Declared last so that it is destroyed first: the store was given pointers to the clock, camera
  // and permission above.
  std::unique_ptr<LooksLightingStore> store;

  Rig() {
    // The stub is shared by the whole process, so words recorded by an earlier test or another Rig
    // have to go before this store sends its own.
    TheStub().clear();
    store = std::make_unique<LooksLightingStore>(
        LooksLightingStore::Ports{&Native(), &camera, &permission, &clock});
  }
  // Publishes the document through the stub's callback thread and lets the main thread read it.
  void publish(const QJsonObject& document, int times = 1) {
    // The callbacks arrive queued, so the store's state is unchanged until processEvents runs. One
    // document can be announced several times.
    TheStub().publish(Text(document).constData(), times);
    QCoreApplication::processEvents();
  }
  void show() {
    // The navigation already shows the Looks tab when the store is told, so both agree from the
    // start.
    navigation.setFlyoutTab(AppNavigation::FlyoutTab::looks);
    navigation.setFlyoutVisible(true);
    store->setLooksVisible(true, &navigation);
  }
  // A live frame of the selected camera, `age` seconds old.
  void frame(double age, int width = 640, int height = 480, const char* id = "cam-1") {
    // A negative age stamps the frame in the future. The frame stays in place and grows older as
    // the clock advances, until a test sets another.
    camera.frame = camera::CameraFrameInfo{id, width, height, clock.wallNow() - age};
  }
};

QJsonObject Lighting(qint64 revision) {
  QJsonObject doc = SnapshotDocument(revision);
  // Without a need to measure, the store goes to the lighting step, where the preview runs and no
  // step pins the flyout.
  doc["needsMeasurement"] = false;
  return doc;
}

}  // namespace

// Each test drives a store through published documents, camera frames and clock steps, then checks
// its state and the words the stub recorded, written as command|text|number. After a publish,
// advance(0) lets the pass due at once run, and further passes follow every 0.3 s, so the times in
// the tests are sums of the advances. Documents need a new revision each time, or the store drops
// them.
class LightingStoreTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    // When this slot fails, QtTest runs none of the tests, so a stub that did not load is reported
    // once, here.
    QVERIFY(TheStub().library != nullptr && TheStub().publish && TheStub().words);
    QVERIFY(Native().command && Native().snapshot && Native().setChanged);
  }

  void aSameRevisionIsDroppedThoughFieldsDiffer() {
    Rig rig;
    QSignalSpy changed(rig.store.get(), &LooksLightingStore::stateChanged);
    // A new store already stands at revision 0, so this document counts as seen and its headline
    // is not taken.
    QJsonObject zero = SnapshotDocument(0);
    zero["headline"] = "new";
    rig.publish(zero);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(rig.store->state().headline, QString());
    rig.publish(SnapshotDocument(1));
    QJsonObject again = SnapshotDocument(1);
    again["headline"] = "other";
    rig.publish(again);
    // One signal for three documents: only the step from 0 to 1 was a change.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(rig.store->state().headline, QString());
  }

  void twoQueuedCallbacksReadTwiceAndSyncOnce() {
    Rig rig;
    rig.show();
    QJsonObject doc = Lighting(4);
    doc["canApplyDefault"] = true;
    doc["defaultPresetId"] = "daylight";
    // Building and showing the store may have read snapshots already, so the reads are counted
    // from here.
    const int reads = TheStub().count("lm_lighting_snapshot");
    // Both callbacks are queued before the event loop runs, so both reads find the same revision
    // 4.
    TheStub().publish(Text(doc).constData(), 2);
    QCoreApplication::processEvents();
    QCOMPARE(TheStub().count("lm_lighting_snapshot") - reads, 2);
    // The first read takes revision 4 and applies the default; the second finds the revision
    // unchanged and sends nothing more.
    QCOMPARE(TheStub().Words().count("activateDefault||0"), 1);
    QCOMPARE(rig.store->looksStep(), std::optional(LooksStep::lighting));
  }

  void anUnreadableSnapshotKeepsTheOldOne() {
    Rig rig;
    rig.publish(SnapshotDocument(3));
    // Revision 4 is newer than 3, so it is the missing tolerance, and not the revision check, that
    // keeps it out.
    QJsonObject broken = SnapshotDocument(4);
    broken.remove("colourTolerancePercent");
    rig.publish(broken);
    QCOMPARE(rig.store->state().revision, 3);
  }

  void showingAndHidingSendTheirWordsOnce() {
    Rig rig;
    // 2 is denied, which is why opening also sends cameraAccessDenied with 1.
    rig.permission.value = 2;
    rig.show();
    // Showing what is already shown sends no second flyoutOpen.
    rig.store->setLooksVisible(true, &rig.navigation);
    QCOMPARE(rig.camera.activations, 1);
    QCOMPARE(TheStub().Words(), (QStringList{"flyoutOpen||0", "cameraAccessDenied||1"}));
    rig.store->setLooksVisible(false, &rig.navigation);
    rig.store->setLooksVisible(true, &rig.navigation);
    // The camera is activated once for the store, not once per showing, while flyoutOpen goes out
    // again after each hide.
    QCOMPARE(rig.camera.activations, 1);
    QCOMPARE(TheStub().Words().count("flyoutOpen||0"), 2);
  }

  void hidingMidPreviewSendsNoPreviewWordAndClosesTheRegionFirst() {
    Rig rig;
    rig.show();
    rig.publish(Lighting(2));
    QVERIFY(rig.store->previewRunning());
    const auto editor = rig.store->openLooksEditor(LooksEditor::Target::forRegion(2));
    QVERIFY(editor);
    // Drops the words of showing and opening the editor, so the list below holds only what hiding
    // sends.
    TheStub().clear();
    rig.store->setLooksVisible(false, &rig.navigation);
    // The lists are compared in order: the region is closed under its editor's id before the
    // flyout itself closes.
    QCOMPARE(TheStub().Words(),
             (QStringList{"closeRegion|" + editor->idText() + "|0", "flyoutClose||0"}));
    QVERIFY(!rig.store->previewRunning());
    // Two seconds span several refreshes, so a timer left running after the hide would show up as
    // a refreshPreview word.
    rig.clock.advance(2000);
    QVERIFY(!TheStub().Words().join(',').contains("Preview"));
  }

  void thePreviewRefreshesEveryThirdOfASecondForTheCameraOnly() {
    Rig rig;
    rig.show();
    rig.publish(Lighting(2));
    TheStub().clear();
    rig.clock.advance(0);
    rig.clock.advance(900);
    // Four refreshes: at 0, 0.3, 0.6 and 0.9 s.
    QCOMPARE(TheStub().Words().count("refreshPreview||1"), 4);
    QJsonObject simulated = Lighting(3);
    simulated["source"] = "Simulated";
    rig.publish(simulated);
    // Cleared after the publish, so words sent by the change of source itself do not count.
    TheStub().clear();
    rig.clock.advance(900);
    QCOMPARE(TheStub().Words().count("refreshPreview||1"), 0);
  }

  void liveFramesAndFreshFaces_data() {
    QTest::addColumn<double>("frameAge");
    QTest::addColumn<double>("faceAge");
    QTest::addColumn<bool>("live");
    QTest::addColumn<bool>("tracked");
    QTest::newRow("both fresh") << 0.5 << 0.5 << true << true;
    // The limit is exclusive: at exactly 1.0 s a frame is too old. The face is fresh at 0.2 s, yet
    // without a live frame it does not count as tracked.
    QTest::newRow("a frame of 1.0 s is not live") << 1.0 << 0.2 << false << false;
    QTest::newRow("a face of 1.0 s is not fresh") << 0.2 << 1.0 << true << false;
    // A stamp 0.4 ms ahead of the clock still counts as now; five seconds ahead, in the rows
    // below, does not.
    QTest::newRow("a frame of this instant is live") << -0.0004 << -0.0004 << true << true;
    QTest::newRow("a frame from before the clock went back") << -5.0 << 0.2 << false << false;
    QTest::newRow("a face from the future is not fresh") << 0.2 << -5.0 << true << false;
  }
  void liveFramesAndFreshFaces() {
    QFETCH(double, frameAge);
    QFETCH(double, faceAge);
    QFETCH(bool, live);
    QFETCH(bool, tracked);
    Rig rig;
    rig.show();
    QJsonObject doc = Lighting(2);
    doc["trackedFace"] = lumora::testing::TrackedFace(640, 480, rig.clock.wallNow() - faceAge);
    // Set before the publish, because reading the snapshot is what updates the status checked
    // below.
    rig.frame(frameAge);
    rig.publish(doc);
    QCOMPARE(rig.store->cameraStatus().live, live);
    QCOMPARE(rig.store->cameraStatus().tracked, tracked);
  }

  // On the app's own clock, a frame stamped the way the camera stamps it and read at once is
  // live, whatever part of the current millisecond it fell in.
  void aFrameStampedJustNowIsLiveOnTheRealClock() {
    // Built by hand because Rig always brings the virtual clock, which cannot show how real stamps
    // and real clock readings fall against each other.
    QtLooksClock clock;
    ScriptedLooksCamera camera;
    ScriptedCameraPermission permission;
    AppNavigation navigation;
    TheStub().clear();
    LooksLightingStore store(LooksLightingStore::Ports{&Native(), &camera, &permission, &clock});
    navigation.setFlyoutTab(AppNavigation::FlyoutTab::looks);
    navigation.setFlyoutVisible(true);
    store.setLooksVisible(true, &navigation);
    camera.frame = camera::CameraFrameInfo{"cam-1", 640, 480, camera::WallClockSeconds()};
    TheStub().publish(Text(Lighting(2)).constData(), 1);
    QCoreApplication::processEvents();
    QVERIFY(store.cameraStatus().live);
    // Repeated so that the stamps fall in different parts of a millisecond. The frame is stamped
    // before wallNow is read, and the message gives the failing round.
    for (int i = 0; i < 200; ++i) {
      const camera::CameraFrameInfo frame{"cam-1", 640, 480, camera::WallClockSeconds()};
      QVERIFY2(store.liveFrame(frame, clock.wallNow()), qPrintable(QString::number(i)));
    }
  }

  void theCameraStatusOverTime() {
    Rig rig;
    rig.show();
    rig.frame(0.1);
    rig.publish(Lighting(2));
    QCOMPARE(rig.store->cameraStatus().problem, Problem::none);
    QCOMPARE(rig.store->cameraStatus().frameAspect, std::optional(640.0 / 480.0));
    // Lost for 1.5 s counts; the passes run every 0.3 s.
    rig.clock.advance(0);
    // A new frame before each step keeps the camera live: at the pass it is 0.4 s old. Only the
    // face is missing, from 0 to 1.2 s here.
    for (int i = 0; i < 4; ++i) {
      rig.frame(0.1);
      rig.clock.advance(300);
    }
    rig.frame(0.1);
    rig.clock.advance(300);
    // The pass at 1.5 s already reports it, so this limit includes its own value, unlike the 2.0 s
    // for silence.
    QCOMPARE(rig.store->cameraStatus().problem, Problem::looking);
    // Silent: without a live frame no face is missed either; silent for 2.0 s is not yet
    // failed, past it, it is.
    rig.camera.frame->timestamp = rig.clock.wallNow() - 5;
    rig.clock.advance(300);  // the pass at 1.8 s: silent since then
    QCOMPARE(rig.store->cameraStatus().problem, Problem::none);
    // From 1.8 to 3.8 s. The last pass on the way is at 3.6 s, so the publish that follows is what
    // checks the status at exactly 2.0 s.
    rig.clock.advance(2000);
    rig.publish(Lighting(3));  // an update at exactly 2.0 s of silence
    QCOMPARE(rig.store->cameraStatus().problem, Problem::none);
    rig.clock.advance(100);  // the pass at 3.9 s
    // 3.9 - 1.8 = 2.1 s of silence, past the limit.
    QCOMPARE(rig.store->cameraStatus().problem, Problem::failed);
    // A stale frame still gives its aspect; a height of 0 gives none.
    QVERIFY(!rig.store->cameraStatus().live);
    // The aspect is width divided by height, so a height of 0 has to give no value.
    rig.camera.frame->height = 0;
    rig.clock.advance(300);
    QCOMPARE(rig.store->cameraStatus().frameAspect, std::nullopt);
  }

  void theClockSetBackGivesFailedTwoSecondsLater() {
    Rig rig;
    rig.show();
    rig.frame(0.1);
    rig.publish(Lighting(2));
    rig.clock.advance(0);
    QVERIFY(rig.store->cameraStatus().live);
    // The frames keep their old stamps, an hour ahead of the clock now.
    rig.clock.wallBase -= 3600;
    // The first pass to see the frames as not live is at 0.3 s, so at 1.8 s the silence has lasted
    // 1.5 s.
    rig.clock.advance(1800);
    QCOMPARE(rig.store->cameraStatus().problem, Problem::none);
    // Now at 2.4 s, with 2.1 s of silence.
    rig.clock.advance(600);
    QCOMPARE(rig.store->cameraStatus().problem, Problem::failed);
  }

  void deniedWinsAndASwitchOfCameraClearsTheSinceTimes() {
    Rig rig;
    rig.permission.value = 2;
    rig.show();
    rig.frame(0.1);
    rig.publish(Lighting(2));
    // A live frame without a face would count towards looking, but a denied permission is reported
    // at once and comes first.
    QCOMPARE(rig.store->cameraStatus().problem, Problem::denied);
    QCOMPARE(rig.store->flyoutPin(), FlyoutPin::cameraPermission);

    Rig other;
    other.show();
    other.publish(Lighting(2));  // no frame: disconnected from now
    other.clock.advance(0);
    other.clock.advance(1800);
    QJsonObject switched = Lighting(3);
    switched["selectedCameraId"] = "cam-2";
    // Published at 1.8 s, when the old camera has been silent for 1.8 s and is not yet failed.
    other.publish(switched);
    // At 2.7 s in all. Had the time since the first camera's silence been kept, this would be past
    // 2.0 s and read failed.
    other.clock.advance(900);
    // the new camera's 0.9 s
    QCOMPARE(other.store->cameraStatus().problem, Problem::none);
  }

  void inFrameIsHeldForOneAndAHalfSeconds() {
    Rig rig;
    rig.show();
    QJsonObject doc = SnapshotDocument(2);
    doc["needsMeasurement"] = true;
    doc["trackedFace"] = lumora::testing::TrackedFace(640, 480, rig.clock.wallNow());
    rig.frame(0);
    rig.publish(doc);
    QCOMPARE(rig.store->looksStep(), std::optional(LooksStep::getReady));
    QCOMPARE(rig.store->cameraStatus().inFrame, std::optional(true));
    QJsonObject lost = doc;
    // The revision has to change as well, or the document without a face would be dropped and the
    // old face kept.
    lost["revision"] = 3;
    lost["trackedFace"] = QJsonValue();
    rig.publish(lost);
    rig.clock.advance(0);
    // Fresh frames all the way, so only the lost face can end inFrame. These four steps reach 1.2
    // s, still within the hold.
    for (int i = 0; i < 4; ++i) {
      rig.frame(0);
      rig.clock.advance(300);
    }
    QCOMPARE(rig.store->cameraStatus().inFrame, std::optional(true));
    rig.frame(0);
    rig.clock.advance(300);
    // At 1.5 s the hold is over, the same limit at which a lost face becomes the looking problem.
    QCOMPARE(rig.store->cameraStatus().inFrame, std::optional(false));
  }

  void aSameStampFaceRenewsOnlyTheExpiry() {
    Rig rig;
    rig.show();
    const double stamp = rig.clock.wallNow();
    QJsonObject doc = Lighting(2);
    doc["trackedFace"] = lumora::testing::TrackedFace(640, 480, stamp);
    rig.frame(0);
    rig.publish(doc);
    QVERIFY(rig.store->regionDotsFace());
    // Watching starts after the first face has set the dots, so a signal from here on would mean
    // the same face was announced again.
    QSignalSpy dots(rig.store.get(), &LooksLightingStore::regionDotsFaceChanged);
    rig.clock.advance(0);
    rig.clock.advance(600);  // the face is 0.6 s old: still fresh, same stamp
    QCOMPARE(dots.count(), 0);
    // Without a fresh face the dots stay for 3 s after the last one, then go.
    rig.clock.advance(2000);
    QVERIFY(rig.store->regionDotsFace());
    // The last fresh face was seen at 0.9 s: its dots last until 3.9 s.
    rig.frame(0);
    rig.clock.advance(1200);
    // At 3.8 s. The time runs from the last pass that found the face fresh, not from its stamp,
    // which would have ended the dots at 3.0 s.
    QVERIFY(rig.store->regionDotsFace());
    // At 4.1 s, past the end at 3.9 s.
    rig.clock.advance(300);
    QVERIFY(!rig.store->regionDotsFace());
  }

  void stepsFromSnapshots_data() {
    // Only "lighting" and "welcome" are handled in the test body; another name would silently
    // start from no step.
    QTest::addColumn<QString>("from");  // a step name, or "" for none
    QTest::addColumn<bool>("measuring");
    QTest::addColumn<bool>("needs");
    QTest::addColumn<bool>("profile");
    // The numbers are those of looksStepValue and pinValue. Steps: 0 welcome, 1 get ready, 3
    // measuring, 4 lighting. Pins: 0 none, 2 measurement, 3 camera permission; get ready has pin
    // 1.
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("pin");
    QTest::newRow("first: no profile") << "" << false << true << false << 0 << 0;
    QTest::newRow("first: a profile") << "" << false << true << true << 1 << 1;
    QTest::newRow("first: ready") << "" << false << false << true << 4 << 0;
    // A running measurement decides the step even though the document also says one is needed.
    QTest::newRow("measuring") << "" << true << true << true << 3 << 2;
    QTest::newRow("lighting needs a measurement") << "lighting" << false << true << true << 1 << 1;
    // The same document leads to get ready when no step is shown yet; from welcome the store does
    // not move on by itself.
    QTest::newRow("welcome stays") << "welcome" << false << true << true << 0 << 0;
  }
  void stepsFromSnapshots() {
    QFETCH(QString, from);
    QFETCH(bool, measuring);
    QFETCH(bool, needs);
    QFETCH(bool, profile);
    QFETCH(int, step);
    QFETCH(int, pin);
    Rig rig;
    rig.show();
    if (from == "lighting") rig.publish(Lighting(1));
    if (from == "welcome") {
      QJsonObject w = SnapshotDocument(1);
      w["needsMeasurement"] = true;
      w["hasProfile"] = false;
      rig.publish(w);
    }
    // Revision 5 is above the 1 used for the starting step, so this document is read in every row.
    QJsonObject doc = SnapshotDocument(5);
    doc["isMeasuring"] = measuring;
    doc["needsMeasurement"] = needs;
    doc["hasProfile"] = profile;
    rig.publish(doc);
    QCOMPARE(rig.store->looksStepValue(), step);
    QCOMPARE(rig.store->pinValue(), pin);
  }

  void editorsAndMeasuringAgain() {
    Rig rig;
    rig.show();
    rig.publish(Lighting(1));
    const auto region = rig.store->openLooksEditor(LooksEditor::Target::forRegion(1));
    QVERIFY(region);
    TheStub().clear();
    const auto light = rig.store->openLooksEditor(LooksEditor::Target::light("mock-dimmer"));
    QVERIFY(light && light->id != region->id);
    // Only one editor is open at a time: opening the light's closes the region's under its own id,
    // then clears the selected region with -1.
    QCOMPARE(TheStub().Words(),
             (QStringList{"closeRegion|" + region->idText() + "|0", "selectRegion||-1"}));
    QVERIFY(region->idText() == region->idText().toUpper() && region->idText().count('-') == 4);
    // The region's editor has already been replaced, so its id no longer matches the open one and
    // the light's editor stays.
    rig.store->closeLooksEditor(region->id);
    // a stale id closes nothing
    QCOMPARE(TheStub().Words().size(), 2);
    // The step already shown keeps the editor.
    rig.store->showLooksStep(LooksStep::lighting);
    QVERIFY(rig.store->activeEditor());

    // Leaving for get ready closes the editor, unlike showing the current step again, and
    // cancelPresetApply is the last word sent.
    rig.store->measureAgain();
    QCOMPARE(rig.store->looksStep(), std::optional(LooksStep::getReady));
    QVERIFY(!rig.store->activeEditor());
    QVERIFY(TheStub().Words().endsWith("cancelPresetApply||0"));

    Rig busy;
    busy.show();
    QJsonObject doc = Lighting(1);
    // With canMeasureAgain absent, isBusy decides: a busy engine makes measureAgain do nothing,
    // and the lighting step stays.
    doc.remove("canMeasureAgain");
    doc["isBusy"] = true;
    busy.publish(doc);
    busy.store->measureAgain();
    QCOMPARE(busy.store->looksStep(), std::optional(LooksStep::lighting));
  }

  void measuringRemembersWhereItCameFrom() {
    Rig rig;
    rig.show();
    QJsonObject doc = SnapshotDocument(1);
    doc["needsMeasurement"] = true;
    rig.publish(doc);
    rig.store->showLooksStep(LooksStep::lights);
    rig.store->showLooksStep(LooksStep::measuring);
    // Set on entering measuring, from the step shown just before.
    QVERIFY(rig.store->measuringFromLights());
    rig.store->showLooksStep(LooksStep::getReady);
    // Leaving measuring keeps the answer; only the next entry sets it anew, which now comes from
    // get ready and gives false.
    QVERIFY(rig.store->measuringFromLights());
    rig.store->showLooksStep(LooksStep::measuring);
    QVERIFY(!rig.store->measuringFromLights());
  }

  void backToWelcomeStopsThePreviewOnlyWhenItRan() {
    Rig rig;
    rig.show();
    QJsonObject doc = SnapshotDocument(1);
    doc["needsMeasurement"] = true;
    rig.publish(doc);  // get ready: the preview starts
    QVERIFY(rig.store->previewRunning());
    TheStub().clear();
    rig.store->showLooksStep(LooksStep::welcome);
    QCOMPARE(TheStub().Words(), (QStringList{"flyoutPreview||0"}));
    TheStub().clear();
    rig.store->showLooksStep(LooksStep::welcome);
    // The preview had already stopped, so a second welcome has nothing to turn off.
    QVERIFY(TheStub().Words().isEmpty());
  }

  void thePinFollowsTheCameraPermission_data() {
    // The values are 0 undecided, 1 restricted, 2 denied and 3 authorized. The pin is 3 for the
    // camera permission or 0 for none.
    QTest::addColumn<int>("authorization");
    QTest::addColumn<bool>("cameraChosen");
    QTest::addColumn<int>("pin");
    QTest::newRow("denied pins") << 2 << true << 2 + 1;
    QTest::newRow("restricted never pins") << 1 << true << 0;
    QTest::newRow("undecided with a camera pins") << 0 << true << 3;
    QTest::newRow("undecided without a camera") << 0 << false << 0;
    QTest::newRow("authorized") << 3 << true << 0;
  }
  void thePinFollowsTheCameraPermission() {
    QFETCH(int, authorization);
    QFETCH(bool, cameraChosen);
    QFETCH(int, pin);
    Rig rig;
    rig.permission.value = authorization;
    rig.show();
    // The lighting step has no pin of its own, so a pin seen here comes from the permission.
    QJsonObject doc = Lighting(1);
    if (!cameraChosen) doc["selectedCameraId"] = QJsonValue();
    rig.publish(doc);
    QCOMPARE(rig.store->pinValue(), pin);
  }

  void aMeasurementPinsEvenWhileHidden() {
    Rig rig;
    QJsonObject doc = SnapshotDocument(1);
    doc["isMeasuring"] = true;
    // The rig is not shown, so the pin comes from the snapshot alone.
    rig.publish(doc);
    QCOMPARE(rig.store->flyoutPin(), FlyoutPin::measurement);
  }

  void cameraAccessIsAskedOnlyForTheCurrentRequestOnScreen() {
    Rig rig;
    // The optional answer keeps three outcomes apart: not answered yet, refused and granted. The
    // callbacks hold it by reference, and it is reset before each new request.
    const LooksCamera::RequestId request{1, 2};
    std::optional<bool> answer;
    rig.store->requestCameraAccess(request, [&](bool granted) { answer = granted; });
    // Looks is not shown
    QCOMPARE(answer, std::optional(false));

    rig.permission.value = 0;
    rig.show();
    rig.publish(Lighting(1));
    answer.reset();
    rig.store->requestCameraAccess(request, [&](bool granted) { answer = granted; });
    // not the capture's current request
    QCOMPARE(answer, std::optional(false));

    // With Looks shown, access undecided and this id current, the request is held: there is no
    // answer yet, and the flyout stays pinned while the question is open.
    rig.camera.current = request;
    answer.reset();
    rig.store->requestCameraAccess(request, [&](bool granted) { answer = granted; });
    QVERIFY(!answer);
    QCOMPARE(rig.store->flyoutPin(), FlyoutPin::cameraPermission);
    // The status becomes authorized before the answer is delivered, so the store sees both agree
    // when it updates the pin.
    rig.permission.value = 3;
    TheStub().clear();
    rig.permission.pending(true);
    QCOMPARE(answer, std::optional(true));
    // Granting also tells the engine, with 0, that access is not denied.
    QCOMPARE(TheStub().Words(), (QStringList{"cameraAccessDenied||0"}));
    QCOMPARE(rig.store->flyoutPin(), FlyoutPin::none);
  }

  void usedLooksIsTheLightingStepWithAReopenableLook() {
    Rig rig;
    rig.show();
    rig.publish(Lighting(1));
    QVERIFY(rig.store->usedLooks());
    QJsonObject doc = Lighting(2);
    // Both documents give the lighting step, so this flag alone turns usedLooks off.
    doc["canReopenOnLooks"] = false;
    rig.publish(doc);
    QVERIFY(!rig.store->usedLooks());
  }
};

int main(int argc, char** argv) {
  // The application object has to exist before the tests run, since the stub's queued callbacks
  // reach the store through its event processing.
  QCoreApplication app(argc, argv);
  LightingStoreTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "lighting_store_test.moc"
