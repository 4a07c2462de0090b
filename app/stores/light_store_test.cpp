// The light model, the change trampolines, the navigator rows and the start of the lights against
// the stub engine's light table, whose callbacks fire from a thread of the stub's own.
#include "app/stores/light_store.h"

#include <dlfcn.h>

#include <QSignalSpy>
#include <QtTest>
#include <memory>
#include <type_traits>

#include "app/platform/usb_light_access.h"
#include "app/stores/native_light_registry.h"
#include "testing/app_engine/stub_engine.h"

using namespace lumora::app;

namespace {

// The value kinds of the stub's `set`. The value itself is passed as text whatever the kind, for
// example "42" with `kDouble`.
constexpr int32_t kText = 0, kInt = 1, kDouble = 2, kColour = 3;

// The stub engine's control functions, looked up by name in an already loaded library. The
// pointers lead into that library, so it must stay loaded as long as this object is used.
struct Stub {
  explicit Stub(void* lib) {
    // Takes the function type from the field it fills, so a new entry needs just the field and one
    // line with its exported name.
    const auto get = [lib](auto& fn, const char* name) {
      fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(::dlsym(lib, name));
    };
    get(reset, "lumora_stub_reset");
    get(answer, "lumora_stub_answer");
    get(count, "lumora_stub_count");
    get(callsFn, "lumora_stub_calls");
    get(clear, "lumora_stub_lights_clear");
    get(add, "lumora_stub_light_add");
    get(group, "lumora_stub_group_add");
    get(set, "lumora_stub_light_set");
    get(tone, "lumora_stub_light_tone");
    get(navRow, "lumora_stub_nav_row");
    get(fire, "lumora_stub_fire");
  }
  // Gives the logged engine calls that begin with `prefix`, in the order they were made;
  // "lm_start_" gives the starts. Arguments are joined with "|", so splitting at commas leaves a
  // call such as "lm_light_set_double(1|22|30)" whole.
  QStringList calls(const QString& prefix) const {
    char* text = callsFn();
    const QStringList all = QString::fromUtf8(text).split(',', Qt::SkipEmptyParts);
    // The log text belongs to the caller and is freed here, after `fromUtf8` has copied it.
    std::free(text);
    QStringList out;
    for (const QString& c : all) {
      if (c.startsWith(prefix)) out << c;
    }
    return out;
  }
  // The sum over the four typed getters. Two equal totals show that no light field was read in
  // between, whatever its type.
  int reads() const {
    return count("lm_light_get_string") + count("lm_light_get_int") + count("lm_light_get_double") +
           count("lm_light_get_color");
  }
  lumora_stub_reset_fn reset;
  lumora_stub_answer_fn answer;
  lumora_stub_count_fn count;
  lumora_stub_calls_fn callsFn;
  lumora_stub_lights_clear_fn clear;
  lumora_stub_light_add_fn add;
  lumora_stub_group_add_fn group;
  lumora_stub_light_set_fn set;
  lumora_stub_light_tone_fn tone;
  lumora_stub_nav_row_fn navRow;
  lumora_stub_fire_fn fire;
};

// Keeps every reconciled set in order, but just the newest update for each light id.
struct RecordingOverlays : OverlayHost {
  QList<QSet<QString>> reconciled;
  QHash<QString, OverlayUpdate> last;
  void reconcile(const QSet<QString>& ids) override { reconciled << ids; }
  void update(const QString& id, const OverlayUpdate& u) override { last[id] = u; }
};

// Two passes, so that work queued while the first one runs is done as well before a test checks
// the result.
void drain() {
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
}

}  // namespace

// Lets the type be a test data column. The macro specialises a Qt template, so it must stand
// outside the namespaces.
Q_DECLARE_METATYPE(std::optional<lumora::app::PropId>)

// The engines a start is tried with.
enum class Engine { withOrder, withoutOrder, requiredOnly };
Q_DECLARE_METATYPE(Engine)

