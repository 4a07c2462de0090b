// The Looks picture's editors and overlays on the offscreen platform, over the stub engine: the
// light editor and its scroll area, the region mixer and its tones, the options menu and the
// exposure info, and the state and framing pills, with every word read back from the stub.
#include "app/flyout/looks/looks_editors.h"

#include <dlfcn.h>

#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "app/controls/symbol_icon.h"
#include "app/controls/value_entry.h"
#include "app/engine/native_lib.h"
#include "app/flyout/looks/looks_options.h"
#include "app/flyout/looks/looks_pills.h"
#include "app/stores/app_navigation.h"
#include "app/stores/light_store.h"
#include "app/stores/looks_lighting_store.h"
#include "testing/app_engine/stub_engine.h"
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
using Problem = LooksCameraStatus::Problem;

namespace {

// Property keys of the stub's light table.
constexpr int32_t kIsOn = 20, kBrightness = 22, kSupportsShape = 10, kToneId = 29;
// The second argument of Lights::set says how the value text is to be read, because values go in
// as text whatever their kind: addLight passes "40" with kDouble for the brightness and "1" or "0"
// with kInt for the power.
constexpr int32_t kText = 0, kInt = 1, kDouble = 2;

// The stub's extra entry points for filling its light table, looked up by name in the library that
// lib_ has already loaded. Using that handle means the tests edit the table of the same library
// the stores talk to. The pointers are usable only while the library stays loaded.
struct Lights {
  explicit Lights(void* lib) {
    // The field's own declared type drives the cast, so a field and its exported function have to
    // agree on the signature; the compiler cannot check one against the other here.
    const auto get = [lib](auto& fn, const char* name) {
      fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(::dlsym(lib, name));
    };
    get(clear, "lumora_stub_lights_clear");
    get(add, "lumora_stub_light_add");
    get(set, "lumora_stub_light_set");
    get(tone, "lumora_stub_light_tone");
    get(fire, "lumora_stub_fire");
  }
  lumora_stub_lights_clear_fn clear;
  lumora_stub_light_add_fn add;
  lumora_stub_light_set_fn set;
  lumora_stub_light_tone_fn tone;
  void (*fire)(int32_t, int32_t, int32_t, int32_t);
};

// A region's place in this list is its index in the rest of the tests: "Left cheek" is 1, "Nose"
// is 3, and 5 is the first index past the end. Reordering the names breaks those expectations.
QJsonArray Regions() {
  QJsonArray out;
  for (const char* name : {"Forehead", "Left cheek", "Right cheek", "Nose", "Chin"}) {
    out.append(QJsonObject{{"name", name}, {"interactive", true}, {"highlight", 0}});
  }
  return out;
}

// A light as the snapshot document lists it, which feeds the options menu. It is separate from the
// stub's light table that addLight fills for the light editor.
QJsonObject Light(const char* id, const char* name) {
  return QJsonObject{{"id", id},
                     {"name", name},
                     {"included", true},
                     {"canControl", true},
                     {"colour", "#FFFFFF"},
                     {"mark", ""},
                     {"affectsFace", true},
                     {"measured", true}};
}

// A disc refers to its light by id alone, so a document can hold a disc whose light does not
// exist; theTargetsOpenTheirEditors uses "gone" for that.
QJsonObject Disc(const char* id) {
  return QJsonObject{{"id", id}, {"x", 10}, {"y", 20}, {"queued", false}};
}

// A missing item counts as not shown, so !shown(...) passes both for a hidden item and for one
// that was not created. Where the difference matters the tests check for null themselves.
// QQuickItem::isVisible also takes hidden parents into account.
bool shown(QQuickItem* item) { return item != nullptr && item->isVisible(); }

// Callers use the result without a check, so the item has to exist and be accessible at that
// point.
QAccessibleInterface* Accessible(QQuickItem* item) {
  return item != nullptr ? QAccessible::queryAccessibleInterface(item) : nullptr;
}

// The words whose command is `word` (everything before the first "|").
QStringList WordsOf(const QString& word) {
  QStringList out;
  for (const QString& w : TheStub().Words()) {
    // In "editBrightness|lamp|41" the command is "editBrightness". A tone travels inside the
    // command, so "editTone/white|lamp|0" matches "editTone/white" and not "editTone".
    if (w.section('|', 0, 0) == word) out << w;
  }
  return out;
}

}  // namespace

// Most tests here run the same course: enterLighting publishes a snapshot, openLight or openRegion
// gets an editor id from the store, a show helper loads a small QML window around the part under
// test, and real mouse events drive it. The stub's recorded words are cleared just before the
// action, so the exact comparison afterwards covers that action alone. The tests on
// LooksOptionsItemsOf, LooksNoticeOf, LooksFramingOf and LooksRegionColourArgument call plain
// functions and need no window.
class LooksEditorsTest : public QObject {
  Q_OBJECT

 private slots:
  // Runs once before the first test, so the library, its function table and the value entry are
  // shared by the whole run. What a test can change in the stub is reset in init instead.
  void initTestCase() {
    // A panel given no entry takes one over the app's binder: the stub here too.
    qputenv("LUMORA_NATIVE_DYLIB", LUMORA_STUB_ENGINE);
    lib_ = std::make_unique<NativeLib>(std::vector<std::string>{LUMORA_STUB_ENGINE});
    QVERIFY(lib_->isLoaded());
    lights_ = std::make_unique<Lights>(lib_->library());
    entry_ = std::make_unique<ValueEntry>(*lib_);
    QVERIFY(dir_.isValid());
  }

  void init() {
    TheStub().clear();
    lights_->clear();
    // Set for each test because cameraAccessOffShowsTheSettingsButton changes it to 2, which the
    // store reports as Problem::denied. The store is given the object's address, so a test can
    // still change the value after init.
    permission_.value = 3;
    looks_ = std::make_unique<LooksLightingStore>(
        LooksLightingStore::Ports{&lumora::testing::StubNative(), &camera_, &permission_, &clock_});
  }

  // The order matters. The view goes first because its QML items hold plain pointers to the Looks
  // store, the light and the entry. Looks is then hidden with the same navigation object that
  // enterLighting showed it with, while the store still exists, and the stores are destroyed last.
  void cleanup() {
    view_.reset();
    if (looks_ != nullptr) looks_->setLooksVisible(false, &navigation_);
    looks_.reset();
    store_.reset();
  }

  // ---- The light editor ----

  void anOffLightShowsItsHeaderAloneUntilItReportsOn() {
    QVERIFY(enterLighting(SnapshotDocument(1)));
    const int32_t lamp = addLight("lamp", {"white"}, false);
    QVERIFY(showLightEditor(openLight("lamp")));
    QVERIFY(shown(item("editorLightName")));
    QCOMPARE(item("editorLightName")->property("text").toString(), QString("lamp"));
    QVERIFY(shown(item("editorTone")));
    QVERIFY(!shown(item("editorDivider")));
    QVERIFY(!shown(item("editorScroll")));
    // Kept from the off state, when the divider and the scroll area are hidden, so the later check
    // proves that the panel itself grows and does not just reveal items inside a fixed height.
    const double offHeight = panel()->height();

    // The table is changed before fire reports the same light and key, so whoever reads the table
    // because of the report finds the light on. The other order would let a reader see the old
    // value.
    lights_->set(lamp, kInt, kIsOn, "1");
    lights_->fire(0, lamp, kIsOn, 1);
    QTRY_VERIFY(shown(item("editorScroll")));
    QVERIFY(shown(item("editorDivider")));
    QVERIFY(shown(FindShownItem(root(), "Brightness")));
    QVERIFY(shown(FindShownItem(root(), "Temperature")));
    QTRY_VERIFY(panel()->height() > offHeight);
  }

