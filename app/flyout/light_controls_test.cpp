// The sliders of one light by its tones and capabilities, over a light of the stub engine, on the
// offscreen platform.
#include <dlfcn.h>

#include <QQuickItem>
#include <QQuickView>
#include <QtTest>
#include <memory>

#include "app/controls/value_entry.h"
#include "app/engine/native_lib.h"
#include "app/stores/light_store.h"
#include "testing/app_engine/stub_engine.h"

using namespace lumora::app;

#include "testing/qt/quick_items.h"

namespace {

using lumora::testing::FindItem;

// Property keys of the light table.
constexpr int32_t kIsOn = 20, kBrightness = 22, kSupportsShape = 10, kToneId = 29, kMinK = 31,
                  kMaxK = 32, kHasTint = 33, kHasSaturation = 44;
// Type codes passed along with each table entry. Values travel as text whatever their type, so a
// brightness goes in as kDouble with "40".
constexpr int32_t kText = 0, kInt = 1, kDouble = 2;

// The stub engine's control functions, looked up by name in the loaded library. The pointers are
// good only while that library stays loaded.
struct Stub {
  explicit Stub(void* lib) {
    // Takes the pointer type from the field it fills, so each cast matches its declaration. A name
    // the library does not export leaves that field null.
    const auto get = [lib](auto& fn, const char* name) {
      fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(::dlsym(lib, name));
    };
    get(reset, "lumora_stub_reset");
    get(count, "lumora_stub_count");
    get(clear, "lumora_stub_lights_clear");
    get(add, "lumora_stub_light_add");
    get(set, "lumora_stub_light_set");
    get(tone, "lumora_stub_light_tone");
  }
  lumora_stub_reset_fn reset;
  lumora_stub_count_fn count;
  lumora_stub_lights_clear_fn clear;
  lumora_stub_light_add_fn add;
  lumora_stub_light_set_fn set;
  lumora_stub_light_tone_fn tone;
};

// A light of the table: its tones ("id:kind", kind 0 temperature, 1 hue, 2 rgbw) and flags.
struct Light {
  QStringList tones;  // "white:0", "colour:1", "rgbw:2"
  // May name a tone that is not in the list; one row does so to reach the fallback.
  QString toneId;
  // The rows fill these flags by position, in the order tint, saturation, shape, so reordering the
  // fields would silently change what the rows mean.
  bool tint = false;
  bool saturation = false;
  bool shape = false;
};

}  // namespace

// Lets a Light be a column of test data. The macro has to stand outside any namespace and ahead of
// the tests that use the type.
Q_DECLARE_METATYPE(Light)

// The owner of an edit-routing slider stack: every edit it is sent.
class EditRecorder : public QObject {
  Q_OBJECT
 public:
  // Key and value of each edit in the order they arrived, so the last entry is where a drag ended.
  QList<QPair<QString, double>> edits;
 public slots:
  void record(const QString& key, double value) { edits.append({key, value}); }
};

// Each row describes a light, show() writes it into the stub's table and builds a store and a view
// over it, and the checks read the sliders that come out.
class LightControlsTest : public QObject {
  Q_OBJECT

 private slots:
  // The function pointers and the entry both come from the library, so it is loaded and checked
  // before either is made.
  void initTestCase() {
    lib_ = std::make_unique<NativeLib>(std::vector<std::string>{LUMORA_STUB_ENGINE});
    QVERIFY(lib_->isLoaded());
    stub_ = std::make_unique<Stub>(lib_->library());
    entry_ = std::make_unique<ValueEntry>(*lib_);
  }

  // The table lives in the library, which is loaded once for the whole run. It has to be emptied
  // before each row because show() always adds its light under the same id, "a".
  void init() {
    stub_->reset();
    stub_->clear();
  }

  // The view goes before the store, since its root holds a plain pointer to the store's light.
  void cleanup() {
    view_.reset();
    store_.reset();
  }

