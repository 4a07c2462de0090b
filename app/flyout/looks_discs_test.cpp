// The Looks light discs on the offscreen platform: the layout clear of the face's dots, the disc
// colours, the light-type icons, and the disc layer over the stub engine's scripted snapshots
// (which discs are drawn, their label side, clicks and the hover words).
#include <dlfcn.h>

#include <QAccessible>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QtTest>
#include <cmath>
#include <limits>
#include <memory>

#include "app/engine/native_lib.h"
#include "app/flyout/looks/looks_discs.h"
#include "app/stores/light_icon_store.h"
#include "app/stores/light_store.h"
#include "app/stores/looks_lighting_store.h"
#include "testing/app_looks/snapshot_fixture.h"
#include "testing/app_looks/stub_lighting.h"
#include "testing/app_looks/virtual_looks_clock.h"
#include "testing/qt/quick_items.h"

using namespace lumora::app;
using lumora::testing::FindItem;
using lumora::testing::ScriptedCameraPermission;
using lumora::testing::ScriptedLooksCamera;
using lumora::testing::SnapshotDocument;
using lumora::testing::TheStub;
using lumora::testing::Text;
using lumora::testing::VirtualLooksClock;

using Points = QList<QPointF>;
// The data tables use Points as a column type, which QTest stores and fetches through Qt's
// meta-type system.
Q_DECLARE_METATYPE(Points)

namespace {

// The id is made from the place, (120, 90) giving d120x90, so the layout test can check that order
// is kept. Two discs at one place share an id.
LightingDisc Disc(double x, double y) {
  LightingDisc d;
  d.id = QStringLiteral("d%1x%2").arg(x).arg(y);
  d.x = x;
  d.y = y;
  return d;
}

Points Centres(const QList<LightingDisc>& discs) {
  Points out;
  for (const LightingDisc& d : discs) out << QPointF(d.x, d.y);
  return out;
}

// Looks up the stub engine's scripting functions by name. library has to stay the first member:
// members are initialised in the order they are declared, and the lookups need its handle. Opening
// the same path again yields the library already loaded, so lights added here are the ones a
// LightStore finds through a NativeLib of that path.
struct LightsStub {
  void* library = dlopen(LUMORA_STUB_ENGINE, RTLD_NOW);
  void (*clear)() = reinterpret_cast<void (*)()>(dlsym(library, "lumora_stub_lights_clear"));
  int32_t (*add)(const char*) =
      reinterpret_cast<int32_t (*)(const char*)>(dlsym(library, "lumora_stub_light_add"));
  void (*set)(int32_t, int32_t, int32_t, const char*) =
      reinterpret_cast<void (*)(int32_t, int32_t, int32_t, const char*)>(
          dlsym(library, "lumora_stub_light_set"));
};

// Copies the fixture's first light and changes only id and name, so the other fields are the same
// for every light made here.
QJsonObject Light(const QString& id, const QString& name) {
  QJsonObject light = SnapshotDocument()["lights"].toArray().first().toObject();
  light["id"] = id;
  light["name"] = name;
  return light;
}

QJsonObject DiscDoc(const QString& id, double x, double y, bool queued = false) {
  return QJsonObject{{"id", id}, {"x", x}, {"y", y}, {"queued", queued}};
}

}  // namespace

// The first tests call the layout, colour and icon functions directly; the later ones draw
// LooksDiscLayer.qml through show and drive it with published snapshots. QtTest runs init and
// cleanup around each test and each data row, so the members below live for one row.
class LooksDiscsTest : public QObject {
  Q_OBJECT

