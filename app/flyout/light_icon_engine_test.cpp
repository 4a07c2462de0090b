// Light-type icons over the real engine's icon catalogue, drawn on the offscreen platform.
#include <QImage>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QtTest>
#include <memory>

#include "app/controls/light_type_icon.h"
#include "app/controls/tone_segments.h"
#include "app/engine/native_lib.h"
#include "app/stores/light_icon_store.h"

using namespace lumora::app;
using Shape = LightIconArt::Shape;

namespace {

QImage drawn(LightIconStore& store, int icon, uint32_t swatch, int side) {
  QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  drawLightTypeIcon(painter, lightTypeIconLook(store, icon, swatch), QRectF(0, 0, side, side));
  return image;
}

}  // namespace

class LightIconEngineTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QVERIFY2(NativeLib::shared().isLoaded(), qPrintable(NativeLib::shared().statusText()));
    QVERIFY(NativeLib::shared().supportsIcons());
  }

  void theArtOfEachLightType_data() {
    QTest::addColumn<int>("icon");
    QTest::addColumn<QString>("asset");
    QTest::addColumn<int>("shape");
    QTest::addColumn<QRectF>("footprint");
    QTest::newRow("default") << 0 << "Default" << int(Shape::roundedRectangle)
                             << QRectF(1.6, 4.8, 28.8, 22.4);
    QTest::newRow("screen") << 1 << "Screen" << int(Shape::roundedRectangle)
                            << QRectF(2, 2, 28, 20);
    QTest::newRow("ring light") << 3 << "ElgatoRingLight" << int(Shape::ring)
                                << QRectF(0, 0, 32, 32);
    QTest::newRow("litra beam") << 7 << "LitraBeam" << int(Shape::roundedRectangle)
                                << QRectF(0, 2, 32, 12);
    QTest::newRow("godox") << 8 << "GodoxMl40" << int(Shape::ellipse) << QRectF(4, 4, 24, 24);
    QTest::newRow("key light neo")
        << 10 << "ElgatoKeyLightNeo" << int(Shape::ellipse) << QRectF(3, 3, 26, 26);
    QTest::newRow("unknown number")
        << 77 << "Default" << int(Shape::roundedRectangle) << QRectF(1.6, 4.8, 28.8, 22.4);
  }
  void theArtOfEachLightType() {
    QFETCH(int, icon);
    QFETCH(QString, asset);
    QFETCH(int, shape);
    QFETCH(QRectF, footprint);
    LightIconStore store(NativeLib::shared());
    QCOMPARE(store.boxSize(), QSizeF(32, 32));
    const LightIconArt& art = store.art(icon);
    QCOMPARE(art.asset, asset);
    QCOMPARE(int(art.shape), shape);
    QCOMPARE(art.footprint, footprint);
    // The second request is the cached art, not a new read.
    QCOMPARE(&store.art(icon), &art);
  }

  // Lit glyphs show the swatch, unlit ones the engine's dark colour; the gloss lightens the top
  // of the lit area less when unlit (0.25 of its strength).
  void theSwatchOrTheUnlitColour_data() {
    QTest::addColumn<uint>("swatch");
    QTest::addColumn<QColor>("below");  // at the bottom rim, where the gloss is faint
    QTest::newRow("lit red") << uint(0xFFFF0000) << QColor(0xFF, 0, 0);
    QTest::newRow("unlit") << uint(0) << QColor(0x12, 0x1B, 0x2B);
  }
  void theSwatchOrTheUnlitColour() {
    QFETCH(uint, swatch);
    QFETCH(QColor, below);
    LightIconStore store(NativeLib::shared());
    // The ellipse of icon 8 spans 4..28 of 32; at 64 px its centre column is x 32.
    const QImage image = drawn(store, 8, swatch, 64);
    QCOMPARE(image.pixelColor(2, 32).alpha(), 0);  // outside the lit area
    const QColor rim = image.pixelColor(32, 53);
    QVERIFY2(qAbs(rim.red() - below.red()) < 60 && qAbs(rim.green() - below.green()) < 60 &&
                 qAbs(rim.blue() - below.blue()) < 60,
             qPrintable(rim.name()));
  }

  void aRingIsTwelveWideAtSixtyFour() {
    LightIconStore store(NativeLib::shared());
    const QPainterPath ring = footprintPath(store.art(3), store.boxSize(), QRectF(0, 0, 64, 64));
    const QRectF bounds = ring.boundingRect();
    QVERIFY2(qAbs(bounds.left()) < 0.01 && qAbs(bounds.right() - 64) < 0.01, "outer edge");
    QVERIFY(ring.contains(QPointF(0.5, 32)));
    QVERIFY(ring.contains(QPointF(11.5, 32)));
    QVERIFY(!ring.contains(QPointF(12.5, 32)));
    QVERIFY(!ring.contains(QPointF(32, 32)));
  }

  void anEmptyBoxDrawsNothing() {
    LightIconArt art;
    art.footprint = QRectF(0, 0, 32, 32);
    QVERIFY(footprintPath(art, QSizeF(0, 32), QRectF(0, 0, 32, 32)).isEmpty());
    QVERIFY(footprintPath(art, QSizeF(32, 0), QRectF(0, 0, 32, 32)).isEmpty());
  }

  // The QML item paints the glyph of its light's type.
  void theItemDrawsItsType() {
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData(
        "import Lumora.Controls\nLightTypeIcon { width: 32; height: 32; icon: 3; "
        "swatchARGB: 0xFF00FF00 }",
        QUrl());
    std::unique_ptr<QObject> object(component.create());
    QVERIFY2(object, qPrintable(component.errorString()));
    auto* item = qobject_cast<LightTypeIconItem*>(object.get());
    QVERIFY(item);
    QImage image(32, 32, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    item->paint(&painter);
    painter.end();
    QCOMPARE(image.pixelColor(16, 16).alpha(), 0);  // the ring's hole
    QVERIFY(image.pixelColor(1, 16).green() > 150);
  }
};

QTEST_MAIN(LightIconEngineTest)
#include "light_icon_engine_test.moc"