  // Brightness is expected in each row; the kind of the active tone decides what follows. Tint
  // belongs to a temperature tone and saturation to a hue tone, and an rgbw tone shows its four
  // channels whatever those flags say.
  void slidersByTheActiveTone_data() {
    QTest::addColumn<Light>("light");
    QTest::addColumn<QStringList>("sliders");
    const QString b = "Brightness";
    QTest::newRow("no tones") << Light{} << QStringList{b};
    QTest::newRow("no tones, a shape")
        << Light{{}, {}, false, false, true} << QStringList{b, "Size"};
    QTest::newRow("temperature without tint")
        << Light{{"white:0"}, "white"} << QStringList{b, "Temperature"};
    QTest::newRow("temperature with tint")
        << Light{{"white:0"}, "white", true} << QStringList{b, "Temperature", "Tint"};
    QTest::newRow("hue without saturation")
        << Light{{"colour:1"}, "colour"} << QStringList{b, "Hue"};
    QTest::newRow("hue with saturation")
        << Light{{"colour:1"}, "colour", false, true} << QStringList{b, "Hue", "Saturation"};
    QTest::newRow("rgbw, whatever else it reports")
        << Light{{"rgbw:2"}, "rgbw", true, true} << QStringList{b, "Red", "Green", "Blue", "White"};
    // The light reports tint, but the active tone is the hue one, so no Tint slider may appear.
    QTest::newRow("the tone id picks the second tone")
        << Light{{"white:0", "colour:1"}, "colour", true} << QStringList{b, "Hue"};
    // "gone" matches neither tone, so the first in the list, "colour", counts as active and gives
    // Hue.
    QTest::newRow("a tone id matching none: the first tone")
        << Light{{"colour:1", "white:0"}, "gone", true} << QStringList{b, "Hue"};
  }
  void slidersByTheActiveTone() {
    QFETCH(Light, light);
    QFETCH(QStringList, sliders);
    QVERIFY(show(light, {}));
    QCOMPARE(shownSliders(), sliders);
  }

  // Sliders of a tone the light was not in when the stack was built come complete once the tone
  // is chosen: the title, the value and a laid-out track, stacked below the ones before.
  void slidersOfATonePickedLaterAreComplete_data() {
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("then");
    QTest::addColumn<QStringList>("sliders");
    const QString b = "Brightness";
    QTest::newRow("temperature, then hue") << "white" << "colour"
                                           << QStringList{b, "Hue", "Saturation"};
    QTest::newRow("hue, then rgbw") << "colour" << "rgbw"
                                    << QStringList{b, "Red", "Green", "Blue", "White"};
    QTest::newRow("rgbw, then temperature") << "rgbw" << "white"
                                            << QStringList{b, "Temperature", "Tint"};
  }
  void slidersOfATonePickedLaterAreComplete() {
    QFETCH(QString, first);
    QFETCH(QString, then);
    QFETCH(QStringList, sliders);
    // The light has all three tones and both flags, so only the tone id decides which sliders
    // show. The view is built in the first tone and switched afterwards.
    QVERIFY(show(Light{{"white:0", "colour:1", "rgbw:2"}, first, true, true}, {}));
    store_->light("a")->selectTone(then);
    // Compared with no waiting in between: the right sliders have to be showing as soon as the
    // tone is selected. Their sizes may come later and are polled for below.
    QCOMPARE(shownSliders(), sliders);
    for (const QString& title : sliders) {
      QQuickItem* slider = FindItem(root(), title);
      QQuickItem* track = FindItem(slider, "track");
      QVERIFY2(track != nullptr && track->isVisible(), qPrintable(title));
      QCOMPARE(FindItem(slider, "title")->property("text").toString(), title);
      QVERIFY(!FindItem(slider, "valueLabel")->property("text").toString().isEmpty());
    }
    // Laid out on the next polish: every track has its size and no slider overlaps another.
    const auto stacked = [&] {
      // Lower edge of the slider before. One at y 0 with a height of 50 sets it to 50, and the
      // next must start at 50 or below.
      qreal bottom = 0;
      for (const QString& title : sliders) {
        QQuickItem* slider = FindItem(root(), title);
        QQuickItem* track = FindItem(slider, "track");
        // A track not laid out yet is narrower than 100 or has no height, so the check says no and
        // is tried again.
        if (track->width() < 100 || track->height() <= 0 || slider->y() < bottom) return false;
        bottom = slider->y() + slider->height();
      }
      // The root has to have grown as well, or the last slider would stick out of it.
      return root()->height() >= bottom;
    };
    QTRY_VERIFY_WITH_TIMEOUT(stacked(), 2000);
  }

  void anOffLightShowsNothingUnlessAsked_data() {
    QTest::addColumn<bool>("showsWhileOff");
    QTest::newRow("hidden") << false;
    QTest::newRow("shown while off") << true;
  }
  void anOffLightShowsNothingUnlessAsked() {
    QFETCH(bool, showsWhileOff);
    // The last argument switches the light off in the table before the store is built, so the view
    // never sees it on.
    QVERIFY(show(Light{{"white:0"}, "white"}, {{"showsWhileOff", showsWhileOff}}, false));
    QCOMPARE(root()->isVisible(), showsWhileOff);
    // Hiding is not enough: the stack must also give up its height, so that no gap is left in the
    // layout around it.
    QCOMPARE(root()->height() > 0, showsWhileOff);
  }