  void theToneControlSendsPowerOrTone_data() {
    QTest::addColumn<QStringList>("tones");
    QTest::addColumn<bool>("on");
    QTest::addColumn<QString>("segment");
    QTest::addColumn<QString>("word");
    // The two rows without tones start from the opposite power state, so the press asks for a
    // change. In "a tone" the light is on and addLight has already made "white" its current tone,
    // yet the press is still expected to send it.
    QTest::newRow("no tones, On") << QStringList{} << false << "On"
                                  << "editPower|lamp|1";
    QTest::newRow("no tones, Off") << QStringList{} << true << "Off"
                                   << "editPower|lamp|0";
    QTest::newRow("a tone") << QStringList{"white", "colour"} << true << "white"
                            << "editTone/white|lamp|0";
    QTest::newRow("Off with tones") << QStringList{"white"} << true << "Off"
                                    << "editPower|lamp|0";
  }
  void theToneControlSendsPowerOrTone() {
    QFETCH(QStringList, tones);
    QFETCH(bool, on);
    QFETCH(QString, segment);
    QFETCH(QString, word);
    QVERIFY(enterLighting(SnapshotDocument(1)));
    addLight("lamp", tones, on);
    QVERIFY(showLightEditor(openLight("lamp")));
    // Opening the panel may leave words of its own; clearing here makes the exact comparison below
    // about the click alone.
    TheStub().clear();
    click(FindItem(root(), "segment-" + segment));
    QCOMPARE(TheStub().Words(), QStringList{word});
    // The light itself is left to the engine.
    QCOMPARE(store_->light("lamp")->isOn(), on);
  }

  void aBrightnessDragSendsEveryValueTheSliderReports() {
    QVERIFY(enterLighting(SnapshotDocument(1)));
    addLight("lamp", {}, true);
    QVERIFY(showLightEditor(openLight("lamp")));
    QQuickItem* track = FindItem(FindShownItem(root(), "Brightness"), "track");
    QVERIFY(track != nullptr);
    // The track is known here only as a QQuickItem, so its moved signal has to be named by string;
    // there is no C++ member to point to.
    QSignalSpy moved(track, SIGNAL(moved()));
    TheStub().clear();
    // 40 to 60 on a track of 1 to 100.
    const auto at = [track](double value) {
      // Turns a slider value into a window position inside the track's padding. The range starts
      // at 1, so 40 becomes (40 - 1) / 99, about 0.394 of the available width, and 60 becomes
      // about 0.596.
      const double f = (value - 1) / 99;
      const double x = track->property("leftPadding").toDouble() +
                       f * track->property("availableWidth").toDouble();
      return track->mapToScene(QPointF(x, track->height() / 2)).toPoint();
    };
    // The press lands on 40, the brightness addLight gave the light, so the drag starts where the
    // handle stands and the values can only rise from there. The twenty moves then go one unit at
    // a time, from 41 to 60.
    QTest::mousePress(view_.get(), Qt::LeftButton, {}, at(40));
    for (int i = 1; i <= 20; ++i) QTest::mouseMove(view_.get(), at(40 + i));
    QTest::mouseRelease(view_.get(), Qt::LeftButton, {}, at(60));
    const QStringList words = TheStub().Words();
    // Neighbouring positions are rounded to whole pixels, so the count is only bounded from below.
    // The rule being tested is the next line: one word for each moved signal, with none merged or
    // dropped.
    QVERIFY(moved.count() >= 10);
    QCOMPARE(words.size(), moved.count());
    double last = 0;
    for (const QString& w : words) {
      QCOMPARE(w.section('|', 0, 1), QString("editBrightness|lamp"));
      const double value = w.section('|', 2).toDouble();
      // Equal neighbours are accepted, a step back is not: words that arrive out of order would
      // make the light flicker between old and new values.
      QVERIFY2(value >= last, qPrintable(w));
      last = value;
    }
    // The tolerance covers the rounding of the pointer position to whole pixels. The store still
    // says 40 afterwards, because the stub records the word without changing its table, and the
    // panel does not write the value into the light itself.
    QVERIFY(qAbs(last - 60) < 1.5);
    QCOMPARE(store_->light("lamp")->brightness(), 40.0);
  }

  void withoutAnEntryTheSlidersStillShow() {
    QVERIFY(enterLighting(SnapshotDocument(1)));
    addLight("lamp", {}, true);
    // The panel's entry stays null here, so it has to find one for itself; the environment
    // variable set in initTestCase makes that one reach the stub, which is why the drag can still
    // be read back as words.
    QVERIFY(showLightEditor(openLight("lamp"), false));
    QTRY_VERIFY(shown(FindShownItem(root(), "Brightness")));
    TheStub().clear();
    dragTrack(FindItem(FindShownItem(root(), "Brightness"), "track"));
    QVERIFY(!WordsOf("editBrightness").isEmpty());
  }

  void aPanelWhoseEditorWasReplacedSendsNothing() {
    QVERIFY(enterLighting(SnapshotDocument(1)));
    addLight("lamp", {}, true);
    QVERIFY(showLightEditor(openLight("lamp")));
    // Opening a region editor makes the first editor's id out of date while its panel is still on
    // screen and enabled. The clicks below do reach the panel, so the empty word list shows that
    // the id is checked when sending.
    QVERIFY(looks_->openLooksEditor(LooksEditor::Target::forRegion(0)).has_value());
    TheStub().clear();
    click(FindItem(root(), "segment-Off"));
    dragTrack(FindItem(FindShownItem(root(), "Brightness"), "track"));
    QCOMPARE(TheStub().Words(), QStringList{});
  }

  void withoutAdjustableSlidersNothingReacts() {
    QJsonObject doc = SnapshotDocument(1);
    doc["canAdjustSliders"] = false;
    QVERIFY(enterLighting(doc));
    addLight("lamp", {"white"}, true);
    QVERIFY(showLightEditor(openLight("lamp")));
    // The whole panel is disabled and not just the sliders, so the tone and power segments have to
    // stay silent as well; the clicks below cover both kinds of control.
    QVERIFY(!panel()->isEnabled());
    TheStub().clear();
    click(FindItem(root(), "segment-white"));
    click(FindItem(root(), "segment-Off"));
    dragTrack(FindItem(FindShownItem(root(), "Brightness"), "track"));
    QCOMPARE(TheStub().Words(), QStringList{});
    // Adjustable again, the same panel sends.
    doc["revision"] = 2;
    doc["canAdjustSliders"] = true;
    publish(doc);
    QTRY_VERIFY(panel()->isEnabled());
    click(FindItem(root(), "segment-Off"));
    QCOMPARE(TheStub().Words(), QStringList{"editPower|lamp|0"});
  }

