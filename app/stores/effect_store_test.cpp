// The effect catalogue as read from the stub engine's effect table, and the curve maths of one
// effect: its level at a moment and its mirror for lights whose effects run downward.
#include "app/stores/effect_store.h"

#include <dlfcn.h>

#include <QtTest>
#include <memory>
#include <type_traits>

#include "app/stores/native_light.h"
#include "testing/app_engine/stub_engine.h"

using namespace lumora::app;

namespace {

// The id is the same for every curve, so two of these compare equal as EffectItem whatever their
// keyframes are.
EffectItem curve(QList<EffectKeyframe> keyframes) {
  EffectItem e;
  e.id = QStringLiteral("e");
  e.keyframes = std::move(keyframes);
  return e;
}

}  // namespace

// QTest's data columns and QFETCH carry their values in QVariant, which needs these types
// declared.
Q_DECLARE_METATYPE(lumora::app::EffectItem)
Q_DECLARE_METATYPE(QList<lumora::app::EffectKeyframe>)

class EffectStoreTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    lib_ = std::make_unique<NativeLib>(std::vector<std::string>{LUMORA_STUB_ENGINE});
    QVERIFY(lib_->isLoaded());
    // The stub's own controls are not part of the engine's function table, so they are looked up
    // by name in the library that NativeLib has loaded.
    void* l = lib_->library();
    reset_ = reinterpret_cast<lumora_stub_reset_fn>(::dlsym(l, "lumora_stub_reset"));
    answer_ = reinterpret_cast<lumora_stub_answer_fn>(::dlsym(l, "lumora_stub_answer"));
    clear_ =
        reinterpret_cast<lumora_stub_effects_clear_fn>(::dlsym(l, "lumora_stub_effects_clear"));
    add_ = reinterpret_cast<lumora_stub_effect_add_fn>(::dlsym(l, "lumora_stub_effect_add"));
    lightAdd_ = reinterpret_cast<lumora_stub_light_add_fn>(::dlsym(l, "lumora_stub_light_add"));
    lightsClear_ =
        reinterpret_cast<lumora_stub_lights_clear_fn>(::dlsym(l, "lumora_stub_lights_clear"));
    QVERIFY(clear_ != nullptr && add_ != nullptr);
  }
  // The library stays loaded for the whole run and the stub keeps its lights, effects and calls,
  // so they are emptied before each test and each data row.
  void init() {
    reset_();
    clear_();
    lightsClear_();
  }

  void levelFollowsTheCurve_data() {
    QTest::addColumn<QList<EffectKeyframe>>("keyframes");
    QTest::addColumn<double>("t");
    QTest::addColumn<double>("level");
    const QList<EffectKeyframe> one{{0.4, 0.7}};
    QTest::newRow("one keyframe, before") << one << 0.0 << 0.7;
    QTest::newRow("one keyframe, on it") << one << 0.4 << 0.7;
    QTest::newRow("one keyframe, after") << one << 1.0 << 0.7;
    const QList<EffectKeyframe> ramp{{0, 0}, {0.5, 1}, {1, 0}};
    // Halfway from 0 at time 0 to 1 at time 0.5: 0 + 1 * 0.25 / 0.5 = 0.5.
    QTest::newRow("between") << ramp << 0.25 << 0.5;
    QTest::newRow("on a keyframe") << ramp << 0.5 << 1.0;
    // No keyframe lies at or after 2.0, so the loop runs out and the last level is held.
    QTest::newRow("past the last") << ramp << 2.0 << 0.0;
    const QList<EffectKeyframe> step{{0, 0}, {0.5, 0.3}, {0.5, 0.9}, {1, 0}};
    QTest::newRow("equal times give the earlier level") << step << 0.5 << 0.3;
    // The later of the two equal keyframes starts the next line: 0.9 - 0.9 * 0.25 / 0.5 = 0.45.
    QTest::newRow("just past a step") << step << 0.75 << 0.45;
    QTest::newRow("no keyframes") << QList<EffectKeyframe>{} << 0.5 << 0.0;
  }
  void levelFollowsTheCurve() {
    QFETCH(QList<EffectKeyframe>, keyframes);
    QFETCH(double, t);
    QFETCH(double, level);
    QCOMPARE(curve(keyframes).level(t), level);
  }

  void mirroredTurnsTheCurveOver_data() {
    QTest::addColumn<QList<EffectKeyframe>>("keyframes");
    QTest::addColumn<QList<EffectKeyframe>>("expected");
    // The first swing ends at 0.5, so its times 0, 0.25 and 0.5 become 0, 0.5 and 1, and the
    // downward half is dropped.
    QTest::newRow("both ways: the first swing, stretched")
        << QList<EffectKeyframe>{{0, 0}, {0.25, 1}, {0.5, 0}, {0.75, -1}, {1, 0}}
        << QList<EffectKeyframe>{{0, 0}, {0.5, -1}, {1, 0}};
    // The curve is back at zero by 0.2, but as nothing goes below zero it isn't cut there: both
    // pulses stay, at their old times.
    QTest::newRow("never below zero: every level negated")
        << QList<EffectKeyframe>{{0, 0}, {0.1, 1}, {0.2, 0}, {0.3, 0}, {0.4, 1}, {0.5, 0}, {1, 0}}
        << QList<EffectKeyframe>{{0, 0},    {0.1, -1}, {0.2, 0}, {0.3, 0},
                                 {0.4, -1}, {0.5, 0},  {1, 0}};
    // A level below zero starts the search for the first swing's end, but no keyframe is at zero,
    // so the whole curve is negated instead.
    QTest::newRow("below zero but never back to zero")
        << QList<EffectKeyframe>{{0, 0.5}, {0.5, -1}, {1, -0.5}}
        << QList<EffectKeyframe>{{0, -0.5}, {0.5, 1}, {1, 0.5}};
    QTest::newRow("no keyframes stay none") << QList<EffectKeyframe>{} << QList<EffectKeyframe>{};
  }
  void mirroredTurnsTheCurveOver() {
    QFETCH(QList<EffectKeyframe>, keyframes);
    QFETCH(QList<EffectKeyframe>, expected);
    EffectItem e = curve(keyframes);
    // Set only to prove below that mirroring carries the other fields along.
    e.name = QStringLiteral("Pulse");
    e.duration = 1.5;
    const EffectItem m = e.mirrored();
    // The fields are compared one by one because EffectItem's own equality looks at the id alone.
    // Keyframes compare exactly, and a negated zero still equals 0.
    QCOMPARE(m.keyframes, expected);
    QCOMPARE(m.id, e.id);
    QCOMPARE(m.name, e.name);
    QCOMPARE(m.duration, e.duration);
  }

  void theCatalogueSkipsEffectsWithoutAnId() {
    // The stub takes the length in milliseconds and the points as time:level pairs; the store
    // turns 1234 into 1.234 seconds.
    add_("pulse", "Pulse", 1234, "0:0,0.5:1,1:0");
    add_("", "Nameless", 500, "0:0");
    add_("dip", "Dip", 800, "");
    EffectStore store(*lib_);
    QVERIFY(store.available());
    QCOMPARE(store.effects().size(), 2);
    QCOMPARE(store.effects()[0].id, QString("pulse"));
    QCOMPARE(store.effects()[0].name, QString("Pulse"));
    QCOMPARE(store.effects()[0].duration, 1.234);
    QCOMPARE(store.effects()[0].keyframes, (QList<EffectKeyframe>{{0, 0}, {0.5, 1}, {1, 0}}));
    // This effect is third in the engine but second in the store, since the one without an id is
    // left out.
    QCOMPARE(store.effects()[1].id, QString("dip"));
    // An effect without points is kept all the same; its level is 0 at any time.
    QVERIFY(store.effects()[1].keyframes.isEmpty());
  }

  void theOrangeSwatchIsOpaqueOrange() {
    const auto& list = EffectStore::swatchList();
    QCOMPARE(list.size(), 7);
    QCOMPARE(list[1].name, QString("Orange"));
    QCOMPARE(list[1].argb, 0xFFFF8D28u);
  }

  void playSendsTheIdAndTheColour() {
    // The light must be in the stub before NativeLight is made for index 0, or play would find no
    // live handle and send nothing.
    lightAdd_("light-a");
    NativeLight light(0, *lib_);
    EffectStore store(*lib_);
    store.play(&light, QStringLiteral("pulse"), 0xFFFF8D28u);
    store.play(&light, QStringLiteral("dip"), 0);
    char* text =
        reinterpret_cast<lumora_stub_calls_fn>(::dlsym(lib_->library(), "lumora_stub_calls"))();
    const QString calls = QString::fromUtf8(text);
    // The stub's call log is handed over to the caller, and this test releases it with free, not
    // with the engine's lm_string_free.
    std::free(text);
    QVERIFY2(calls.contains("lm_light_play_effect(0|pulse|0xFFFF8D28)"), qPrintable(calls));
    // Colour 0, the light's own settings, must reach the engine as it is and not be swapped for a
    // swatch or dropped. The leading 0 in both lines is the light's handle, which play must accept
    // as valid.
    QVERIFY2(calls.contains("lm_light_play_effect(0|dip|0x00000000)"), qPrintable(calls));
  }

 private:
  // Owns the loaded library that the pointers below point into, so it has to stay for as long as
  // they are called.
  std::unique_ptr<NativeLib> lib_;
  lumora_stub_reset_fn reset_ = nullptr;
  lumora_stub_answer_fn answer_ = nullptr;
  lumora_stub_effects_clear_fn clear_ = nullptr;
  lumora_stub_effect_add_fn add_ = nullptr;
  lumora_stub_light_add_fn lightAdd_ = nullptr;
  lumora_stub_lights_clear_fn lightsClear_ = nullptr;
};

QTEST_GUILESS_MAIN(EffectStoreTest)
#include "effect_store_test.moc"