  void compactKeepsTheRangeOnlyOnTint_data() {
    QTest::addColumn<bool>("compact");
    QTest::newRow("standard") << false;
    QTest::newRow("compact") << true;
  }
  void compactKeepsTheRangeOnlyOnTint() {
    QFETCH(bool, compact);
    QVERIFY(show(Light{{"white:0"}, "white", true}, {{"compact", compact}}));
    QCOMPARE(root()->property("spacing").toDouble(), compact ? 8.0 : 10.0);
    for (const char* title : {"Brightness", "Temperature", "Tint"}) {
      QQuickItem* slider = FindItem(root(), title);
      // Compact takes the ticks and the axis from Brightness and Temperature, while Tint keeps
      // them in both forms.
      const bool range = std::string(title) == "Tint" || !compact;
      QCOMPARE(FindItem(slider, "ticks")->isVisible(), range);
      QCOMPARE(FindItem(slider, "axis")->isVisible(), range);
    }
  }

  void theTemperatureRangeAndItsFallback_data() {
    QTest::addColumn<double>("low");
    QTest::addColumn<double>("high");
    QTest::addColumn<QString>("lower");
    QTest::addColumn<QString>("upper");
    QTest::newRow("the light's own") << 2900.0 << 7000.0 << "2900 K"
                                     << "7000 K";
    // Equal ends make an empty range with nothing to slide over, so 5000 to 5000 is replaced by
    // 2000 to 10000.
    QTest::newRow("no range: the fallback") << 5000.0 << 5000.0 << "2000 K"
                                            << "10000 K";
  }
  void theTemperatureRangeAndItsFallback() {
    QFETCH(double, low);
    QFETCH(double, high);
    QFETCH(QString, lower);
    QFETCH(QString, upper);
    QVERIFY(show(Light{{"white:0"}, "white"}, {}, true, low, high));
    QQuickItem* slider = FindItem(root(), "Temperature");
    QCOMPARE(FindItem(slider, "lowerEnd")->property("text").toString(), lower);
    QCOMPARE(FindItem(slider, "upperEnd")->property("text").toString(), upper);
  }

  void draggingBrightnessToTheLeftEndWritesOne_data() {
    QTest::addColumn<bool>("sendsEdits");
    QTest::newRow("to the light") << false;
    QTest::newRow("as edits") << true;
  }
  // Drags from the middle to beyond the left end. The value has to stop at 1, not 0, whether it
  // goes to the light or out as edits.
  void draggingBrightnessToTheLeftEndWritesOne() {
    QFETCH(bool, sendsEdits);
    QVERIFY(show(Light{}, {{"sendsEdits", sendsEdits}}));
    EditRecorder edits;
    // Connected by string because the signal is declared in QML. The recorder is local and dies
    // before the view does, and its destruction also ends the connection.
    QObject::connect(root(), SIGNAL(edit(QString, double)), &edits, SLOT(record(QString, double)));
    const LightRef light = store_->light("a");
    const double before = light->brightness();
    QQuickItem* track = FindItem(FindItem(root(), "Brightness"), "track");
    const QPoint middle = track->mapToScene(QPointF(track->width() / 2, 12)).toPoint();
    // 20 to the left of the track's start, so the end value comes from clamping and not from
    // hitting the last pixel exactly.
    const QPoint past = track->mapToScene(QPointF(-20, 12)).toPoint();
    QTest::mousePress(view_.get(), Qt::LeftButton, {}, middle);
    for (int i = 1; i <= 10; ++i) QTest::mouseMove(view_.get(), middle + (past - middle) * i / 10);
    QTest::mouseRelease(view_.get(), Qt::LeftButton, {}, past);
    if (sendsEdits) {
      QVERIFY(!edits.edits.isEmpty());
      QCOMPARE(edits.edits.last(), qMakePair(QStringLiteral("editBrightness"), 1.0));
      // One drag may send many edits, but they must all carry the brightness key.
      for (const auto& e : edits.edits) QCOMPARE(e.first, QStringLiteral("editBrightness"));
      // The light is left alone, and the thumb shows its own value again.
      QCOMPARE(light->brightness(), before);
      QCOMPARE(FindItem(root(), "Brightness")->property("trackValue").toDouble(), before);
    } else {
      // Without sendsEdits the signal stays silent and the light itself takes the value.
      QVERIFY(edits.edits.isEmpty());
      QCOMPARE(light->brightness(), 1.0);
    }
  }