  void theScrollHugsShortSlidersAndScrollsTallOnes() {
    QVERIFY(enterLighting(SnapshotDocument(1)));
    addLight("lamp", {}, true);
    QVERIFY(showLightEditor(openLight("lamp")));
    QQuickItem* scroll = item("editorScroll");
    QQuickItem* sliders = item("editorSliders");
    QVERIFY(sliders != nullptr);
    // When everything fits, the area takes exactly the sliders' height and is not interactive, so
    // a drag on a slider cannot be taken for a scroll.
    QTRY_COMPARE(scroll->height(), sliders->implicitHeight());
    QVERIFY(!scroll->property("interactive").toBool());
    QCOMPARE(scroll->property("boundsBehavior").toInt(), 0);  // StopAtBounds

    // A short popover room cuts the area and lets it scroll.
    panel()->setProperty("maximumHeight", 100.0);
    QTRY_VERIFY(scroll->height() < sliders->implicitHeight());
    QVERIFY(scroll->property("interactive").toBool());

    // Content taller than 360 stops at 360 and bounces.
    view_.reset();
    // The scroll area is loaded alone with a plain rectangle of 800, so its own limit is tested
    // without depending on how tall a light's sliders are. It is the root item of this window,
    // which is why root() is read from here on and not panel().
    QVERIFY(showQml(R"(
import QtQuick
import Lumora.Flyout
LooksEditorScroll {
    width: 300
    content: Component { Rectangle { implicitHeight: %1; color: "grey" } }
}
)",
                    {}, QStringLiteral("800")));
    QTRY_COMPARE(root()->height(), 360.0);
    QVERIFY(root()->property("interactive").toBool());
    QCOMPARE(root()->property("contentHeight").toDouble(), 800.0);
    // Zero is StopAtBounds, the value the short content had above; anything else lets the content
    // move past its edge.
    QVERIFY(root()->property("boundsBehavior").toInt() != 0);
  }

  // ---- The region mixer ----

  void theMixersRowsFollowTheSnapshot_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<QJsonValue>("neutral");  // canSetRegionNeutralTone; null: absent
    QTest::addColumn<QJsonValue>("colour");   // canSetRegionColour
    QTest::addColumn<QString>("heading");     // empty: none
    QTest::addColumn<QStringList>("tones");
    QTest::addColumn<bool>("colourGroup");
    // A missing permission means different things for the two keys: without
    // canSetRegionNeutralTone "Neutral" is still offered, and without canSetRegionColour the
    // colour group is hidden. The last row uses index 5 with five regions, so there is no name for
    // a heading, but the tones and the intensity remain.
    QTest::newRow("neutral absent") << 1 << QJsonValue() << QJsonValue(true) << "Left cheek"
                                    << QStringList{"Warm", "Neutral", "Cool"} << true;
    QTest::newRow("neutral false") << 0 << QJsonValue(false) << QJsonValue(false) << "Forehead"
                                   << QStringList{"Warm", "Cool"} << false;
    QTest::newRow("index past the regions") << 5 << QJsonValue(true) << QJsonValue() << ""
                                            << QStringList{"Warm", "Neutral", "Cool"} << false;
  }
  void theMixersRowsFollowTheSnapshot() {
    QFETCH(int, index);
    QFETCH(QJsonValue, neutral);
    QFETCH(QJsonValue, colour);
    QFETCH(QString, heading);
    QFETCH(QStringList, tones);
    QFETCH(bool, colourGroup);
    QJsonObject doc = RegionDocument(index);
    // A default QJsonValue is JSON null, and assigning it keeps the key in the document with a
    // null value. The rows that speak of an absent value are tested in that form;
    // noMessageAndNoLabelLeaveThePictureClickable removes a key outright.
    doc["canSetRegionNeutralTone"] = neutral;
    doc["canSetRegionColour"] = colour;
    QVERIFY(enterLighting(doc));
    // RegionDocument has selected the same index, which the mixer needs to be enabled. openRegion
    // has to succeed for index 5 as well, since showMixer gives up on an empty id.
    QVERIFY(showMixer(openRegion(index), index));
    QCOMPARE(shown(item("regionHeading")), !heading.isEmpty());
    if (!heading.isEmpty()) {
      QCOMPARE(item("regionHeading")->property("text").toString(), heading);
      QCOMPARE(Accessible(item("regionHeading"))->role(), QAccessible::Heading);
    }
    QVERIFY(shown(FindShownItem(root(), "Intensity")));
    QStringList offered;
    for (const char* t : {"Warm", "Neutral", "Cool"}) {
      // Goes through the tones in display order and keeps the visible ones, so the comparison
      // fails on a missing tone and on one too many alike.
      if (shown(FindItem(root(), QString("tone-") + t))) offered << t;
    }
    QCOMPARE(offered, tones);
    QCOMPARE(Accessible(item("regionTonePicker"))->text(QAccessible::Name), QString("Tone"));
    QCOMPARE(shown(item("colourGroup")), colourGroup);
  }

  void theRegionsToneIsMarkedAndEveryPressSent() {
    QJsonObject doc = RegionDocument(2);
    doc["selectedRegionTone"] = "Cool";
    QVERIFY(enterLighting(doc));
    QVERIFY(showMixer(openRegion(2), 2));
    // Reads the mark from the accessibility state, so the test covers what a screen reader is
    // told. The tone's item has to exist, because the interface is used without a null check.
    const auto selected = [this](const char* tone) {
      return Accessible(FindItem(root(), QString("tone-") + tone))->state().selected;
    };
    QVERIFY(selected("Cool"));
    QVERIFY(!selected("Warm") && !selected("Neutral"));
    TheStub().clear();
    // "Cool" is already the selected tone and is sent all the same; the panel does not filter
    // repeats. The word carries the tone as the argument and the region's index as the value.
    click(FindItem(root(), "tone-Cool"));
    click(FindItem(root(), "tone-Warm"));
    QCOMPARE(TheStub().Words(), (QStringList{"regionTone|Cool|2", "regionTone|Warm|2"}));
    // A tone that is not offered marks nothing.
    doc["revision"] = 2;
    // The snapshot now names a tone whose button has gone. No other button may take the mark in
    // its place, as that would show the user a tone the region does not have.
    doc["selectedRegionTone"] = "Neutral";
    doc["canSetRegionNeutralTone"] = false;
    publish(doc);
    QTRY_VERIFY(!shown(FindItem(root(), "tone-Neutral")));
    QVERIFY(!selected("Cool") && !selected("Warm"));

    // The intensity goes out with the region's number as text.
    TheStub().clear();
    dragTrack(FindItem(FindShownItem(root(), "Intensity"), "track"));
    const QStringList intensity = WordsOf("regionIntensity");
    QVERIFY(!intensity.isEmpty());
    // With equal sizes no other command went out during the drag. The region sits in the argument
    // section, as in "regionIntensity|2|" followed by the value.
    QCOMPARE(intensity.size(), TheStub().Words().size());
    for (const QString& w : intensity) QCOMPARE(w.section('|', 1, 1), QString("2"));
  }

  void theCustomColourIsAppliedWithItsButtonOnly_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<QJsonValue>("saturationSlider");  // canSetRegionSaturation; null: absent
    QTest::addColumn<QJsonValue>("hue");               // selectedRegionHue; null: absent
    QTest::addColumn<QJsonValue>("saturation");
    QTest::addColumn<QString>("word");
    // The word reads region, colon, saturation as the argument and the hue as the value. In the
    // first row the snapshot holds a saturation of 55, but without a saturation slider the colour
    // goes out at 100, so "3:100.0" and 30. The second row shows the fallbacks when the snapshot
    // has neither value: saturation 100 and hue 210.
    QTest::newRow("no saturation slider, region 3")
        << 3 << QJsonValue() << QJsonValue(30) << QJsonValue(55) << "regionColour|3:100.0|30";
    QTest::newRow("nothing in the snapshot")
        << 2 << QJsonValue(true) << QJsonValue() << QJsonValue() << "regionColour|2:100.0|210";
    QTest::newRow("a fraction") << 2 << QJsonValue(true) << QJsonValue(12.5) << QJsonValue(37.5)
                                << "regionColour|2:37.5|12.5";
  }
  void theCustomColourIsAppliedWithItsButtonOnly() {
    QFETCH(int, index);
    QFETCH(QJsonValue, saturationSlider);
    QFETCH(QJsonValue, hue);
    QFETCH(QJsonValue, saturation);
    QFETCH(QString, word);
    QJsonObject doc = RegionDocument(index);
    doc["canSetRegionColour"] = true;
    doc["canSetRegionSaturation"] = saturationSlider;
    doc["selectedRegionHue"] = hue;
    doc["selectedRegionSaturation"] = saturation;
    QVERIFY(enterLighting(doc));
    QVERIFY(showMixer(openRegion(index), index));
    QVERIFY(!shown(item("colourContent")));
    // The colour controls start folded away and have to be opened before their button can be
    // clicked. The wait allows for the content to appear after the press.
    click(item("colourDisclosure"));
    QTRY_VERIFY(shown(item("colourContent")));
    QCOMPARE(shown(FindItem(root(), "Saturation")), saturationSlider.toBool());
    TheStub().clear();
    click(item("applyColour"));
    QCOMPARE(TheStub().Words(), QStringList{word});

    // Moving the hue stays in the panel; the next opening starts from the snapshot again.
    TheStub().clear();
    dragTrack(FindItem(FindShownItem(root(), "Hue"), "track"));
    QCOMPARE(TheStub().Words(), QStringList{});
    QVERIFY(panel()->property("hue").toDouble() != hue.toDouble(210));
    click(item("colourDisclosure"));
    QTRY_VERIFY(!shown(item("colourContent")));
    click(item("colourDisclosure"));
    QTRY_VERIFY(shown(item("colourContent")));
    QCOMPARE(panel()->property("hue").toDouble(), hue.toDouble(210));
    QCOMPARE(TheStub().Words(), QStringList{});
  }

  void anyDisablingConditionMakesTheMixerInert_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QJsonValue>("value");
    // The mixer was opened for region 2, so a snapshot that selects region 1 means its controls
    // would act on a region other than the selected one.
    QTest::newRow("another region selected") << "selectedRegion" << QJsonValue(1);
    QTest::newRow("a measurement needed") << "needsMeasurement" << QJsonValue(true);
    QTest::newRow("sliders not adjustable") << "canAdjustSliders" << QJsonValue(false);
  }
  void anyDisablingConditionMakesTheMixerInert() {
    QFETCH(QString, key);
    QFETCH(QJsonValue, value);
    QJsonObject doc = RegionDocument(2);
    doc["canSetRegionColour"] = true;
    QVERIFY(enterLighting(doc));
    QVERIFY(showMixer(openRegion(2), 2));
    // The colour group is opened while the mixer is still enabled. Once the condition is published
    // the disclosure no longer reacts, and the click on applyColour below would have nothing
    // visible to hit.
    click(item("colourDisclosure"));
    QTRY_VERIFY(shown(item("colourContent")));
    QVERIFY(panel()->isEnabled());
    doc["revision"] = 2;
    doc[key] = value;
    publish(doc);
    QTRY_VERIFY(!panel()->isEnabled());
    TheStub().clear();
    click(FindItem(root(), "tone-Warm"));
    click(item("applyColour"));
    dragTrack(FindItem(FindShownItem(root(), "Intensity"), "track"));
    QCOMPARE(TheStub().Words(), QStringList{});
  }

  void aMixerWhoseEditorWasReplacedSendsNothing() {
    QVERIFY(enterLighting(RegionDocument(2)));
    // The id is handed to the panel once, when it is loaded, so the panel keeps this one after the
    // store has moved on to a newer editor.
    const QString stale = openRegion(2);
    QVERIFY(showMixer(stale, 2));
    // The new editor is for the same region: only the editor id tells them apart.
    QVERIFY(looks_->openLooksEditor(LooksEditor::Target::forRegion(2)).has_value());
    TheStub().clear();
    click(FindItem(root(), "tone-Warm"));
    QCOMPARE(TheStub().Words(), QStringList{});
  }

  void theColourArgumentIsShortestAndLocaleFree() {
    const QLocale before;
    // German writes a decimal comma, so number formatting that followed the default locale would
    // give "2:37,5" and fail. The expected texts also fix the precision: 100 keeps one decimal as
    // "100.0", while 33.333333333333336 keeps all the digits needed to read back the same double.
    QLocale::setDefault(QLocale(QLocale::German));
    QCOMPARE(LooksRegionColourArgument(2, 100), QString("2:100.0"));
    QCOMPARE(LooksRegionColourArgument(2, 37.5), QString("2:37.5"));
    QCOMPARE(LooksRegionColourArgument(0, 0.1), QString("0:0.1"));
    QCOMPARE(LooksRegionColourArgument(4, 33.333333333333336), QString("4:33.333333333333336"));
    QLocale::setDefault(before);
  }

  // ---- The options menu and the exposure info ----

  void theMenusItemsFromTheSnapshot() {
    LightingSnapshot s;
    s.source = QStringLiteral("Camera");
    s.isBusy = true;
    LooksOptionsItems none = LooksOptionsItemsOf(LooksStep::lighting, s);
    QVERIFY(none.cameras.isEmpty());
    QVERIFY(!none.marksCamera());
    QVERIFY(!none.canMeasureAgain);  // absent: not while busy
    QVERIFY(!none.listsTargets);

    s.cameras = {{"cam-1", "Desk"}, {"cam-2", "Room"}};
    // This id is in neither camera entry, so no mark is due although a camera is selected.
    // Choosing "cam-2" further down, which is listed, turns the mark on.
    s.selectedCameraId = QStringLiteral("cam-9");
    s.canMeasureAgain = true;
    const LooksOptionsItems missing = LooksOptionsItemsOf(LooksStep::lighting, s);
    QVERIFY(!missing.marksCamera());
    QVERIFY(missing.canMeasureAgain);
    s.selectedCameraId = QStringLiteral("cam-2");
    QVERIFY(LooksOptionsItemsOf(LooksStep::lighting, s).marksCamera());

    // Camera mode lists no targets, whatever the snapshot holds.
    s.regions = {{"Forehead", true, 0}, {"Left cheek", false, 0}};
    LightingLight a;
    a.id = QStringLiteral("a");
    a.name = QStringLiteral("Lamp A");
    LightingLight b = a;
    b.id = QStringLiteral("b");
    b.name = QStringLiteral("Lamp B");
    s.lights = {a, b};
    // Discs and lights are deliberately in different orders. Walking the discs gives b, then
    // "gone", which has no light and is dropped, then a, so the expected list is "Lamp B", "Lamp
    // A" although the lights are stored as a, b.
    s.discs = {{"b", 1, 2, false}, {"gone", 0, 0, false}, {"a", 3, 4, true}};
    s.canAdjustSliders = true;
    const LooksOptionsItems camera = LooksOptionsItemsOf(LooksStep::lighting, s);
    QVERIFY(camera.regions.isEmpty() && camera.lights.isEmpty());

    // The simulated face while lighting: every region, one light per disc in disc order.
    s.source = QStringLiteral("Simulated");
    const LooksOptionsItems simulated = LooksOptionsItemsOf(LooksStep::lighting, s);
    QVERIFY(simulated.listsTargets);
    // "cam-2" is still selected and listed, but a simulated face does not come from a camera, so
    // no entry may carry the mark.
    QVERIFY(!simulated.marksCamera());
    // Each item holds an id, a title and whether it can be chosen. "Left cheek" is not
    // interactive, so it stays in the list with the last field false and is not left out.
    QCOMPARE(simulated.regions, (QList<LooksOptionsItem>{{"Forehead", "Forehead", true},
                                                         {"Left cheek", "Left cheek", false}}));
    QCOMPARE(simulated.lights,
             (QList<LooksOptionsItem>{{"b", "Lamp B", true}, {"a", "Lamp A", true}}));
    QVERIFY(!LooksOptionsItemsOf(LooksStep::getReady, s).listsTargets);

    // Equality covers every field.
    LooksOptionsItems other = simulated;
    // The menu's entries are replaced only when these items differ, as
    // anOpenMenuSurvivesSnapshotsThatLeaveItsItemsEqual shows, so a field left out of the
    // comparison would leave an open menu showing old content. One nested field and one optional
    // field are changed in turn.
    QVERIFY(other == simulated);
    other.lights[1].enabled = false;
    QVERIFY(!(other == simulated));
    other = simulated;
    other.selectedCameraId.reset();
    QVERIFY(!(other == simulated));
  }

  void noCamerasLeavesOneDisabledEntry() {
    QJsonObject doc = SnapshotDocument(1);
    doc["cameras"] = QJsonArray{};
    doc["selectedCameraId"] = QJsonValue();
    QVERIFY(enterLighting(doc));
    QVERIFY(showOptions(4));
    openMenu();
    QQuickItem* source = openSubmenu("sourceMenu");
    QVERIFY(source != nullptr);
    // The placeholder is looked up inside the submenu's own content, so an item of the same name
    // elsewhere in the window cannot satisfy the check.
    QQuickItem* none = FindShownItem(source, "noCameras");
    QVERIFY(none != nullptr);
    QVERIFY(!none->isEnabled());
  }

  void theCamerasAreMarkedOnlyWhenTheSelectedOneIsListed_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<bool>("marked");
    QTest::newRow("camera, listed") << "Camera"
                                    << "cam-2" << true;
    QTest::newRow("camera, missing") << "Camera"
                                     << "cam-9" << false;
    // "cam-2" is in the list here as well; the mark is withheld because of the source, not because
    // the camera is missing.
    QTest::newRow("simulated") << "Simulated"
                               << "cam-2" << false;
  }
  void theCamerasAreMarkedOnlyWhenTheSelectedOneIsListed() {
    QFETCH(QString, source);
    QFETCH(QString, selected);
    QFETCH(bool, marked);
    QJsonObject doc = SnapshotDocument(1);
    doc["source"] = source;
    doc["cameras"] = QJsonArray{QJsonObject{{"id", "cam-1"}, {"name", "Desk camera"}},
                                QJsonObject{{"id", "cam-2"}, {"name", "Room camera"}}};
    doc["selectedCameraId"] = selected;
    QVERIFY(enterLighting(doc));
    QVERIFY(showOptions(4));
    openMenu();
    QQuickItem* menu = openSubmenu("sourceMenu");
    QVERIFY(menu != nullptr);
    QQuickItem* desk = FindShownItem(menu, "camera-cam-1");
    QQuickItem* room = FindShownItem(menu, "camera-cam-2");
    QVERIFY(desk != nullptr && room != nullptr);
    QVERIFY(!shown(FindItem(menu, "noCameras")));
    // Without a valid selection the entries are not even checkable, so the menu does not reserve a
    // mark that no camera can have.
    QCOMPARE(room->property("checkable").toBool(), marked);
    QCOMPARE(room->property("checked").toBool(), marked);
    QVERIFY(!desk->property("checked").toBool());
    TheStub().clear();
    click(desk);
    // The choice goes to the engine with the camera's id as the argument. The next check reads the
    // entry straight after the click: it stays unmarked until a snapshot names the new camera.
    QCOMPARE(TheStub().Words(), QStringList{"flyoutCamera|cam-1|0"});
    // The mark waits for the engine.
    QCOMPARE(desk->property("checked").toBool(), false);
  }

  void theTargetsOpenTheirEditors() {
    QJsonObject doc = SnapshotDocument(1);
    doc["source"] = "Simulated";
    QJsonArray regions = Regions();
    // toObject returns a copy, so the changed region has to be written back into the array to take
    // effect.
    QJsonObject cheek = regions[1].toObject();
    cheek["interactive"] = false;
    regions[1] = cheek;
    doc["regions"] = regions;
    doc["lights"] = QJsonArray{Light("a", "Lamp A"), Light("b", "Lamp B")};
    doc["discs"] = QJsonArray{Disc("b"), Disc("gone"), Disc("a")};
    QVERIFY(enterLighting(doc));
    QVERIFY(showOptions(4));
    // Both signals are declared in the QML that showOptions loads, so they exist only at run time
    // and have to be named by string.
    QSignalSpy regionSpy(root(), SIGNAL(showRegion(int)));
    QSignalSpy lightSpy(root(), SIGNAL(showLight(QString)));
    openMenu();
    QVERIFY(shown(menuItem("measureAgain")));
    QQuickItem* regionsMenu = openSubmenu("regionsMenu");
    QVERIFY(regionsMenu != nullptr);
    QStringList listed;
    for (const char* name : {"Forehead", "Left cheek", "Right cheek", "Nose", "Chin"}) {
      if (FindShownItem(regionsMenu, QString("region-") + name) != nullptr) listed << name;
    }
    QCOMPARE(listed.size(), 5);
    QVERIFY(!FindShownItem(regionsMenu, "region-Left cheek")->isEnabled());
    // The signal carries the index and not the name: "Nose" is the fourth region, so 3 is
    // expected. The disabled "Left cheek" before it still counts, otherwise the index would be 2.
    click(FindShownItem(regionsMenu, "region-Nose"));
    QCOMPARE(regionSpy.count(), 1);
    QCOMPARE(regionSpy.first().first().toInt(), 3);

    openMenu();
    QQuickItem* lightsMenu = openSubmenu("lightsMenu");
    QVERIFY(lightsMenu != nullptr);
    QQuickItem* b = FindShownItem(lightsMenu, "light-b");
    QQuickItem* a = FindShownItem(lightsMenu, "light-a");
    QVERIFY(a != nullptr && b != nullptr);
    // The document lists light a first but disc b first. The entry for b has to stand higher, so
    // the menu follows the discs.
    QVERIFY(b->mapToScene(QPointF()).y() < a->mapToScene(QPointF()).y());
    // FindItem also returns hidden items, so this proves that no entry was created for the disc
    // without a light, which is stronger than not seeing one.
    QVERIFY(FindItem(lightsMenu, "light-gone") == nullptr);
    click(a);
    QCOMPARE(lightSpy.count(), 1);
    QCOMPARE(lightSpy.first().first().toString(), QString("a"));
  }

  void measureAgainAndTheSourceFollowTheStepAndBusy() {
    QJsonObject doc = SnapshotDocument(1);
    doc["canMeasureAgain"] = false;
    QVERIFY(enterLighting(doc));
    QVERIFY(showOptions(4));
    openMenu();
    QQuickItem* again = menuItem("measureAgain");
    QVERIFY(shown(again));
    QVERIFY(!again->isEnabled());
    QCOMPARE(again->property("text").toString(), QString("Measure again\u2026"));
    QVERIFY(menuEntry("Source")->isEnabled());
    // Camera mode while lighting: no targets at all.
    QVERIFY(menuEntry("Face regions") == nullptr && menuEntry("Lights") == nullptr);
    closeMenu();

    doc["revision"] = 2;
    doc["isBusy"] = true;
    // Busy alone would disable measuring again, but a value given in the snapshot wins over that
    // rule. The source submenu has no such override and is disabled by the busy state.
    doc["canMeasureAgain"] = true;
    publish(doc);
    openMenu();
    QTRY_VERIFY(!menuEntry("Source")->isEnabled());
    QVERIFY(menuItem("measureAgain")->isEnabled());
    TheStub().clear();
    click(menuItem("measureAgain"));
    // Measuring again sends a command with an empty argument, hence the two bars in a row. The
    // button in the notice pill sends the same word.
    QCOMPARE(TheStub().Words(), QStringList{"cancelPresetApply||0"});

    // Getting ready: no "Measure again…".
    root()->setProperty("step", 1);
    // This sets the step of the test window only; the store's own step is not touched. It isolates
    // how the menu reacts to the step it is given.
    openMenu();
    QVERIFY(!shown(menuItem("measureAgain")));
    QVERIFY(menuEntry("Source") != nullptr);
  }

  void anOpenMenuSurvivesSnapshotsThatLeaveItsItemsEqual() {
    QJsonObject doc = SnapshotDocument(1);
    QVERIFY(enterLighting(doc));
    QVERIFY(showOptions(4));
    QObject* feed = root()->findChild<LooksOptionsFeed*>();
    QVERIFY(feed != nullptr);
    QSignalSpy replaced(feed, SIGNAL(itemsChanged()));
    openMenu();
    QQuickItem* source = openSubmenu("sourceMenu");
    QQuickItem* camera = FindShownItem(source, "camera-cam-1");
    QVERIFY(camera != nullptr);
    // A QPointer becomes null when its object is deleted, so it can tell a menu that kept its
    // entry from one that rebuilt an entry of the same name.
    const QPointer<QQuickItem> kept(camera);
    for (int i = 2; i <= 101; ++i) {
      doc["revision"] = i;
      doc["status"] = QString("Reading %1").arg(i);
      doc["progressFraction"] = i / 200.0;
      // Publishes straight to the stub and not through publish(), so the hundred snapshots come in
      // a row without a wait for each. Their status and progress differ every time, but nothing
      // the menu shows does; the test then waits once, for revision 101.
      TheStub().publish(Text(doc).constData(), 1);
    }
    QTRY_COMPARE(looks_->state().revision, qint64(101));
    QCOMPARE(replaced.count(), 0);
    QVERIFY(!kept.isNull());
    QVERIFY(shown(kept));
    QVERIFY(root()->property("menuOpen").toBool());
    // A change the menu shows does replace them.
    doc["revision"] = 102;
    doc["isBusy"] = true;
    publish(doc);
    // Busy disables the source entry, so the items now differ from the last ones. A count of 1
    // also proves that the whole run of snapshots before added no signal.
    QCOMPARE(replaced.count(), 1);
  }

  void theExposureInfoShowsOnlyWhileLightingUnheld_data() {
    QTest::addColumn<int>("step");
    QTest::addColumn<bool>("unlocked");
    QTest::addColumn<bool>("info");
    QTest::newRow("lighting, unheld") << 4 << true << true;
    QTest::newRow("lighting, held") << 4 << false << false;
    QTest::newRow("getting ready, unheld") << 1 << true << false;
  }
  void theExposureInfoShowsOnlyWhileLightingUnheld() {
    QFETCH(int, step);
    QFETCH(bool, unlocked);
    QFETCH(bool, info);
    QJsonObject doc = SnapshotDocument(1);
    doc["exposureUnlocked"] = unlocked;
    QVERIFY(enterLighting(doc));
    QVERIFY(showOptions(step));
    QVERIFY(shown(item("looksOptions")));
    QCOMPARE(Accessible(item("looksOptions"))->text(QAccessible::Name), QString("Looks options"));
    QCOMPARE(shown(item("exposureInfo")), info);
    // The remaining steps press the button, so the rows where it is hidden end here.
    if (!info) return;
    QQuickItem* button = item("exposureInfo");
    QCOMPARE(Accessible(button)->text(QAccessible::Name), QString("Camera exposure"));
    click(button);
    QQuickItem* text = lumora::testing::ShownItemAfterFrame(*view_, "adviceText");
    QVERIFY(text != nullptr);
    QCOMPARE(text->property("text").toString(),
             QString("Your camera adjusts exposure automatically, so brightness may stay the "
                     "same when your lights change."));
    // The text wraps at 240, inside the popover's 12 on each side.
    QCOMPARE(text->width(), 240.0);
    // A second press closes it; a click elsewhere too.
    click(button);
    QTRY_VERIFY(!button->property("showsAdvice").toBool());
    click(button);
    QTRY_VERIFY(button->property("showsAdvice").toBool());
    // The options area is anchored to the top right of a window 420 by 480, so this point near the
    // bottom left lies well outside both the button and the advice.
    QTest::mouseClick(view_.get(), Qt::LeftButton, {}, QPoint(20, 460));
    QTRY_VERIFY(!button->property("showsAdvice").toBool());
    QTRY_VERIFY(!shown(lumora::testing::ShownItemAfterFrame(*view_, "adviceText")));
  }

  void theOptionsAreaIsOnlyThereWhileGettingReadyOrLighting() {
    QVERIFY(enterLighting(SnapshotDocument(1)));
    QVERIFY(showOptions(3));
    // The whole area may be hidden or just its button; either counts, so the test does not fix
    // which item carries the visibility.
    QVERIFY(!root()->isVisible() || !shown(item("looksOptions")));
    root()->setProperty("step", 1);
    QTRY_VERIFY(shown(item("looksOptions")));
  }

  // ---- The pills ----

  void theStatePillsMessageAndButton_data() {
    QTest::addColumn<int>("problem");
    QTest::addColumn<QJsonValue>("notice");  // previewNotice; null: absent
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("settings");
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("pointer");
    const QString looking = "Can't see your face. Face the camera directly.";
    // The order of precedence: a notice replaces the "looking" message only when it has text,
    // while a failure replaces the notice. Denied access drops the action label in favour of the
    // settings button. In each row the pointer is taken exactly when there is a settings button or
    // an action, because a pill with only text must let clicks through to the picture.
    QTest::newRow("looking, empty notice")
        << int(Problem::looking) << QJsonValue("") << "" << looking << false << "" << false;
    QTest::newRow("looking, a notice") << int(Problem::looking) << QJsonValue("Hold still") << ""
                                       << "Hold still" << false << "" << false;
    QTest::newRow("failed beats a notice")
        << int(Problem::failed) << QJsonValue("Hold still") << "Measure again"
        << "Can't connect to camera" << false << "Measure again" << true;
    QTest::newRow("sampler failed")
        << int(Problem::samplerFailed) << QJsonValue("Hold still") << ""
        << "Couldn't start face tracking. Reopen Looks to try again." << false << "" << false;
    QTest::newRow("denied: settings, no action")
        << int(Problem::denied) << QJsonValue() << "Measure again"
        << "Camera access is off" << true << "" << true;
    QTest::newRow("no problem, only a label") << 0 << QJsonValue() << "Measure again"
                                              << "" << false << "Measure again" << true;
    QTest::newRow("nothing at all") << 0 << QJsonValue("") << ""
                                    << "" << false << "" << false;
  }
  void theStatePillsMessageAndButton() {
    QFETCH(int, problem);
    QFETCH(QJsonValue, notice);
    QFETCH(QString, label);
    QFETCH(QString, message);
    QFETCH(bool, settings);
    QFETCH(QString, action);
    QFETCH(bool, pointer);
    LightingSnapshot s;
    // A null row leaves the notice unset, while an empty string sets it to empty text. Both have
    // to behave as no notice.
    if (!notice.isNull()) s.previewNotice = notice.toString();
    s.stateActionLabel = label;
    LooksCameraStatus camera;
    camera.problem = static_cast<Problem>(problem);
    const LooksNotice n = LooksNoticeOf(s, camera);
    QCOMPARE(n.message, message);
    QCOMPARE(n.showsSettings, settings);
    QCOMPARE(n.actionLabel, action);
    QCOMPARE(n.takesPointer, pointer);
    // The pill is shown for a message or for an action alone, so the row with only a label still
    // shows and the last row does not.
    QCOMPARE(n.shown(), !message.isEmpty() || !action.isEmpty());
  }

  // canMeasureAgain decides whenever it is set, in both directions: true enables the button while
  // busy, false disables it while idle. Only when it is unset does the busy state decide, which
  // the first and last checks cover.
  void theActionWaitsWhileBusy() {
    LightingSnapshot s;
    s.stateActionLabel = QStringLiteral("Measure again");
    s.isBusy = true;
    QVERIFY(!LooksNoticeOf(s, {}).actionEnabled);
    s.canMeasureAgain = true;
    QVERIFY(LooksNoticeOf(s, {}).actionEnabled);
    s.isBusy = false;
    s.canMeasureAgain = false;
    QVERIFY(!LooksNoticeOf(s, {}).actionEnabled);
    s.canMeasureAgain.reset();
    QVERIFY(LooksNoticeOf(s, {}).actionEnabled);
  }

  void theFramingPillNeedsTheCameraAndAKnownFrame() {
    LightingSnapshot s;
    s.inFrameNotice = QStringLiteral("You're in frame.");
    s.outOfFrameNotice = QStringLiteral("Can't see your face.");
    LooksCameraStatus camera;
    // A camera status without inFrame means it is not yet known whether the face is in frame. The
    // pill stays away then, since either text could be wrong.
    QVERIFY(!LooksFramingOf(s, camera).shown);
    camera.inFrame = true;
    const LooksFraming in = LooksFramingOf(s, camera);
    QVERIFY(in.shown);
    QCOMPARE(in.text, s.inFrameNotice);
    camera.inFrame = false;
    const LooksFraming out = LooksFramingOf(s, camera);
    QCOMPARE(out.text, s.outOfFrameNotice);
    // The frame is still known here, so it is the simulated source alone that hides the pill.
    s.source = QStringLiteral("Simulated");
    QVERIFY(!LooksFramingOf(s, camera).shown);
    // Both symbols are drawings of the app's own.
    for (const QString& symbol : {in.symbol, out.symbol}) {
      // A symbol name without a drawing would leave the pill with an empty icon and no error, so
      // both names are tried on a real icon item.
      SymbolIconItem icon;
      icon.setName(symbol);
      QVERIFY2(icon.valid(), qPrintable(symbol));
    }
    QVERIFY(in.symbol != out.symbol);
  }

  void aPillTakesClicksOnlyWithAButton() {
    QJsonObject doc = SnapshotDocument(1);
    doc["previewNotice"] = "Lighting your face";
    QVERIFY(enterLighting(doc));
    QVERIFY(showPills(4));
    QQuickItem* pill = item("noticePill");
    QTRY_VERIFY(shown(pill));
    QCOMPARE(item("noticeMessage")->property("text").toString(), QString("Lighting your face"));
    QVERIFY(item("noticeMessage")->inherits("QQuickLabel"));
    QVERIFY(!shown(item("noticeAction")));
    // The pill has only text now, so the click has to pass through it and reach the mouse area
    // that counts clicks on the picture.
    click(pill);
    QCOMPARE(root()->property("pictureClicks").toInt(), 1);

    // A label adds the button, which takes the click and measures again.
    doc["revision"] = 2;
    doc["stateActionLabel"] = "Measure again";
    publish(doc);
    QTRY_VERIFY(shown(item("noticeAction")));
    QVERIFY(item("noticeAction")->isEnabled());
    // Beside the button, the pill keeps the click too.
    const QPointF edge = pill->mapToScene(QPointF(4, pill->height() / 2));
    QTest::mouseClick(view_.get(), Qt::LeftButton, {}, edge.toPoint());
    // Still 1 from the first click: with a button present, a near miss must not act on the picture
    // behind the pill. The point used is 4 from the pill's left edge, away from the button.
    QCOMPARE(root()->property("pictureClicks").toInt(), 1);
    TheStub().clear();
    click(item("noticeAction"));
    QCOMPARE(root()->property("pictureClicks").toInt(), 1);
    QCOMPARE(TheStub().Words(), QStringList{"cancelPresetApply||0"});
    // Besides sending the word, the press moves the store back to getting ready without waiting
    // for a new snapshot.
    QCOMPARE(looks_->looksStep(), std::optional(LooksStep::getReady));
  }

  void noMessageAndNoLabelLeaveThePictureClickable() {
    QJsonObject doc = SnapshotDocument(1);
    QVERIFY(enterLighting(doc));
    QVERIFY(showPills(4));
    QVERIFY(!shown(item("noticePill")));
    // With nothing to show the pills ask for no height, so they cannot cover part of the picture
    // and take its clicks.
    QCOMPARE(FindItem(root(), "looksNoticePills")->implicitHeight(), 0.0);
    click(root());
    QCOMPARE(root()->property("pictureClicks").toInt(), 1);
    // Busy with no word on measuring again: the button shows, disabled.
    doc["revision"] = 2;
    doc["stateActionLabel"] = "Measure again";
    doc["isBusy"] = true;
    // Removes the key so that no earlier value can decide; the busy flag is then what disables the
    // button.
    doc.remove("canMeasureAgain");
    publish(doc);
    QTRY_VERIFY(shown(item("noticeAction")));
    QVERIFY(!item("noticeAction")->isEnabled());
  }

  void cameraAccessOffShowsTheSettingsButton() {
    // Changed before enterLighting shows Looks, so the store meets the denied access when it first
    // needs the camera.
    permission_.value = 2;
    QJsonObject doc = SnapshotDocument(1);
    doc["stateActionLabel"] = "Measure again";
    QVERIFY(enterLighting(doc));
    QTRY_COMPARE(looks_->cameraStatus().problem, Problem::denied);
    QVERIFY(showPills(4));
    QTRY_VERIFY(shown(item("noticePill")));
    QCOMPARE(item("noticeMessage")->property("text").toString(), QString("Camera access is off"));
    QVERIFY(shown(item("noticeSettings")));
    // The document does carry a label, so the missing action proves that the settings button takes
    // its place and does not stand beside it.
    QVERIFY(!shown(item("noticeAction")));
    // No framing pill for another step, nor any pill while measuring.
    root()->setProperty("step", 3);
    QTRY_VERIFY(!shown(item("noticePill")));
    QVERIFY(!shown(item("framingPill")));
  }

 private:
  // Looks shown on the lighting step over `doc`.
  bool enterLighting(const QJsonObject& doc) {
    // The flyout is made visible before Looks is, and Looks before the snapshot arrives, so the
    // store is already showing when it picks its step from the document.
    navigation_.setFlyoutVisible(true);
    looks_->setLooksVisible(true, &navigation_);
    publish(doc);
    // publish returns nothing, and a failed QTRY_COMPARE leaves only that function. The failure
    // has to be asked for here, otherwise the test would go on with a store that did not take the
    // document.
    if (QTest::currentTestFailed()) return false;
    if (looks_->looksStep() != LooksStep::lighting) {
      qWarning() << "not on the lighting step";
      return false;
    }
    return true;
  }

  // Sends the document through the stub and waits until the store holds its revision. A later
  // document needs a new revision number: with an unchanged one the comparison would hold at once,
  // and the test would go on before the change arrived.
  void publish(const QJsonObject& doc) {
    TheStub().publish(Text(doc).constData(), 1);
    QTRY_COMPARE(looks_->state().revision, doc["revision"].toInteger());
  }

  // Five regions, region `selected` selected, tones offered.
  static QJsonObject RegionDocument(int selected) {
    QJsonObject doc = SnapshotDocument(1);
    doc["regions"] = Regions();
    // A mixer is enabled only for the selected region, so tests pass the index here that they
    // later open the mixer for.
    doc["selectedRegion"] = selected;
    doc["selectedRegionIntensity"] = 40;
    doc["canSetRegionTone"] = true;
    doc["canSetRegionNeutralTone"] = true;
    return doc;
  }

  // A light of the stub's table with the given tones (temperature tones), and the store over it.
  int32_t addLight(const char* id, const QStringList& tones, bool on) {
    const int32_t h = lights_->add(id);
    lights_->set(h, kInt, kIsOn, on ? "1" : "0");
    lights_->set(h, kDouble, kBrightness, "40");
    lights_->set(h, kInt, kSupportsShape, "0");
    // The first tone becomes the current one, so with {"white", "colour"} the light starts on
    // "white"; without tones the id is empty. The UTF-8 copy lives until the end of this
    // statement, which is long enough for the call.
    lights_->set(h, kText, kToneId, tones.isEmpty() ? "" : tones.first().toUtf8().constData());
    for (const QString& tone : tones) {
      lights_->tone(h, tone.toUtf8().constData(), tone.toUtf8().constData(), 0);
    }
    // Built after the light and its tones are in the table, so they are there when the store
    // starts. Each call replaces the store, so lights taken from an earlier one must not be used
    // afterwards.
    store_ = std::make_unique<LightStore>(*lib_);
    return h;
  }

  // An editor that could not be opened gives an empty id, which the show helpers turn into a false
  // result, so the test fails there and not later in the QML. openRegion does the same.
  QString openLight(const QString& id) {
    const auto editor = looks_->openLooksEditor(LooksEditor::Target::light(id));
    return editor ? editor->idText() : QString();
  }
  QString openRegion(int index) {
    const auto editor = looks_->openLooksEditor(LooksEditor::Target::forRegion(index));
    return editor ? editor->idText() : QString();
  }

  // With `withEntry` false the panel is given no value entry.
  bool showLightEditor(const QString& editorId, bool withEntry = true) {
    if (editorId.isEmpty() || store_ == nullptr) return false;
    // The panel always gets the light with the id "lamp", so tests have to use that id in
    // addLight. The QML side receives plain pointers; store_ and looks_ have to outlive the view,
    // which cleanup sees to.
    QVariantMap properties{{"store", QVariant::fromValue<QObject*>(looks_.get())},
                           {"editorID", editorId},
                           {"light", QVariant::fromValue<QObject*>(store_->light("lamp").get())}};
    if (withEntry) properties.insert("entry", QVariant::fromValue<QObject*>(entry_.get()));
    return showQml(R"(
import QtQuick
import Lumora.Controls
import Lumora.Flyout
import Lumora.Stores
Item {
    id: root
    required property LightingStore store
    required property string editorID
    required property NativeLight light
    property ValueEntry entry: null
    readonly property Item panel: panel
    width: 420
    height: 720
    LooksLightEditor {
        id: panel
        store: root.store
        editorID: root.editorID
        light: root.light
        entry: root.entry
    }
}
)",
                   properties);
  }

  // The index is passed separately from the editor id. The entry is a required property here,
  // unlike in showLightEditor, so the mixer is always given one.
  bool showMixer(const QString& editorId, int index) {
    if (editorId.isEmpty()) return false;
    return showQml(R"(
import QtQuick
import Lumora.Controls
import Lumora.Flyout
import Lumora.Stores
Item {
    id: root
    required property LightingStore store
    required property string editorID
    required property int index
    required property ValueEntry entry
    readonly property Item panel: panel
    width: 420
    height: 720
    LooksRegionMixer {
        id: panel
        store: root.store
        editorID: root.editorID
        index: root.index
        entry: root.entry
    }
}
)",
                   {{"store", QVariant::fromValue<QObject*>(looks_.get())},
                    {"editorID", editorId},
                    {"index", index},
                    {"entry", QVariant::fromValue<QObject*>(entry_.get())}});
  }

  // The step goes in as a plain number: the tests use 4 for lighting, 1 for getting ready and 3
  // for a step with no options. The window passes the area's two signals on from its root, where a
  // signal spy can reach them, and shows through menuOpen whether the menu is open.
  bool showOptions(int step) {
    return showQml(R"(
import QtQuick
import Lumora.Flyout
import Lumora.Stores
Item {
    id: root
    required property LightingStore store
    property int step
    readonly property bool menuOpen: area.optionsMenu.menu.visible
    signal showRegion(int index)
    signal showLight(string id)
    width: 420
    height: 480
    LooksOptionsArea {
        id: area
        anchors.top: parent.top
        anchors.right: parent.right
        store: root.store
        step: root.step
        onShowRegion: (index) => root.showRegion(index)
        onShowLight: (id) => root.showLight(id)
    }
}
)",
                   {{"store", QVariant::fromValue<QObject*>(looks_.get())}, {"step", step}});
  }

  // The mouse area fills the window and comes before the pills, so it lies beneath them.
  // pictureClicks therefore counts exactly the clicks that the pills let through.
  bool showPills(int step) {
    return showQml(R"(
import QtQuick
import Lumora.Flyout
import Lumora.Stores
Item {
    id: root
    required property LightingStore store
    property int step
    property int pictureClicks: 0
    width: 420
    height: 240
    MouseArea {
        anchors.fill: parent
        onClicked: root.pictureClicks++
    }
    LooksNoticePills {
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        width: parent.width
        store: root.store
        step: root.step
    }
}
)",
                   {{"store", QVariant::fromValue<QObject*>(looks_.get())}, {"step", step}});
  }

  // Loads `qml` (with "%1" replaced by `arg`) as a file of its own, sized to its root item.
  bool showQml(const char* qml, const QVariantMap& properties, const QString& arg = QString()) {
    // The counter gives each load its own file, view1.qml, view2.qml and so on, so a test can load
    // twice without overwriting the first.
    const QString path = dir_.filePath(QStringLiteral("view%1.qml").arg(++files_));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    QString text = QString::fromUtf8(qml);
    // Only texts that come with an argument hold a "%1"; calling arg on the others would log a
    // warning about a missing placeholder.
    if (!arg.isEmpty()) text = text.arg(arg);
    file.write(text.toUtf8());
    file.close();
    view_ = std::make_unique<QQuickView>();
    view_->setResizeMode(QQuickView::SizeViewToRootObject);
    // Required properties have to be in place before the source is loaded, or the root item fails
    // to be created. Loading a local file finishes within setSource, so the status can be read
    // right after it.
    view_->setInitialProperties(properties);
    view_->setSource(QUrl::fromLocalFile(path));
    if (view_->status() != QQuickView::Ready) {
      qWarning() << view_->errors();
      return false;
    }
    // A root item without a useful size of its own would leave a window too small to click in, so
    // it gets a default size.
    if (view_->width() < 50 || view_->height() < 50) view_->resize(420, 480);
    view_->show();
    return QTest::qWaitForWindowExposed(view_.get());
  }

  void openMenu() {
    // A click on the button while the menu is open could close it, so an open menu is closed first
    // and the click then always starts from the same state.
    closeMenu();
    click(item("looksOptions"));
    QTRY_VERIFY(root()->property("menuOpen").toBool());
    lumora::testing::ShownItemAfterFrame(*view_, "looksOptionsMenu");
  }
  void closeMenu() {
    if (!root()->property("menuOpen").toBool()) return;
    QTest::keyClick(view_.get(), Qt::Key_Escape);
    // Pressed twice because a submenu may be open on top: the first press closes that and the
    // second the menu below it.
    QTest::keyClick(view_.get(), Qt::Key_Escape);
    QTRY_VERIFY(!root()->property("menuOpen").toBool());
  }

  // The entry of the open top menu titled `title` (a submenu's entry); null when absent.
  QQuickItem* menuEntry(const QString& title) {
    QList<QQuickItem*> all;
    // Starts from the window's content item and not from root(), because open menus live in the
    // window's overlay, outside the loaded root item. The class is compared by name, which avoids
    // Qt's private headers.
    lumora::testing::CollectItems(view_->contentItem(), all);
    for (QQuickItem* i : all) {
      if (i->inherits("QQuickMenuItem") && i->isVisible() &&
          i->property("text").toString() == title) {
        return i;
      }
    }
    return nullptr;
  }
  QQuickItem* menuItem(const char* name) {
    QList<QQuickItem*> all;
    lumora::testing::CollectItems(view_->contentItem(), all);
    for (QQuickItem* i : all) {
      // Hidden items are skipped, so a null result can mean an entry that exists but is not shown;
      // the tests read it as "not offered".
      if (i->objectName() == name && i->isVisible()) return i;
    }
    return nullptr;
  }
  // Opens the submenu named `name` from its entry in the open menu; its popup item, or null.
  QQuickItem* openSubmenu(const char* name) {
    const QString title = QString(name) == "sourceMenu"    ? "Source"
                          : QString(name) == "regionsMenu" ? "Face regions"
                                                           : "Lights";
    QQuickItem* entry = menuEntry(title);
    if (entry == nullptr) return nullptr;
    click(entry);
    QObject* sub = entry->property("subMenu").value<QObject*>();
    if (sub == nullptr) return nullptr;
    // Waits up to 100 times 20 ms, two seconds in all. The QTRY macros cannot be used here, since
    // they return without a value and this function has to return an item.
    for (int i = 0; i < 100 && !sub->property("visible").toBool(); ++i) QTest::qWait(20);
    if (!sub->property("visible").toBool()) return nullptr;
    lumora::testing::ShownItemAfterFrame(*view_, "");
    return sub->property("contentItem").value<QQuickItem*>();
  }

  void click(QQuickItem* target) {
    // A null target marks the test as failed but leaves only this helper, so the calling test runs
    // on to its next check.
    QVERIFY(target != nullptr);
    const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    // A real mouse event at the item's centre, not a direct call, so an item that is disabled or
    // covered by another reacts as it would to a user.
    QTest::mouseClick(view_.get(), Qt::LeftButton, {}, centre.toPoint());
  }

  // Drags along the middle of a slider's track, from a third to two thirds.
  void dragTrack(QQuickItem* track) {
    QVERIFY(track != nullptr);
    const auto at = [track](double f) {
      // Takes a fraction of the whole width and ignores the track's padding. That is enough for
      // the tests that use it, as they ask whether something was sent and not which value; the
      // brightness test computes exact positions itself.
      return track->mapToScene(QPointF(track->width() * f, track->height() / 2)).toPoint();
    };
    QTest::mousePress(view_.get(), Qt::LeftButton, {}, at(0.33));
    for (int i = 1; i <= 6; ++i) QTest::mouseMove(view_.get(), at(0.33 + i * 0.05));
    QTest::mouseRelease(view_.get(), Qt::LeftButton, {}, at(0.63));
  }

  QQuickItem* root() const { return view_->rootObject(); }
  // The editor inside its test window.
  QQuickItem* panel() const { return root()->property("panel").value<QQuickItem*>(); }
  QQuickItem* item(const char* name) const { return FindItem(view_->rootObject(), name); }

  QTemporaryDir dir_;
  int files_ = 0;
  // The store built in init receives the addresses of the clock, the camera and the permission, so
  // they are plain members declared before it and outlive it.
  VirtualLooksClock clock_;
  ScriptedLooksCamera camera_;
  ScriptedCameraPermission permission_;
  AppNavigation navigation_;
  // Members are destroyed in reverse order, so the library is released after the function table,
  // the entry and the stores that were built from it, and the view goes before all of them.
  std::unique_ptr<NativeLib> lib_;
  std::unique_ptr<Lights> lights_;
  std::unique_ptr<ValueEntry> entry_;
  std::unique_ptr<LooksLightingStore> looks_;
  std::unique_ptr<LightStore> store_;
  std::unique_ptr<QQuickView> view_;
};

// The test class with Q_OBJECT is defined in this source file and not in a header, so the
// generated moc code has to be included after it.
QTEST_MAIN(LooksEditorsTest)
#include "looks_editors_test.moc"
