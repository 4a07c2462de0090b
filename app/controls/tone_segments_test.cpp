// The tone selector: its segments and selection, what a choice does to a light of the stub
// engine, the glyphs it draws, and the QML row on the offscreen platform.
#include "app/controls/tone_segments.h"

#include <dlfcn.h>

#include <QImage>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QtTest>
#include <memory>

#include "app/engine/native_lib.h"
#include "app/stores/light_store.h"
#include "testing/app_engine/stub_engine.h"

using namespace lumora::app;
using Segments = QList<ToneSegment>;

Q_DECLARE_METATYPE(ToneGlyph)

namespace {

constexpr int32_t kIsOn = 20, kToneId = 29;
constexpr int32_t kText = 0, kInt = 1;
const ToneOption kWhite{"white", "White", ToneControl::temperature, true};
const ToneOption kColour{"colour", "Colour", ToneControl::hue, true};
const ToneOption kWashed{"pastel", "Pastel", ToneControl::hue, false};
const ToneOption kRgbw{"rgbw", "RGBW", ToneControl::rgbw, true};
const ToneSegment kOff{ToneGlyph::off, "Off", std::nullopt};

QQuickItem* findItem(QQuickItem* item, const QString& name) {
  if (item->objectName() == name) return item;
  for (QQuickItem* child : item->childItems()) {
    if (QQuickItem* found = findItem(child, name)) return found;
  }
  return nullptr;
}

QImage glyphImage(ToneGlyph glyph, int size, bool dark, bool selected) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  drawToneGlyph(p, glyph, size, dark, selected);
  return image;
}

}  // namespace

class ToneSegmentsTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    lib_ = std::make_unique<NativeLib>(std::vector<std::string>{LUMORA_STUB_ENGINE});
    QVERIFY(lib_->isLoaded());
    void* l = lib_->library();
    reset_ = reinterpret_cast<lumora_stub_reset_fn>(::dlsym(l, "lumora_stub_reset"));
    count_ = reinterpret_cast<lumora_stub_count_fn>(::dlsym(l, "lumora_stub_count"));
    clear_ = reinterpret_cast<lumora_stub_lights_clear_fn>(::dlsym(l, "lumora_stub_lights_clear"));
    add_ = reinterpret_cast<lumora_stub_light_add_fn>(::dlsym(l, "lumora_stub_light_add"));
    set_ = reinterpret_cast<lumora_stub_light_set_fn>(::dlsym(l, "lumora_stub_light_set"));
    tone_ = reinterpret_cast<lumora_stub_light_tone_fn>(::dlsym(l, "lumora_stub_light_tone"));
  }

  void init() {
    reset_();
    clear_();
  }

  void cleanup() {
    view_.reset();
    store_.reset();
  }

  void segmentsFromTheTones_data() {
    QTest::addColumn<QList<ToneOption>>("tones");
    QTest::addColumn<Segments>("segments");
    QTest::newRow("no tones: On and Off")
        << QList<ToneOption>{} << Segments{{ToneGlyph::plainOn, "On", QString()}, kOff};
    QTest::newRow("every kind, in the engine's order")
        << QList<ToneOption>{kRgbw, kWhite, kColour, kWashed}
        << Segments{{ToneGlyph::rgbw, "RGBW", QString("rgbw")},
                    {ToneGlyph::temperature, "White", QString("white")},
                    {ToneGlyph::colour, "Colour", QString("colour")},
                    {ToneGlyph::washedColour, "Pastel", QString("pastel")},
                    kOff};
  }
  void segmentsFromTheTones() {
    QFETCH(QList<ToneOption>, tones);
    QFETCH(Segments, segments);
    QCOMPARE(toneSegments(tones), segments);
  }

  void theSelectedSegment_data() {
    QTest::addColumn<QList<ToneOption>>("tones");
    QTest::addColumn<bool>("on");
    QTest::addColumn<QString>("toneId");
    QTest::addColumn<int>("selected");
    const QList<ToneOption> two{kWhite, kColour};
    QTest::newRow("off: Off, whatever it remembers") << two << false << "colour" << 2;
    QTest::newRow("on in its tone") << two << true << "colour" << 1;
    QTest::newRow("on in a tone it does not have: the first") << two << true << "gone" << 0;
    QTest::newRow("no tones, on: On") << QList<ToneOption>{} << true << "" << 0;
  }
  void theSelectedSegment() {
    QFETCH(QList<ToneOption>, tones);
    QFETCH(bool, on);
    QFETCH(QString, toneId);
    QFETCH(int, selected);
    QCOMPARE(selectedToneSegment(toneSegments(tones), on, toneId), selected);
  }

  void aChoiceActsOnTheLight_data() {
    QTest::addColumn<bool>("tones");
    QTest::addColumn<QString>("segment");
    QTest::addColumn<bool>("on");
    QTest::addColumn<int>("selects");  // lm_light_select_tone calls
    QTest::newRow("On without tones") << false << "On" << true << 0;
    QTest::newRow("Off without tones") << false << "Off" << false << 0;
    QTest::newRow("a tone") << true << "Colour" << true << 1;
    QTest::newRow("Off") << true << "Off" << false << 0;
  }
  void aChoiceActsOnTheLight() {
    QFETCH(bool, tones);
    QFETCH(QString, segment);
    QFETCH(bool, on);
    QFETCH(int, selects);
    ToneSelector selector;
    const LightRef light = makeLight(tones, !on);
    selector.setLight(light.get());
    selector.choose(indexOf(selector, segment));
    QCOMPARE(light->isOn(), on);
    QCOMPARE(count_("lm_light_select_tone"), selects);
    QCOMPARE(selector.selectedIndex(), indexOf(selector, segment));
  }

  void aChoiceForItselfLeavesTheLightAlone_data() {
    QTest::addColumn<bool>("tones");
    QTest::addColumn<QString>("segment");
    QTest::addColumn<QVariant>("toneId");
    QTest::newRow("a tone") << true << "Colour" << QVariant(QString("colour"));
    QTest::newRow("On") << false << "On" << QVariant(QString(""));
    QTest::newRow("Off") << true << "Off" << QVariant();
  }
  void aChoiceForItselfLeavesTheLightAlone() {
    QFETCH(bool, tones);
    QFETCH(QString, segment);
    QFETCH(QVariant, toneId);
    ToneSelector selector;
    selector.setProperty("choosesForItself", true);
    const LightRef light = makeLight(tones, true);
    selector.setLight(light.get());
    QSignalSpy chosen(&selector, &ToneSelector::chosen);
    const int writes = count_("lm_light_set_int") + count_("lm_light_select_tone");
    selector.choose(indexOf(selector, segment));
    QCOMPARE(chosen.count(), 1);
    QCOMPARE(chosen.first().first(), toneId);
    QCOMPARE(count_("lm_light_set_int") + count_("lm_light_select_tone"), writes);
    QVERIFY(light->isOn());
  }

  void ignoredChoices_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("disabled") << 0 << false;
    QTest::newRow("before the first") << -1 << true;
    QTest::newRow("past the last") << 3 << true;
  }
  void ignoredChoices() {
    QFETCH(int, index);
    QFETCH(bool, enabled);
    ToneSelector selector;
    const LightRef light = makeLight(true, false);
    selector.setLight(light.get());
    selector.choose(index, enabled);
    QVERIFY(!light->isOn());
    QCOMPARE(count_("lm_light_select_tone"), 0);
  }

  void anEqualToneListDoesNotRebuild() {
    ToneSelector selector;
    const int32_t h = add_("a");
    tone_(h, "white", "White", 0);
    store_ = std::make_unique<LightStore>(*lib_);
    const LightRef light = store_->light("a");
    selector.setLight(light.get());
    QCOMPARE(selector.rebuilds(), 1);
    light->refresh(PropId::tones);
    QCOMPARE(selector.rebuilds(), 1);
    tone_(h, "colour", "Colour", 1);
    light->refresh(PropId::tones);
    QCOMPARE(selector.rebuilds(), 2);
    QCOMPARE(selector.segments().size(), 3);
  }

  void glyphPixels_data() {
    QTest::addColumn<ToneGlyph>("glyph");
    QTest::addColumn<bool>("dark");
    QTest::addColumn<bool>("selected");
    QTest::addColumn<QPointF>("at");  // in the 16 × 16 design box
    QTest::addColumn<QColor>("colour");
    QTest::newRow("temperature, warm half")
        << ToneGlyph::temperature << false << false << QPointF(5, 8) << QColor(255, 180, 107);
    QTest::newRow("temperature, cool half")
        << ToneGlyph::temperature << false << false << QPointF(11, 8) << QColor(185, 212, 255);
    QTest::newRow("colour wheel, first wedge at the top right")
        << ToneGlyph::colour << false << false << QPointF(9, 5) << QColor(255, 59, 48);
    QTest::newRow("colour wheel, last wedge at the top left")
        << ToneGlyph::colour << false << false << QPointF(6, 5) << QColor(214, 58, 240);
    QTest::newRow("washed wheel") << ToneGlyph::washedColour << false << false << QPointF(9, 5)
                                  << QColor(255, 179, 179);
    QTest::newRow("rgbw, red") << ToneGlyph::rgbw << false << false << QPointF(5, 5)
                               << QColor(224, 27, 36);
    QTest::newRow("rgbw, blue") << ToneGlyph::rgbw << false << true << QPointF(5, 11)
                                << QColor(53, 132, 228);
    QTest::newRow("plain on") << ToneGlyph::plainOn << true << false << QPointF(8, 8)
                              << QColor(255, 241, 220);
    QTest::newRow("off, selected in the dark: an opaque black ring")
        << ToneGlyph::off << true << true << QPointF(8, 1.6) << QColor(0, 0, 0);
    QTest::newRow("off in the dark: a light ring")
        << ToneGlyph::off << true << false << QPointF(8, 1.6) << QColor::fromRgbF(1, 1, 1, 0.85);
    QTest::newRow("off in the light: a dark ring")
        << ToneGlyph::off << false << false << QPointF(8, 1.6) << QColor::fromRgbF(0, 0, 0, 0.45);
  }
  void glyphPixels() {
    QFETCH(ToneGlyph, glyph);
    QFETCH(bool, dark);
    QFETCH(bool, selected);
    QFETCH(QPointF, at);
    QFETCH(QColor, colour);
    // Drawn at 32, so each design point covers whole pixels.
    const QImage image = glyphImage(glyph, 32, dark, selected);
    const QColor got = image.pixelColor((at * 2).toPoint());
    const auto near = [](int a, int b) { return std::abs(a - b) <= 3; };
    QVERIFY2(near(got.red(), colour.red()) && near(got.green(), colour.green()) &&
                 near(got.blue(), colour.blue()) && near(got.alpha(), colour.alpha()),
             qPrintable(got.name(QColor::HexArgb) + " for " + colour.name(QColor::HexArgb)));
  }

  void drawingLeavesThePainterAsItWas() {
    QImage image(32, 32, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    p.translate(3, 4);
    p.setPen(QPen(Qt::green, 3));
    const QTransform before = p.transform();
    drawToneGlyph(p, ToneGlyph::rgbw, 32, false, true);
    QCOMPARE(p.transform(), before);
    QCOMPARE(p.pen(), QPen(Qt::green, 3));
    QVERIFY(!p.hasClipping());
  }

  void theRowShowsAndSwitchesTheLight() {
    const LightRef light = makeLight(true, true);
    view_ = std::make_unique<QQuickView>();
    view_->setInitialProperties({{"light", QVariant::fromValue<QObject*>(light.get())}});
    view_->setSource(QUrl(
        QStringLiteral("qrc:/qt-project.org/imports/Lumora/Controls/ToneSegmentedControl.qml")));
    QVERIFY2(view_->status() == QQuickView::Ready, qPrintable(view_->errors().value(0).toString()));
    view_->show();
    QVERIFY(QTest::qWaitForWindowExposed(view_.get()));
    QQuickItem* root = view_->rootObject();
    QCOMPARE(root->width(), 3 * 32.0);
    QQuickItem* off = findItem(root, "segment-Off");
    QQuickItem* colour = findItem(root, "segment-Colour");
    QVERIFY(off != nullptr && colour != nullptr);
    const auto bezel = [](QQuickItem* segment) {
      return findItem(segment, "bezel")->property("color").value<QColor>();
    };
    // On in "white": the accent bezel there, none on Off.
    QCOMPARE(bezel(off).alpha(), 0);
    QVERIFY(bezel(findItem(root, "segment-White")).alpha() > 0);
    QTest::mouseClick(view_.get(), Qt::LeftButton, {}, off->mapToScene(QPointF(16, 12)).toPoint());
    QVERIFY(!light->isOn());
    QCOMPARE(bezel(off), QColor("grey"));
    QTest::mouseClick(view_.get(), Qt::LeftButton, {},
                      colour->mapToScene(QPointF(16, 12)).toPoint());
    QVERIFY(light->isOn());
    QCOMPARE(light->toneId(), QStringLiteral("colour"));
    QCOMPARE(bezel(off).alpha(), 0);
  }

 private:
  // A light with the tones White and Colour (or none), on in "white" or off.
  LightRef makeLight(bool tones, bool on) {
    const int32_t h = add_("a");
    set_(h, kInt, kIsOn, on ? "1" : "0");
    set_(h, kText, kToneId, "white");
    if (tones) {
      tone_(h, "white", "White", 0);
      tone_(h, "colour", "Colour", 1);
    }
    store_ = std::make_unique<LightStore>(*lib_);
    return store_->light("a");
  }

  static int indexOf(const ToneSelector& selector, const QString& tooltip) {
    for (int i = 0; i < selector.segments().size(); ++i) {
      if (selector.segments()[i].tooltip == tooltip) return i;
    }
    return -1;
  }

  std::unique_ptr<NativeLib> lib_;
  std::unique_ptr<LightStore> store_;
  std::unique_ptr<QQuickView> view_;
  lumora_stub_reset_fn reset_ = nullptr;
  lumora_stub_count_fn count_ = nullptr;
  lumora_stub_lights_clear_fn clear_ = nullptr;
  lumora_stub_light_add_fn add_ = nullptr;
  lumora_stub_light_set_fn set_ = nullptr;
  lumora_stub_light_tone_fn tone_ = nullptr;
};

QTEST_MAIN(ToneSegmentsTest)
#include "tone_segments_test.moc"