  void theSaturationRampEndsAtTheLightsHue() {
    QVERIFY(show(Light{{"colour:1"}, "colour", false, true}, {}));
    const LightRef light = store_->light("a");
    QQuickItem* saturation = FindItem(root(), "Saturation");
    const auto endOf = [saturation] {
      // Entry 1 is the right end of the ramp. value() gives an empty variant when the list is
      // shorter, so the comparison fails instead of reading past the end.
      return saturation->property("ramp").toList().value(1).value<QColor>();
    };
    light->setHue(120);
    QCOMPARE(endOf().toHsv().hue(), 120);
    // A second hue shows that the ramp follows the light, as a colour fixed at the first change
    // would still read 120.
    light->setHue(240);
    QCOMPARE(endOf().toHsv().hue(), 240);
  }

 private:
  // Writes the light into the table first and builds the store afterwards, so the store starts
  // from the complete light. The defaults give a light that is on, with a range of 2900 to 7000.
  // Returns false if the light is not found or the QML fails to load.
  bool show(const Light& spec, QVariantMap properties, bool on = true, double lowK = 2900,
            double highK = 7000) {
    const int32_t h = stub_->add("a");
    stub_->set(h, kInt, kIsOn, on ? "1" : "0");
    stub_->set(h, kDouble, kBrightness, "40");
    stub_->set(h, kInt, kHasTint, spec.tint ? "1" : "0");
    stub_->set(h, kInt, kHasSaturation, spec.saturation ? "1" : "0");
    stub_->set(h, kInt, kSupportsShape, spec.shape ? "1" : "0");
    stub_->set(h, kDouble, kMinK, QByteArray::number(lowK).constData());
    stub_->set(h, kDouble, kMaxK, QByteArray::number(highK).constData());
    stub_->set(h, kText, kToneId, spec.toneId.toUtf8().constData());
    for (const QString& tone : spec.tones) {
      // "white:0" splits into the id "white" and the kind 0; the id is passed for both text
      // arguments.
      const QStringList parts = tone.split(':');
      stub_->tone(h, parts[0].toUtf8().constData(), parts[0].toUtf8().constData(),
                  parts[1].toInt());
    }
    store_ = std::make_unique<LightStore>(*lib_);
    const LightRef light = store_->light("a");
    if (light == nullptr) return false;
    properties.insert("light", QVariant::fromValue<QObject*>(light.get()));
    properties.insert("entry", QVariant::fromValue<QObject*>(entry_.get()));
    view_ = std::make_unique<QQuickView>();
    view_->setInitialProperties(properties);
    view_->setSource(
        QUrl(QStringLiteral("qrc:/qt-project.org/imports/Lumora/Controls/LightControls.qml")));
    if (view_->status() != QQuickView::Ready) {
      qWarning() << view_->errors();
      return false;
    }
    view_->resize(320, 500);
    view_->show();
    // Exposed is enough here, since these tests use the mouse and no keys.
    return QTest::qWaitForWindowExposed(view_.get());
  }

  // The titles of the sliders on screen, top to bottom.
  QStringList shownSliders() const {
    QList<QQuickItem*> sliders;
    for (QQuickItem* child : root()->childItems()) {
      // Looks at direct children only. One without a title property gives an invalid variant and
      // is left out, which keeps helper items off the list.
      if (child->isVisible() && child->property("title").isValid()) sliders << child;
    }
    // Children come in the order they were added, which need not be the order on screen, so they
    // are sorted by their top edge.
    std::sort(sliders.begin(), sliders.end(),
              [](QQuickItem* a, QQuickItem* b) { return a->y() < b->y(); });
    QStringList out;
    for (QQuickItem* s : sliders) out << s->property("title").toString();
    return out;
  }

  QQuickItem* root() const { return view_->rootObject(); }

  // Destroyed in reverse order, so the library outlives the function pointers, the entry and the
  // store that depend on it.
  std::unique_ptr<NativeLib> lib_;
  std::unique_ptr<Stub> stub_;
  std::unique_ptr<ValueEntry> entry_;
  std::unique_ptr<LightStore> store_;
  std::unique_ptr<QQuickView> view_;
};

QTEST_MAIN(LightControlsTest)
#include "light_controls_test.moc"