 private slots:
  // The expected numbers come from two distances. A target's square reaches 36 points from its
  // centre, so a target at 100 covers 64 to 136, and a moved disc's centre stays at least 17, half
  // its width, from every border.
  void discsMoveClearOfTheFaceTargets_data() {
    QTest::addColumn<Points>("discs");
    QTest::addColumn<Points>("targets");
    QTest::addColumn<QSizeF>("size");
    QTest::addColumn<Points>("expected");
    const QSizeF wide(400, 300);
    QTest::newRow("no targets, overlapping discs stay")
        << Points{{100, 100}, {105, 100}} << Points{} << wide << Points{{100, 100}, {105, 100}};
    // Under 34 points there is no place 17 away from both borders, so the disc stays although it
    // lies inside the target's square, which starts at x 24.
    QTest::newRow("33 wide: unchanged")
        << Points{{30, 17}} << Points{{60, 17}} << QSizeF(33, 300) << Points{{30, 17}};
    QTest::newRow("33 high: unchanged")
        << Points{{17, 30}} << Points{{17, 60}} << QSizeF(300, 33) << Points{{17, 30}};
    // Clamping alone moves this disc: x goes from 30 to 17, which is already clear of the square
    // starting at 24.
    QTest::newRow("34 wide: the band is the single value 17")
        << Points{{30, 17}} << Points{{60, 17}} << QSizeF(34, 34) << Points{{17, 17}};
    // The disc lies right on its target, so staying put shows that the layout is skipped for such
    // a size.
    QTest::newRow("width not a number: unchanged")
        << Points{{100, 100}} << Points{{100, 100}}
        << QSizeF(std::numeric_limits<double>::quiet_NaN(), 300) << Points{{100, 100}};
    // 136 is 100 + 36, and the edge itself counts as clear.
    QTest::newRow("on the square's edge: not moved")
        << Points{{136, 100}} << Points{{100, 100}} << wide << Points{{136, 100}};
    // From (120, 90) the right edge is 16 away, the top 26, the bottom 46 and the left 56.
    QTest::newRow("nearest the right edge: out to the right, same y")
        << Points{{120, 90}} << Points{{100, 100}} << wide << Points{{136, 90}};
    // The clamped start is inside; of the two spots as near, the first found (top) wins.
    QTest::newRow("the clamped start near the border")
        << Points{{10, 100}} << Points{{30, 100}} << wide << Points{{17, 64}};
    // The first avoids the second where it came (the tie with (158, 90) goes to the x found
    // first); the second then avoids the target and the first one's new 76-point square.
    QTest::newRow("two discs on one target")
        << Points{{120, 90}, {120, 90}} << Points{{100, 100}} << wide
        << Points{{120, 52}, {136, 90}};
    QTest::newRow("overlapping only another disc: stays")
        << Points{{100, 100}, {110, 100}} << Points{{300, 200}} << wide
        << Points{{100, 100}, {110, 100}};
    // Both spots clear of the target lie in another disc's square: the nearer one is taken.
    QTest::newRow("every clear spot covered by discs: nearest clear of the targets")
        << Points{{50, 17}, {17, 17}, {110, 17}} << Points{{60, 17}} << QSizeF(120, 34)
        << Points{{24, 17}, {17, 17}, {110, 17}};
    // The band is the single point (17, 17) and the target covers it, so the disc keeps even its
    // unclamped place.
    QTest::newRow("nothing in the band outside the targets: stays")
        << Points{{20, 20}} << Points{{17, 17}} << QSizeF(34, 34) << Points{{20, 20}};
    // (110, 100) is 26 from the right edge and at least 36 from the others; (300, 250) is outside
    // both squares.
    QTest::newRow("only the discs inside a square move")
        << Points{{300, 250}, {110, 100}} << Points{{100, 100}, {200, 200}} << wide
        << Points{{300, 250}, {136, 100}};
  }
  void discsMoveClearOfTheFaceTargets() {
    QFETCH(Points, discs);
    QFETCH(Points, targets);
    QFETCH(QSizeF, size);
    QFETCH(Points, expected);
    QList<LightingDisc> in;
    for (const QPointF& p : discs) in << Disc(p.x(), p.y());
    const QList<LightingDisc> out = LooksDiscLayout::clearFaceTargets(in, targets, size);
    QCOMPARE(Centres(out), expected);
    // Same discs, same order; only the centres change.
    QCOMPARE(out.size(), in.size());
    for (qsizetype i = 0; i < in.size(); ++i) QCOMPARE(out[i].id, in[i].id);
  }

  // Passes variant lists as QML does, using a case whose answer the table above gives. queued is
  // set to show that the other fields survive the move.
  void theLayoutFromQml() {
    LooksDiscs discs;
    LightingDisc d = Disc(120, 90);
    d.queued = true;
    const QVariantList out = discs.clearFaceTargets({QVariant::fromValue(d)},
                                                    {QPointF(100, 100)}, 400, 300);
    QCOMPARE(out.size(), 1);
    const auto moved = out.first().value<LightingDisc>();
    QCOMPARE(QPointF(moved.x, moved.y), QPointF(136, 90));
    QVERIFY(moved.queued);
  }