class LightStoreTest : public QObject {
  Q_OBJECT

 private slots:
  // Loads the engines once for all functions. The library handle is passed to `Stub` after the
  // load has been verified, because the lookups need it.
  void initTestCase() {
    lib_ = std::make_unique<NativeLib>(std::vector<std::string>{LUMORA_STUB_ENGINE});
    QVERIFY(lib_->isLoaded());
    stub_ = std::make_unique<Stub>(lib_->library());
    required_ = std::make_unique<NativeLib>(std::vector<std::string>{LUMORA_STUB_ENGINE_REQUIRED});
    QVERIFY(required_->isLoaded());
    // An engine from before the start order: the per-maker starts without lm_start_order.
    noOrder_ = std::make_unique<NativeLib>(std::vector<std::string>{LUMORA_STUB_ENGINE});
    // Blanks the entry in this object's table, so the store finds no start order here while `lib_`
    // still offers one.
    noOrder_->tableForTests().lm_start_order = nullptr;
  }
  // The light table is emptied too, because the tests rely on handles being counted from 0 in the
  // order lights are added.
  void init() {
    stub_->reset();
    stub_->clear();
  }

  void propertyKeysMatchTheEngine_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<std::optional<PropId>>("expected");
    const std::optional<PropId> none;
    // Keys that stand for no property, with -1 as the negative case, must give an empty optional
    // and not some neighbouring property.
    for (int unused : {3, 6, 7, 8, 9, 11, 15, 16, 25, 45, -1}) {
      QTest::addRow("key %d", unused) << unused << none;
    }
    QTest::newRow("44") << 44 << std::optional(PropId::hasSaturation);
    QTest::newRow("30") << 30 << std::optional(PropId::tones);
    QTest::newRow("28") << 28 << std::optional(PropId::colour);
    QTest::newRow("0") << 0 << std::optional(PropId::id);
  }
  void propertyKeysMatchTheEngine() {
    QFETCH(int, key);
    QFETCH(std::optional<PropId>, expected);
    QCOMPARE(propIdFrom(key), expected);
    // Where a key has a property, the way back is checked too, so that the two mappings stay in
    // step.
    if (expected) QCOMPARE(keyOf(*expected), key);
  }

  void sliderUnitsRoundHalfAwayFromZero_data() {
    QTest::addColumn<QString>("got");
    QTest::addColumn<QString>("expected");
    // The halves tell the rounding rules apart: rounding to even would turn 42.5 into 42.
    QTest::newRow("percent 42.5") << SliderUnit::percent(42.5) << "43%";
    QTest::newRow("percent 99.5") << SliderUnit::percent(99.5) << "100%";
    QTest::newRow("kelvin") << SliderUnit::kelvin(5600) << "5600 K";
    QTest::newRow("degrees") << SliderUnit::degrees(120.2) << "120°";
    QTest::newRow("tint 0.4") << SliderUnit::tint(0.4) << "0";
    // -0.5 rounds away from zero to -1, and the sign is shown as the letter G in front of the
    // amount. 0.4 above rounds to 0 and gets no letter.
    QTest::newRow("tint -0.5") << SliderUnit::tint(-0.5) << "G 1";
    QTest::newRow("tint -12") << SliderUnit::tint(-12) << "G 12";
    QTest::newRow("tint 7") << SliderUnit::tint(7) << "M 7";
    // NaN can't be rounded to a whole number, so the text must fall back to zero.
    QTest::newRow("not finite") << SliderUnit::percent(qQNaN()) << "0%";
  }
  void sliderUnitsRoundHalfAwayFromZero() {
    QFETCH(QString, got);
    QFETCH(QString, expected);
    QCOMPARE(got, expected);
  }

  // The words hold alpha in the top byte, then red, green and blue. Alpha 0x80 is 128 of 255,
  // about 0.502, hence the tolerance on 0.5, while the way back must be exact.
  void colourWordsRoundTrip() {
    const QColor red = colourFromArgb(0x80FF0000u);
    QCOMPARE(red.red(), 255);
    QCOMPARE(red.green(), 0);
    QVERIFY(qAbs(red.alphaF() - 0.5) < 0.01);
    QCOMPARE(argbOf(red), 0x80FF0000u);
    // An invalid colour, which a default `QColor` is, becomes opaque white.
    QCOMPARE(argbOf(QColor()), 0xFFFFFFFFu);
  }

  void navRowsCountPresentMembers_data() {
    using K = CoreNavRowKind;
    QTest::addColumn<QList<CoreNavRow>>("core");
    QTest::addColumn<QList<NavRow>>("expected");
    QTest::addColumn<QStringList>("segments");
    // The two members after the folder raise its count to 2, and L2 closes the card because the
    // next row is no member.
    QTest::newRow("folder, two members, loose light")
        << QList<CoreNavRow>{{"grp:a", K::folder},
                             {"L1", K::member},
                             {"L2", K::member},
                             {"L3", K::looseLight}}
        << QList<NavRow>{NavRow::group("a", "name a", 2, false), NavRow::light("L1", true),
                         NavRow::light("L2", true), NavRow::light("L3", false)}
        << QStringList{"head", "member", "memberLast", "whole"};
    // Hidden members give no rows but still count. With nothing shown beneath it, the folder is a
    // card of its own, so "whole" and not "head".
    QTest::newRow("collapsed folder counts hidden members")
        << QList<CoreNavRow>{{"grp:a", K::collapsedFolder},
                             {"L1", K::hiddenMember},
                             {"L2", K::hiddenMember}}
        << QList<NavRow>{NavRow::group("a", "name a", 2, true)} << QStringList{"whole"};
    // "gone" is not in the set of present lights, so the folder stays with a count of 0.
    QTest::newRow("absent members neither shown nor counted")
        << QList<CoreNavRow>{{"grp:a", K::folder}, {"gone", K::member}, {"L1", K::looseLight}}
        << QList<NavRow>{NavRow::group("a", "name a", 0, false), NavRow::light("L1", false)}
        << QStringList{"whole", "whole"};
    // An id without "grp:" names no group. Its member L1 goes with it and doesn't turn into a
    // loose light; L2 is loose already and stays.
    QTest::newRow("folder without prefix dropped with its members")
        << QList<CoreNavRow>{{"a", K::folder}, {"L1", K::member}, {"L2", K::looseLight}}
        << QList<NavRow>{NavRow::light("L2", false)} << QStringList{"whole"};
    QTest::newRow("members before any folder dropped")
        << QList<CoreNavRow>{{"L1", K::member}, {"L2", K::looseLight}}
        << QList<NavRow>{NavRow::light("L2", false)} << QStringList{"whole"};
    QTest::newRow("empty") << QList<CoreNavRow>{} << QList<NavRow>{} << QStringList{};
  }
  void navRowsCountPresentMembers() {
    QFETCH(QList<CoreNavRow>, core);
    QFETCH(QList<NavRow>, expected);
    QFETCH(QStringList, segments);
    // The lights that exist for every data row; an id outside this set counts as absent.
    const QSet<QString> present{"L1", "L2", "L3"};
    const QList<NavRow> rows =
        NavRow::rows(core, present, [](const QString& id) { return "name " + id; });
    QCOMPARE(rows, expected);
    // The segments are read through the model, which works them out from the rows given to
    // `reset`.
    NavRowModel model;
    model.reset(rows);
    QStringList got;
    for (int i = 0; i < model.rowCount(); ++i) {
      got << model.data(model.index(i), NavRowModel::SegmentRole).toString();
    }
    QCOMPARE(got, segments);
    if (!rows.isEmpty() && rows[0].kind == NavRow::Kind::group) {
      // The row's id has lost the prefix, and `identity` puts it back: "a" becomes "grp:a", so a
      // group and a light of the same id stay distinct.
      QCOMPARE(rows[0].identity(), QString("grp:a"));
    }
  }

  // Fills the stub's table first and then builds the object, whose constructor reads it. Several
  // values are unusable on purpose, to show what is read in their place.
  void aLightReadsItsFieldsOnce() {
    const int32_t h = stub_->add("lamp");
    stub_->set(h, kText, 1, "Desk lamp");
    stub_->set(h, kInt, 2, "7");  // no such connectivity
    // 5000 for key 31 with 3000 for key 32 gives no usable range, so the light reports 2000 to
    // 10000.
    stub_->set(h, kDouble, 31, "5000");
    stub_->set(h, kDouble, 32, "3000");
    stub_->set(h, kColour, 41, "0xFF112233");
    stub_->tone(h, "white", "White", 0);
    stub_->tone(h, "colour", "Colour", 1);
    // Names a tone that the light doesn't have, so the active tone is the first in the list,
    // "white".
    stub_->set(h, kText, 29, "nope");
    NativeLight light(h, *lib_);
    QCOMPARE(light.name(), QString("Desk lamp"));
    QCOMPARE(light.connectivity(), Connectivity::onScreen);
    QCOMPARE(light.temperatureRange(), std::make_pair(2000.0, 10000.0));
    QCOMPARE(light.swatchARGB(), 0xFF112233u);
    QCOMPARE(light.activeTone()->id, QString("white"));
    QCOMPARE(light.availabilityPhrase(), QString());
    // Nothing has switched the light on so far; choosing a tone does that as well.
    light.selectTone("colour");
    QVERIFY(light.isOn());
    QCOMPARE(light.activeTone()->id, QString("colour"));
  }

  // An engine callback must not touch the objects from its own thread. The test compares the state
  // right after the callback with the state once the main loop has run.
  void aChangeFromAnEngineThreadWaitsForTheMainLoop() {
    stub_->add("a");
    const int32_t b = stub_->add("b");
    LightStore store(*lib_);
    const LightRef light = store.light("b");
    QSignalSpy spy(light.get(), &NativeLight::brightnessChanged);
    // Changes the engine's value silently; the store learns of it through `fire`.
    stub_->set(b, kDouble, 22, "42");
    const int before = stub_->reads();
    // A first argument of 0 reports a changed property, given by handle and key. The tests below
    // pass 1 there to report a new light list.
    stub_->fire(0, b, 22, 1);
    QCOMPARE(stub_->reads(), before);
    QCOMPARE(light->brightness(), 0.0);
    QCOMPARE(spy.count(), 0);
    drain();
    QCOMPARE(light->brightness(), 42.0);
    // One read more: the changed key of the changed light is read again, not the whole light.
    QCOMPARE(stub_->reads(), before + 1);
    QCOMPARE(store.light("a")->brightness(), 0.0);
  }

  void unusedKeysAndUnknownHandlesAreIgnored_data() {
    QTest::addColumn<int>("handle");
    QTest::addColumn<int>("key");
    QTest::newRow("key 25") << 0 << 25;
    QTest::newRow("key 45") << 0 << 45;
    // The list holds one light, with handle 0, so handle 5 belongs to nothing.
    QTest::newRow("handle past the list") << 5 << 22;
  }
  void unusedKeysAndUnknownHandlesAreIgnored() {
    QFETCH(int, handle);
    QFETCH(int, key);
    stub_->add("a");
    LightStore store(*lib_);
    // Taken after construction, which reads the lights itself, so any later difference comes from
    // the callback.
    const int before = stub_->reads();
    stub_->fire(0, handle, key, 1);
    drain();
    QCOMPARE(stub_->reads(), before);
  }

  // Groups take handles from the same numbering as lights: here the light has 0 and the group 1. A
  // change must therefore find its object among the groups too.
  void aGroupHandleRefreshesTheGroup() {
    stub_->add("a");
    const int32_t g = stub_->group("g1", "Desk");
    LightStore store(*lib_);
    QVERIFY(store.groupLights().contains("g1"));
    // Held from before the change, so the check below shows that this very object was updated and
    // not replaced.
    const LightRef group = store.groupLights().value("g1");
    stub_->set(g, kText, 1, "Desk renamed");
    stub_->fire(0, g, 1, 1);
    drain();
    QCOMPARE(group->name(), QString("Desk renamed"));
  }

  // Both callbacks are fired before the main loop runs. They must be handled in the order they
  // came: the change on the old object first, then the new list.
  void aChangeBeforeANewListReachesTheOldObject() {
    const int32_t a = stub_->add("a");
    stub_->add("b");
    LightStore store(*lib_);
    const LightRef oldA = store.light("a");
    QStringList order;
    connect(oldA.get(), &NativeLight::brightnessChanged, this, [&] { order << "old a"; });
    connect(store.lightModel(), &QAbstractItemModel::modelReset, this, [&] { order << "reset"; });
    stub_->set(a, kDouble, 22, "10");
    stub_->fire(0, a, 22, 1);
    stub_->clear();
    // From here handle 0 is b and handle 1 is a, the reverse of the first list.
    const int32_t b2 = stub_->add("b");
    stub_->add("a");
    // The waiting change reads handle 0 when the loop runs, and that is b by then. Its 10 differs
    // from the 0 the old object holds, so the signal fires and the order can be seen.
    stub_->set(b2, kDouble, 22, "10");
    stub_->fire(1, 0, 0, 1);
    drain();
    QCOMPARE(order, (QStringList{"old a", "reset"}));
    QVERIFY(store.light("a") != oldA);
    QCOMPARE(store.light("a")->handle(), 1);
  }

  void selectionAfterAReload_data() {
    QTest::addColumn<QStringList>("next");
    QTest::addColumn<QString>("selected");
    // The first light is now c, so a selection of b shows that it was kept by id and not set back
    // to the first.
    QTest::newRow("selected light moved") << QStringList{"c", "b"} << "b";
    QTest::newRow("selected light vanished") << QStringList{"a", "c"} << "a";
    QTest::newRow("no lights") << QStringList{} << "";
  }
  void selectionAfterAReload() {
    QFETCH(QStringList, next);
    QFETCH(QString, selected);
    for (const char* id : {"a", "b", "c"}) stub_->add(id);
    LightStore store(*lib_);
    QCOMPARE(store.selectedID(), QString("a"));
    // A light other than the default, so that keeping the selection and falling back to the first
    // give different results.
    store.setSelectedID("b");
    stub_->clear();
    for (const QString& id : next) stub_->add(id.toUtf8().constData());
    stub_->fire(1, 0, 0, 1);
    drain();
    QCOMPARE(store.selectedID(), selected);
    QCOMPARE(store.lights().size(), next.size());
  }

  void aWriteAfterARebuildGoesToTheLightsNewHandle() {
    stub_->add("a");
    stub_->add("b");
    LightStore store(*lib_);
    // Kept across the rebuild, as a view may do. Its handle is 1 now and 0 in the next list.
    const LightRef b = store.light("b");
    b->setBrightness(30);
    stub_->clear();
    stub_->add("b");
    stub_->add("a");
    stub_->fire(1, 0, 0, 1);
    drain();
    b->setBrightness(40);
    // Handle, key and value of each write: the first went to handle 1, the second to 0. Sending it
    // to the old handle would have changed light a.
    QCOMPARE(stub_->calls("lm_light_set_double"),
             (QStringList{"lm_light_set_double(1|22|30)", "lm_light_set_double(0|22|40)"}));
    QCOMPARE(b->brightness(), 40.0);
    // Gone from the engine: the write is shown, not sent.
    stub_->clear();
    // No new list is announced this time, so the store's objects are unchanged; the missing light
    // has to be noticed when the write is made.
    stub_->add("a");
    b->setIsOn(true);
    b->rename("x");
    QVERIFY(stub_->calls("lm_light_set_int").isEmpty());
    QVERIFY(stub_->calls("lm_light_rename").isEmpty());
    QVERIFY(b->isOn());
  }

  void summaryAndOverlaysFollowTheLights() {
    const int32_t screen = stub_->add("screen-1");
    const int32_t offline = stub_->add("off");
    stub_->set(screen, kInt, 2, "0");
    stub_->set(screen, kDouble, 24, "0");
    stub_->set(screen, kDouble, 22, "80");
    stub_->set(offline, kInt, 2, "1");
    // This light is on at 90 but unavailable through key 4, so it must not light the summary.
    stub_->set(offline, kInt, 20, "1");
    stub_->set(offline, kInt, 4, "0");
    stub_->set(offline, kDouble, 22, "90");
    LightStore store(*lib_);
    QCOMPARE(store.lightSummary(), (LightSummary{false, 0}));
    RecordingOverlays overlays;
    store.setOverlayHost(&overlays);
    // The other light is not an on-screen one, so it gets no window.
    QCOMPARE(overlays.reconciled.last(), (QSet<QString>{"screen-1"}));
    // Brightness 80 becomes 0.8 and size 0 becomes 20; further down, size 100 becomes 200.
    QCOMPARE(overlays.last["screen-1"], (OverlayUpdate{false, 0, 20, 0.8}));
    QSignalSpy summary(&store, &LightStore::lightSummaryChanged);
    store.light("screen-1")->setSize(100);
    store.light("screen-1")->setIsOn(true);
    drain();
    QCOMPARE(overlays.last["screen-1"], (OverlayUpdate{true, 0, 200, 0.8}));
    QCOMPARE(store.lightSummary(), (LightSummary{true, 80}));
    // The size plays no part in the summary, and the on state and the brightness change together,
    // so there is one signal for both writes.
    QCOMPARE(summary.count(), 1);
    // `overlays` is destroyed before `store`, since it was declared later, so the store must let
    // go of it first.
    store.setOverlayHost(nullptr);
  }

  void navRowsAnnounceOnlyRealChange() {
    stub_->add("L1");
    stub_->add("L2");
    stub_->group("a", "Desk");
    stub_->navRow("grp:a", 3);
    stub_->navRow("L1", 1);
    stub_->navRow("L2", 0);
    LightStore store(*lib_);
    QCOMPARE(store.navRows().size(), 3);
    QSignalSpy spy(&store, &LightStore::navRowsChanged);
    // Laying out again gives the same rows, and equal rows must not be announced.
    store.layOutNav();
    QCOMPARE(spy.count(), 0);
    store.toggleCollapse("a");
    // The collapsed group ids are the last argument of the layout call: "a" after the first
    // toggle, nothing after the second.
    QVERIFY(stub_->calls("lm_nav_layout").last().endsWith("|a)"));
    store.toggleCollapse("a");
    QVERIFY(stub_->calls("lm_nav_layout").last().endsWith("|)"));
    QVERIFY(store.collapsedGroups().isEmpty());
    QCOMPARE(stub_->calls("lm_nav_layout").first(), QString("lm_nav_layout(mac.nav.order|)"));
  }

  // The network makers' starts, then the Bluetooth makers', each as far as the export list has it.
  static QStringList listedMakerStarts() {
    QStringList names;
    const auto add = [&names](bool listed, const char* name) {
      if (listed) names << name;
    };
    // An empty table that serves for its type. The generic lambda asks whether a member of that
    // name exists, and a missing one gives false and not a compile error.
    const std::remove_cvref_t<decltype(std::declval<NativeLib&>().table())> table{};
#define LISTED(name)                 \
  add(                               \
      [](const auto& t) {            \
        return requires { t.name; }; \
      }(table),                      \
      #name)
    // The order counts, since the list is compared with the logged calls. `lm_start_amaran` must
    // stay the first Bluetooth maker, because the test splits the list there.
    LISTED(lm_start_elgato);
    LISTED(lm_start_razer);
    LISTED(lm_start_wled);
    LISTED(lm_start_hue);
    LISTED(lm_start_ha);
    LISTED(lm_start_tuya);
    LISTED(lm_start_amaran);
    LISTED(lm_start_neewer);
    LISTED(lm_start_godox);
#undef LISTED
    return names;
  }

  void startRunsTheMakersOnce_data() {
    QTest::addColumn<Engine>("engine");
    QTest::addColumn<bool>("suppressed");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("per-maker starts") << Engine::withOrder << false << listedMakerStarts();
    QTest::newRow("suppressed") << Engine::withOrder << true << QStringList{};
    // The same makers, one by one, from an engine that names no order.
    QTest::newRow("per-maker starts, no order")
        << Engine::withoutOrder << false << listedMakerStarts();
    QTest::newRow("suppressed, no order") << Engine::withoutOrder << true << QStringList{};
    // A library of only the required functions still has the amaran and Neewer starts.
    QTest::newRow("single discovery")
        << Engine::requiredOnly << false
        << QStringList{"lm_start_discovery", "lm_start_amaran", "lm_start_neewer"};
  }
  void startRunsTheMakersOnce() {
    QFETCH(Engine, engine);
    QFETCH(bool, suppressed);
    QFETCH(QStringList, expected);
    NativeLib& lib = engine == Engine::withOrder      ? *lib_
                     : engine == Engine::withoutOrder ? *noOrder_
                                                      : *required_;
    // Bound to the engine of this data row; `stub_` belongs to `lib_` and would not see the calls
    // made into the library of required functions.
    Stub stub(lib.library());
    stub.reset();
    if (suppressed) stub.answer("lm_real_lights_suppressed", "1");
    // Declared before the store, which keeps a plain pointer to it, so it is destroyed after the
    // store.
    UsbLightAccessStore usb(lib, [](const QString&) { return false; });
    LightStore store(lib);
    store.setUsbAccess(&usb);
    // Bluetooth activation comes after the network makers and before the Bluetooth makers.
    int activations = 0;
    QStringList startedBeforeActivation;
    store.setBluetoothActivation([&] {
      ++activations;
      // A snapshot of the starts made so far, which shows what came before the activation.
      startedBeforeActivation = stub.calls("lm_start_");
      startedBeforeActivation.removeAll("lm_start_mcp");
    });
    store.start();
    // The second call must change nothing; otherwise the starts would be listed twice and the
    // activation counted as 2.
    store.start();
    QVERIFY(store.started());
    QStringList starts = stub.calls("lm_start_");
    starts.removeAll("lm_start_mcp");  // the agent socket, started with the lights, is no maker
    QCOMPARE(starts, expected);
    QCOMPARE(activations, suppressed ? 0 : 1);
    if (!suppressed) {
      // The part of the list before `lm_start_amaran`. For the single discovery row that is index
      // 1, so just `lm_start_discovery` may have come first.
      QCOMPARE(startedBeforeActivation, expected.mid(0, expected.indexOf("lm_start_amaran")));
    }
    // Takes the answer back, so that it doesn't outlast this data row.
    stub.answer("lm_real_lights_suppressed", nullptr);
  }

 private:
  std::unique_ptr<NativeLib> lib_;
  std::unique_ptr<NativeLib> required_;
  std::unique_ptr<NativeLib> noOrder_;
  // Declared after the libraries and so destroyed before them, as its pointers lead into `lib_`.
  std::unique_ptr<Stub> stub_;
};

// Runs the tests with a `QCoreApplication`, which gives `drain` its event loop without needing a
// display.
QTEST_GUILESS_MAIN(LightStoreTest)
#include "light_store_test.moc"
