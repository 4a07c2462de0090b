// The Looks face canvas on the offscreen platform, over the stub engine's scripted face items:
// the engine calls and the buffer, the disc sizes and hit list, the hover label, clicks and
// drags, the keys, and the publication of the region points.
#include <dlfcn.h>

#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QtTest>
#include <memory>

#include "app/engine/native_lib.h"
#include "app/flyout/looks/face_canvas.h"
#include "app/flyout/looks/looks_views.h"
#include "app/stores/light_icon_store.h"
#include "testing/app_looks/stub_lighting.h"

using namespace lumora::app;

namespace {

struct FaceStub {
  void* library = dlopen(LUMORA_STUB_ENGINE, RTLD_NOW);
  void (*script)(const float*, int32_t, int32_t) =
      reinterpret_cast<void (*)(const float*, int32_t, int32_t)>(
          dlsym(library, "lumora_stub_lighting_face_script"));
  char* (*inputs)() =
      reinterpret_cast<char* (*)()>(dlsym(library, "lumora_stub_lighting_face_inputs"));

  QStringList Inputs() const {
    char* all = inputs();
    const QString text = QString::fromUtf8(all);
    ::free(all);
    return text.split('\n', Qt::SkipEmptyParts);
  }
};

FaceStub& Stub() {
  static FaceStub stub;
  return stub;
}

struct Item {
  int kind;
  float x, y;
  float width = 2;
  float index = -1;
  float marked = 0;
};

void Script(const QList<Item>& items, int32_t inputResult = 0) {
  std::vector<float> floats;
  for (const Item& i : items) {
    const float one[14] = {static_cast<float>(i.kind), i.x, i.y, i.x + 10, i.y, i.x, i.y + 10,
                           255, 128, 0, 255, i.width, i.index, i.marked};
    floats.insert(floats.end(), one, one + 14);
  }
  Stub().script(floats.data(), static_cast<int32_t>(items.size()), inputResult);
}

int Calls(const char* name) { return lumora::testing::TheStub().count(name); }

const QVariantList kLights = {QVariantMap{{"id", "key"}, {"name", "Key Light"}},
                              QVariantMap{{"id", "fill"}, {"name", "Fill Light"}}};

}  // namespace

class FaceCanvasTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    lumora::testing::TheStub().reset();
    Stub().script(nullptr, 0, 0);
    Stub().Inputs();
    lib_ = std::make_unique<NativeLib>(std::vector<std::string>{LUMORA_STUB_ENGINE});
    icons_ = std::make_unique<LightIconStore>(*lib_);
    native_ = lumora::testing::StubNative();
    canvas_ = std::make_unique<FaceCanvas>();
    canvas_->setNative(&native_);
    canvas_->setIconStore(icons_.get());
    canvas_->setSize(QSizeF(300, 300));
    canvas_->setLights(kLights);
  }

  void cleanup() {
    canvas_.reset();
    window_.reset();
    icons_.reset();
    lib_.reset();
  }

  void theBufferGrowsOnceThenOneCallAPass() {
    Script({{0, 10, 10}, {1, 20, 20}, {2, 30, 30, 2, 0}});
    canvas_->refresh();
    QCOMPARE(Calls("lm_lighting_face_points"), 2);
    QCOMPARE(canvas_->bufferFloats(), size_t{42});
    QCOMPARE(canvas_->itemCount(), 3);
    canvas_->refresh();
    QCOMPARE(Calls("lm_lighting_face_points"), 3);
    Script({{0, 10, 10}});
    canvas_->refresh();
    QCOMPARE(Calls("lm_lighting_face_points"), 4);
    QCOMPARE(canvas_->bufferFloats(), size_t{42});  // never shrunk
    QCOMPARE(canvas_->itemCount(), 1);
    // With both bound the outline form is never asked.
    QCOMPARE(Calls("lm_lighting_face"), 0);
  }

  void theOutlineFormOnlyWithoutThePointsForm() {
    native_.facePoints = nullptr;
    Script({{0, 10, 10}});
    canvas_->refresh();
    QCOMPARE(Calls("lm_lighting_face"), 2);
    QCOMPARE(canvas_->itemCount(), 1);
    native_.face = nullptr;
    canvas_->refresh();
    QCOMPARE(canvas_->itemCount(), 0);
    QCOMPARE(Calls("lm_lighting_face"), 2);
  }

  void discSizes_data() {
    QTest::addColumn<float>("index");
    QTest::addColumn<float>("marked");
    QTest::addColumn<bool>("withIcon");
    QTest::addColumn<double>("side");  // 0: not in the hit list
    QTest::newRow("marked with an icon") << 0.0F << 1.0F << true << 18.0;
    QTest::newRow("icon") << 0.0F << 0.0F << true << 34.0;
    QTest::newRow("no icon") << 0.0F << 0.0F << false << 18.0;
    QTest::newRow("outside the light list") << 2.0F << 0.0F << true << 0.0;
    QTest::newRow("fraction") << 0.5F << 0.0F << true << 0.0;
  }
  void discSizes() {
    QFETCH(float, index);
    QFETCH(float, marked);
    QFETCH(bool, withIcon);
    QFETCH(double, side);
    if (withIcon) canvas_->setIcons({{"key", 3}, {"fill", 4}});
    Script({{2, 100, 100, 2, index, marked}});
    canvas_->refresh();
    QCOMPARE(canvas_->itemCount(), 1);
    if (side == 0) {
      QVERIFY(canvas_->discs().empty());
      return;
    }
    QCOMPARE(canvas_->discs().size(), size_t{1});
    QCOMPARE(canvas_->discs()[0].first, QRectF(100 - side / 2, 100 - side / 2, side, side));
    QCOMPARE(canvas_->discs()[0].second, QString("key"));
  }

  void theDiscDrawnLastWinsAClick() {
    Script({{2, 100, 100, 2, 0}, {2, 110, 100, 2, 1}});
    QVERIFY(show());
    QSignalSpy selected(canvas_.get(), &FaceCanvas::lightSelected);
    QSignalSpy picks(canvas_.get(), &FaceCanvas::willPickRegion);
    QTest::mouseClick(window_.get(), Qt::LeftButton, {}, QPoint(105, 100));
    QCOMPARE(selected.count(), 1);
    QCOMPARE(selected[0][0].toString(), QString("fill"));
    QCOMPARE(selected[0][1].toPointF(), QPointF(110, 100));
    QCOMPARE(picks.count(), 0);
  }

  void theHoverLabelFlipsNearTheRightEdge_data() {
    QTest::addColumn<float>("x");
    QTest::addColumn<bool>("right");
    QTest::newRow("room on the right") << 100.0F << true;
    QTest::newRow("near the right edge") << 280.0F << false;
  }
  void theHoverLabelFlipsNearTheRightEdge() {
    QFETCH(float, x);
    QFETCH(bool, right);
    Script({{2, x, 100, 2, 0}});
    QVERIFY(show());
    QTest::mouseMove(window_.get(), QPoint(static_cast<int>(x), 100));
    QTRY_COMPARE(canvas_->hoveredDisc(), QString("key"));
    QTRY_VERIFY(canvas_->hoverLabelLeft().has_value());
    if (right) {
      QCOMPARE(*canvas_->hoverLabelLeft(), x + 9 + 4.0);
    } else {
      QVERIFY(*canvas_->hoverLabelLeft() < x - 9 - 4.0);
    }
    QTest::mouseMove(window_.get(), QPoint(10, 250));
    QTRY_COMPARE(canvas_->hoveredDisc(), QString());
  }

  // (the second disc, what the engine answers a move, whether a light is selected, whether the
  // face is picked)
  void pressAndDrag_data() {
    QTest::addColumn<bool>("ontoOther");
    QTest::addColumn<int>("moveResult");
    QTest::addColumn<bool>("selects");
    QTest::addColumn<bool>("picks");
    QTest::newRow("a drag that turns the face") << false << 1 << false << false;
    QTest::newRow("onto another disc, no turn") << true << 0 << false << true;
    QTest::newRow("a still click") << false << 0 << true << false;
  }
  void pressAndDrag() {
    QFETCH(bool, ontoOther);
    QFETCH(int, moveResult);
    QFETCH(bool, selects);
    QFETCH(bool, picks);
    Script({{2, 100, 100, 2, 0}, {2, 112, 100, 2, 1}}, moveResult);
    QVERIFY(show());
    QSignalSpy selected(canvas_.get(), &FaceCanvas::lightSelected);
    QSignalSpy picked(canvas_.get(), &FaceCanvas::willPickRegion);
    Stub().Inputs();
    QTest::mousePress(window_.get(), Qt::LeftButton, {}, QPoint(95, 100));
    const QPoint end = ontoOther ? QPoint(118, 100) : QPoint(96, 100);
    QTest::mouseMove(window_.get(), end);
    QTest::mouseRelease(window_.get(), Qt::LeftButton, {}, end);
    QCOMPARE(selected.count(), selects ? 1 : 0);
    QCOMPARE(picked.count(), picks ? 1 : 0);
    QStringList events;
    for (const QString& line : Stub().Inputs()) events << line.section(' ', 0, 0);
    // The press may follow a hover move; the engine gets down, move and up in any case.
    QVERIFY2(events.join(',').endsWith("1,0,2"), qPrintable(events.join(',')));
  }

  void aFacePickIsAnnouncedBeforeTheRelease() {
    Script({{0, 10, 10}});
    QVERIFY(show());
    QStringList seen;
    connect(canvas_.get(), &FaceCanvas::willPickRegion, this, [&] { seen = Stub().Inputs(); });
    Stub().Inputs();
    QTest::mouseClick(window_.get(), Qt::LeftButton, {}, QPoint(200, 200));
    QVERIFY(!seen.isEmpty());
    QVERIFY2(seen.last().startsWith("1 300 300 200 200"), qPrintable(seen.join(',')));
    QCOMPARE(Stub().Inputs().value(0).section(' ', 0, 0), QString("2"));
  }

  void keys_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("sent");  // "" when passed on
    QTest::newRow("home") << int(Qt::Key_Home) << "4 300 300 4 0";
    QTest::newRow("left") << int(Qt::Key_Left) << "4 300 300 0 0";
    QTest::newRow("right") << int(Qt::Key_Right) << "4 300 300 1 0";
    QTest::newRow("down") << int(Qt::Key_Down) << "4 300 300 3 0";
    QTest::newRow("up") << int(Qt::Key_Up) << "4 300 300 2 0";
    QTest::newRow("escape") << int(Qt::Key_Escape) << "";
  }
  void keys() {
    QFETCH(int, key);
    QFETCH(QString, sent);
    QVERIFY(show());
    canvas_->forceActiveFocus();
    Stub().Inputs();
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(canvas_.get(), &press);
    QCOMPARE(press.isAccepted(), !sent.isEmpty());
    QCOMPARE(Stub().Inputs(), sent.isEmpty() ? QStringList() : QStringList{sent});
  }

  void pointsArePublishedOncePerChangeATurnLater() {
    QSignalSpy spy(canvas_.get(), &FaceCanvas::pointsChanged);
    Script({{3, 40, 50, 12, 7}, {3, 60, 50, 10, 8}, {3, 61, 51, 11, 8}});
    canvas_->refresh();
    QCOMPARE(spy.count(), 0);  // never from inside the pass
    canvas_->refresh();
    QTRY_COMPARE(spy.count(), 1);
    const QVariantMap points = spy[0][0].toMap();
    QCOMPARE(points.keys(), (QStringList{"7", "8"}));
    QCOMPARE(points["8"].toMap()["x"].toDouble(), 61.0);  // the later point of a region wins
    QCOMPARE(points["7"].toMap()["diameter"].toDouble(), 12.0);
    QTest::qWait(20);
    QCOMPARE(spy.count(), 1);
    // A burst within one turn reaches the host with its last map only.
    Script({{3, 1, 1, 5, 7}});
    canvas_->refresh();
    Script({{3, 2, 2, 5, 7}});
    canvas_->refresh();
    QTRY_COMPARE(spy.count(), 2);
    QCOMPARE(spy[1][0].toMap()["7"].toMap()["x"].toDouble(), 2.0);
    // No points after some is a change too.
    Script({{0, 1, 1}});
    canvas_->refresh();
    QTRY_COMPARE(spy.count(), 3);
    QVERIFY(spy[2][0].toMap().isEmpty());
    QTest::qWait(20);
    QCOMPARE(spy.count(), 3);
  }

  void colourWordsAndIconKeys() {
    QCOMPARE(FaceArgb(QColor(255, 128, 0)), 0xFFFF8000U);
    QCOMPARE(FaceArgb(QColor::fromRgbF(0.5F, 0.002F, 1.0F, 0.25F)), 0x408001FFU);
    QCOMPARE(FaceFixtureKey(12, 4294967295U, 2), QString("12 4294967295 2.0"));
    QCOMPARE(FaceFixtureKey(3, 0, 1.5), QString("3 0 1.5"));
    QCOMPARE(LooksDecimalText(412), QString("412.0"));
    QCOMPARE(LooksDecimalText(313.5), QString("313.5"));
    QCOMPARE(LooksDecimalText(0.1 + 0.2), QString("0.30000000000000004"));
  }

 private:
  bool show() {
    window_ = std::make_unique<QQuickWindow>();
    window_->resize(300, 300);
    canvas_->setParentItem(window_->contentItem());
    window_->show();
    if (!QTest::qWaitForWindowExposed(window_.get())) return false;
    canvas_->refresh();
    return true;
  }

  std::unique_ptr<NativeLib> lib_;
  std::unique_ptr<LightIconStore> icons_;
  lumora::app::camera::LightingNative native_{std::vector<std::string>{}};
  std::unique_ptr<FaceCanvas> canvas_;
  std::unique_ptr<QQuickWindow> window_;
};

QTEST_MAIN(FaceCanvasTest)
#include "face_canvas_test.moc"