  void discColours_data() {
    QTest::addColumn<QString>("colour");
    QTest::addColumn<uint>("rgb");
    QTest::newRow("orange") << "#FF8000" << 0xFF8000u;
    QTest::newRow("lower case") << "#ff8000" << 0xFF8000u;
    // Text that cannot be read as a hexadecimal number falls back to white.
    QTest::newRow("empty") << "" << 0xFFFFFFu;
    QTest::newRow("a lone #") << "#" << 0xFFFFFFu;
    QTest::newRow("not hexadecimal") << "#GG0000" << 0xFFFFFFu;
    // Number parsers commonly accept a leading plus, so this row holds the stricter rule.
    QTest::newRow("a sign is not a digit") << "#+F8000" << 0xFFFFFFu;
    // Dropping the first F leaves F8000, which is 0x0F8000.
    QTest::newRow("first character dropped, whatever it is") << "FF8000" << 0x0F8000u;
    QTest::newRow("eight digits: the low 24 bits") << "#80FF8000" << 0xFF8000u;
    QTest::newRow("more than 32 bits") << "#1FFFFFFFF" << 0xFFFFFFu;
    // The limit is on the value, not on the number of digits.
    QTest::newRow("leading zeros still fit") << "#000000000FF" << 0x0000FFu;
  }
  void discColours() {
    QFETCH(QString, colour);
    QFETCH(uint, rgb);
    QCOMPARE(LooksDiscRgb(colour), rgb);
    // The swatch is always opaque.
    QCOMPARE(LooksDiscSwatch(colour), 0xFF000000u | rgb);
    // The methods QML calls have to agree with the free functions. swatch gives a double, which
    // holds any 32-bit number exactly.
    LooksDiscs discs;
    const QColor c = discs.colour(colour);
    QCOMPARE(c.rgb() & 0xFFFFFFu, rgb);
    QCOMPARE(c.alpha(), 255);
    QCOMPARE(discs.swatch(colour), double(0xFF000000u | rgb));
  }

  void fixtureIconsFromTheLightStore() {
    LightsStub stub;
    TheStub().reset();
    stub.clear();
    // What add returns is passed on to set as its first argument. The lights differ only in id and
    // icon.
    const auto light = [&](const char* id, const char* icon) {
      stub.set(stub.add(id), 1, 42, icon);
    };
    light("key", "3");
    light("fill", "7");
    // Repeats an id with another icon, to see which of the two the map keeps.
    light("key", "9");
    NativeLib lib({LUMORA_STUB_ENGINE});
    QVERIFY(lib.isLoaded());
    // Built after the lights are scripted, since they are read right after construction without
    // running the event loop.
    LightStore store(lib);
    QCOMPARE(store.lights().size(), 3);
    QCOMPARE(LooksFixtureIcons(store.lights(), true),
             (QVariantMap{{"key", 3}, {"fill", 7}}));  // the first "key" wins
    QVERIFY(LooksFixtureIcons(store.lights(), false).isEmpty());
    // The stub binds the icon functions but names no pictures: every disc falls back to the bulb.
    LightIconStore icons(lib);
    LooksDiscs::setEngine(&lib, &icons);
    LooksDiscs discs;
    QVERIFY(lib.supportsIcons());
    QCOMPARE(discs.fixtureIcons(&store), (QVariantMap{{"key", 3}, {"fill", 7}}));
    QVERIFY(discs.fixtureIcons(nullptr).isEmpty());
    QVERIFY(!discs.hasPicture(QVariant()));
    QVERIFY(!discs.hasPicture(3));
    // setEngine is static and was given pointers to locals, so they are taken back before those go
    // out of scope. cleanup does the same when a failed check returns early.
    LooksDiscs::setEngine(nullptr, nullptr);
    stub.clear();
  }

  void init() {
    TheStub().clear();
    TheStub().Words();
  }

  void cleanup() {
    // The view goes before the store, whose pointer its QML was given.
    view_.reset();
    looks_.reset();
    lib_.reset();
    LooksDiscs::setEngine(nullptr, nullptr);
  }

  void aDiscAtExactlyHalfTheWidthKeepsItsLabelOnTheRight() {
    QJsonObject doc = SnapshotDocument(2);
    doc["lights"] = QJsonArray{Light("half", "Half"), Light("past", "Past")};
    // The view is 418 wide, so 209 is exactly half and 209.5 just past it.
    doc["discs"] = QJsonArray{DiscDoc("half", 209, 60), DiscDoc("past", 209.5, 160)};
    QVERIFY(show(doc, 4));
    QQuickItem* half = item("disc-half");
    QQuickItem* past = item("disc-past");
    QVERIFY(half != nullptr && past != nullptr);
    QVERIFY(!half->property("labelOnLeft").toBool());
    QVERIFY(past->property("labelOnLeft").toBool());
    // Centred on the disc's point; the label 3 points clear of the disc on its side.
    QCOMPARE(half->position(), QPointF(209 - 17, 60 - 17));
    QQuickItem* right = FindItem(half, "discLabel");
    QQuickItem* left = FindItem(past, "discLabel");
    // Label positions are relative to the 34-point disc: on the right the label starts at 34 + 3,
    // on the left it ends at -3.
    QCOMPARE(right->x(), 37.0);
    QCOMPARE(left->x() + left->width(), 34.0 - 37.0);
  }

  void aQueuedDiscIsHiddenOnlyWhileMeasuring() {
    QJsonObject doc = SnapshotDocument(3);
    doc["lights"] = QJsonArray{Light("queued", "Queued"), Light("done", "Done")};
    doc["discs"] = QJsonArray{DiscDoc("queued", 60, 60, true), DiscDoc("done", 300, 60)};
    doc["measuringLightId"] = "done";
    // Steps are passed as plain numbers: 3 is measuring, 4 is lighting.
    QVERIFY(show(doc, 3));
    QVERIFY(item("disc-queued") == nullptr);
    QQuickItem* done = item("disc-done");
    QVERIFY(done != nullptr);
    QVERIFY(done->property("measured").toBool());
    QVERIFY(done->property("measuring").toBool());
    QCOMPARE(Accessible(FindItem(done, "discButton"), QAccessible::Description),
             QString("Measuring"));
    QVERIFY(!done->property("editable").toBool());
    // Measuring and measured: the pulse and the check both, and no pulse at all without motion.
    QVERIFY(FindItem(done, "discPulse")->isVisible());
    QVERIFY(done->property("pulsing").toBool());
    QVERIFY(FindItem(done, "discCheck")->isVisible());
    view_->rootObject()->setProperty("reduceMotion", true);
    QVERIFY(!FindItem(done, "discPulse")->isVisible());
    QVERIFY(!done->property("pulsing").toBool());
    QVERIFY(FindItem(done, "discCheck")->isVisible());

    view_->rootObject()->setProperty("step", 4);
    // The queued disc had no item in the measuring step, so one has to appear after the change and
    // is looked up afresh.
    QTRY_VERIFY(item("disc-queued") != nullptr);
    QQuickItem* queued = item("disc-queued");
    // Both lights are copies of one fixture light, so it is not the light's own data that makes
    // this disc unmeasured.
    QVERIFY(!queued->property("measured").toBool());
    // A queued disc shows its name without hovering.
    QVERIFY(FindItem(queued, "discLabel")->isVisible());
    QCOMPARE(Accessible(FindItem(queued, "discButton"), QAccessible::Name), QString("Queued"));
    QCOMPARE(Accessible(FindItem(queued, "discButton"), QAccessible::Description), QString());
  }

  void aDiscWithoutItsLightIsNotDrawn() {
    QJsonObject doc = SnapshotDocument(4);
    // mock-dimmer is a light of the fixture document, while no light has the id ghost.
    doc["discs"] = QJsonArray{DiscDoc("ghost", 60, 60), DiscDoc("mock-dimmer", 300, 60)};
    QVERIFY(show(doc, 4));
    QVERIFY(item("disc-ghost") == nullptr);
    QVERIFY(item("disc-mock-dimmer") != nullptr);
    QSignalSpy chosen(view_->rootObject(), SIGNAL(choose(QString, QPointF)));
    // Shows that nothing unseen at the ghost's place takes the click either.
    click(QPointF(60, 60));
    QCOMPARE(chosen.count(), 0);
  }

  // Editing needs both the lighting step and canAdjustSliders, so the rows withhold one at a time.
  void aClickChoosesTheLightAtItsMovedCentreOnlyWhenEditable_data() {
    QTest::addColumn<int>("step");
    QTest::addColumn<bool>("canAdjust");
    QTest::addColumn<bool>("chosen");
    QTest::newRow("lighting") << 4 << true << true;
    QTest::newRow("lighting without sliders") << 4 << false << false;
    QTest::newRow("measuring") << 3 << true << false;
  }
  void aClickChoosesTheLightAtItsMovedCentreOnlyWhenEditable() {
    QFETCH(int, step);
    QFETCH(bool, canAdjust);
    QFETCH(bool, chosen);
    QJsonObject doc = SnapshotDocument(5);
    doc["canAdjustSliders"] = canAdjust;
    doc["discs"] = QJsonArray{DiscDoc("mock-dimmer", 120, 90)};
    QVERIFY(show(doc, step));
    // The target pushes the disc from (120, 90) to (136, 90), as in the layout table. Both the
    // click and the reported point use the moved centre.
    view_->rootObject()->setProperty("avoid", QVariant::fromValue(QList<QPointF>{{100, 100}}));
    // An item's position is its top left corner, 17 points before the disc's centre in each
    // direction.
    QTRY_COMPARE(item("disc-mock-dimmer")->position(), QPointF(136 - 17, 90 - 17));
    QSignalSpy spy(view_->rootObject(), SIGNAL(choose(QString, QPointF)));
    click(QPointF(136, 90));
    QCOMPARE(spy.count(), chosen ? 1 : 0);
    if (chosen) {
      QCOMPARE(spy.first().at(0).toString(), QString("mock-dimmer"));
      QCOMPARE(spy.first().at(1).toPointF(), QPointF(136, 90));
    }
  }

  void hoverSendsTheLightAndThenNothing() {
    QJsonObject doc = SnapshotDocument(6);
    doc["discs"] = QJsonArray{DiscDoc("mock-dimmer", 100, 100)};
    QVERIFY(show(doc, 3));  // not editable: hover still reports
    QQuickItem* disc = item("disc-mock-dimmer");
    // Parks the pointer away from the disc first, so the later move is a real entry, and the clear
    // that follows drops the words sent up to here.
    QTest::mouseMove(view_.get(), QPoint(300, 200));
    TheStub().clear();
    QTest::mouseMove(view_.get(), QPoint(100, 100));
    QTRY_VERIFY(disc->property("isHovered").toBool());
    QVERIFY(FindItem(disc, "discLabel")->isVisible());
    QCOMPARE(BorderWidth(disc), 3.0);
    QTest::mouseMove(view_.get(), QPoint(300, 200));
    QTRY_VERIFY(!disc->property("isHovered").toBool());
    QVERIFY(!FindItem(disc, "discLabel")->isVisible());
    QCOMPARE(BorderWidth(disc), 2.0);
    // The parts are the word, its text and its number. Leaving is the same word with an empty
    // text, and each change is sent just once.
    QCOMPARE(TheStub().Words(),
             (QStringList{"hoverLight|mock-dimmer|0", "hoverLight||0"}));
  }

  void aNewSnapshotKeepsTheDiscsOfTheSameLights() {
    QJsonObject doc = SnapshotDocument(7);
    doc["discs"] = QJsonArray{DiscDoc("mock-dimmer", 100, 100)};
    QVERIFY(show(doc, 4));
    // Kept to compare by address at the end: the item has to be moved rather than replaced, as a
    // new item would start without the old one's hover state.
    QQuickItem* before = item("disc-mock-dimmer");
    // publish waits for the store to show the document's revision, so it must differ from the one
    // already there, or the wait would end at once.
    doc["revision"] = 8;
    doc["discs"] = QJsonArray{DiscDoc("mock-dimmer", 300, 100)};
    publish(doc);
    QTRY_COMPARE(item("disc-mock-dimmer")->position(), QPointF(300 - 17, 100 - 17));
    QCOMPARE(item("disc-mock-dimmer"), before);
    // 300 is past half of 418, so the kept item also has to switch its label's side.
    QVERIFY(item("disc-mock-dimmer")->property("labelOnLeft").toBool());
  }

  void theBulbWithoutAnIconPicture() {
    QJsonObject doc = SnapshotDocument(9);
    doc["discs"] = QJsonArray{DiscDoc("mock-dimmer", 100, 100)};
    QVERIFY(show(doc, 4));
    view_->rootObject()->setProperty("icons", QVariantMap{{"mock-dimmer", 3}});
    QQuickItem* disc = item("disc-mock-dimmer");
    // Waits for the icon number first, so the bulb is seen because the picture is lacking and not
    // because no icon had arrived.
    QTRY_COMPARE(disc->property("icon").toInt(), 3);
    // The stub engine has no picture for any icon.
    QVERIFY(FindItem(disc, "fixtureBulb")->isVisible());
    QVERIFY(!FindItem(disc, "fixtureArt")->isVisible());
  }

 private:
  // An item without an accessible interface gives an empty string.
  static QString Accessible(QQuickItem* item, QAccessible::Text which) {
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(item);
    return a != nullptr ? a->text(which) : QString();
  }

  // border is a grouped property, an object with a width of its own, so it takes two reads.
  static double BorderWidth(QQuickItem* disc) {
    return FindItem(disc, "discBorder")->property("border").value<QObject*>()->property("width")
        .toDouble();
  }

  // Returns once the store's state carries the document's revision, so checks that follow see the
  // new snapshot.
  void publish(const QJsonObject& document) {
    TheStub().publish(Text(document).constData(), 1);
    QCoreApplication::processEvents();
    QTRY_COMPARE(looks_->state().revision, document["revision"].toInteger());
  }

  // Builds the chain from the engine to the view: library and icons for LooksDiscs, the store over
  // the stub and the scripted ports, a first snapshot, and then the QML. With the snapshot in
  // place first, the layer is created with its discs' data at hand. A false result means the view
  // cannot be used, so tests wrap the call in QVERIFY.
  bool show(const QJsonObject& document, int step) {
    lib_ = std::make_unique<NativeLib>(std::vector<std::string>{LUMORA_STUB_ENGINE});
    icons_ = std::make_unique<LightIconStore>(*lib_);
    LooksDiscs::setEngine(lib_.get(), icons_.get());
    looks_ = std::make_unique<LooksLightingStore>(LooksLightingStore::Ports{
        &lumora::testing::StubNative(), &camera_, &permission_, &clock_});
    publish(document);
    // A failed QTRY_COMPARE returns from publish alone, so the failure has to be asked for here
    // before going on.
    if (QTest::currentTestFailed()) return false;
    view_ = std::make_unique<QQuickView>();
    // Initial properties count only if given before setSource, which creates the root object.
    view_->setInitialProperties(
        {{"store", QVariant::fromValue<QObject*>(looks_.get())}, {"step", step}});
    view_->setResizeMode(QQuickView::SizeRootObjectToView);
    view_->resize(418, 235);
    view_->setSource(QUrl(
        QStringLiteral("qrc:/qt-project.org/imports/Lumora/Flyout/looks/LooksDiscLayer.qml")));
    if (view_->status() != QQuickView::Ready) {
      qWarning() << view_->errors();
      return false;
    }
    view_->show();
    if (!QTest::qWaitForWindowExposed(view_.get())) return false;
    // The root gets its width from the view, and the side of the labels depends on it, so the
    // tests start only when it has arrived.
    return QTest::qWaitFor([&] { return view_->rootObject()->width() == 418; });
  }

  // Searches anew on each call, as discs come and go with step and snapshot; null means the disc
  // is not drawn.
  QQuickItem* item(const QString& name) const {
    return FindItem(view_->rootObject(), name.toUtf8().constData());
  }

  // The root fills the window, so the layer's points serve as window points, rounded to whole
  // ones.
  void click(QPointF at) { QTest::mouseClick(view_.get(), Qt::LeftButton, {}, at.toPoint()); }

  // Members are destroyed in reverse order, so the store goes before the clock, camera and
  // permission it holds pointers to.
  VirtualLooksClock clock_;
  ScriptedLooksCamera camera_;
  ScriptedCameraPermission permission_;
  std::unique_ptr<NativeLib> lib_;
  std::unique_ptr<LightIconStore> icons_;
  std::unique_ptr<LooksLightingStore> looks_;
  std::unique_ptr<QQuickView> view_;
};

QTEST_MAIN(LooksDiscsTest)
#include "looks_discs_test.moc"
