// The connectivity glyphs' sizes and the two outlines of the app's own, drawn the way the glyphs
// fill them.
#include "app/controls/connectivity_glyph.h"

#include <QImage>
#include <QPainter>
#include <QtTest>
#include <cmath>

#include "app/controls/connectivity_glyph_item.h"
#include "app/controls/symbol_icon.h"

using namespace lumora::app;
using Kind = ConnectivityGlyphLayout::Kind;

Q_DECLARE_METATYPE(Connectivity)
Q_DECLARE_METATYPE(ConnectivityGlyphLayout::Kind)

namespace {

// The path filled black into a transparent image of that size.
QImage filled(const QPainterPath& path, QSize size) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.fillPath(path, Qt::black);
  return image;
}

// What an item paints into a transparent image of its size.
QImage painted(QQuickPaintedItem& item) {
  QImage image(QSize(int(std::ceil(item.width())), int(std::ceil(item.height()))),
               QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  item.paint(&p);
  return image;
}

// The bounds of the pixels drawn, and whether every opaque one has the colour `colour`.
struct Ink {
  QRect bounds;
  bool opaqueInColour = true;
};
Ink inkOf(const QImage& image, QColor colour) {
  Ink ink;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (c.alpha() == 0) continue;
      ink.bounds |= QRect(x, y, 1, 1);
      if (c.alpha() == 255 && c.rgb() != colour.rgb()) ink.opaqueInColour = false;
    }
  }
  return ink;
}

}  // namespace

class ConnectivityGlyphTest : public QObject {
  Q_OBJECT

 private slots:
  void sizes_data() {
    QTest::addColumn<Connectivity>("connectivity");
    QTest::addColumn<double>("size");
    QTest::addColumn<bool>("badge");
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<QSizeF>("frame");
    QTest::addColumn<QSizeF>("shape");
    const double w = 5.68011 / 9;
    QTest::newRow("bluetooth at 24")
        << Connectivity::bluetooth << 24.0 << false << Kind::bluetoothMark << "" << QSizeF(24, 24)
        << QSizeF(19 * w, 19);
    QTest::newRow("bluetooth badge at 24")
        << Connectivity::bluetooth << 24.0 << true << Kind::bluetoothMark << ""
        << QSizeF(24 * w, 24) << QSizeF(24 * w, 24);
    QTest::newRow("usb badge at 10: larger than its size")
        << Connectivity::usb << 10.0 << true << Kind::usbTrident << "" << QSizeF(12.5, 12.5)
        << QSizeF(12.5, 12.5);
    QTest::newRow("usb: the cable symbol") << Connectivity::usb << 10.0 << false << Kind::symbol
                                           << "cable.connector" << QSizeF(10, 10) << QSizeF(10, 10);
    QTest::newRow("wifi") << Connectivity::wifi << 12.0 << false << Kind::symbol << "wifi"
                          << QSizeF(12, 12) << QSizeF(12, 12);
    QTest::newRow("on screen, badge") << Connectivity::onScreen << 12.0 << true << Kind::symbol
                                      << "display" << QSizeF(12, 12) << QSizeF(12, 12);
  }
  void sizes() {
    QFETCH(Connectivity, connectivity);
    QFETCH(double, size);
    QFETCH(bool, badge);
    QFETCH(Kind, kind);
    QFETCH(QString, symbol);
    QFETCH(QSizeF, frame);
    QFETCH(QSizeF, shape);
    const ConnectivityGlyphLayout layout = connectivityGlyphLayout(connectivity, size, badge);
    QCOMPARE(layout.kind, kind);
    QCOMPARE(layout.symbol, symbol);
    QCOMPARE(layout.bold, badge && kind == Kind::symbol);
    QCOMPARE(layout.frame, frame);
    QCOMPARE(layout.shape, shape);
  }

  void theBluetoothMarkKeepsItsTrianglesOpen() {
    // 20 pixels per design unit.
    const QRectF rect(0, 0, 5.68011 * 20, 9 * 20);
    const QPainterPath mark = bluetoothMarkPath(rect);
    const QRectF bounds = mark.boundingRect();
    QVERIFY(qAbs(bounds.left() - 0) < 0.5 && qAbs(bounds.right() - rect.width()) < 0.5);
    QVERIFY(bounds.top() > -1 && bounds.bottom() < rect.height() + 1);
    const QImage image = filled(mark, rect.size().toSize() + QSize(1, 1));
    const auto alphaAt = [&](double x, double y) {
      return image.pixelColor(QPointF(x * 20, y * 20).toPoint()).alpha();
    };
    // The two triangles (their centroids) are holes; the stem and a chevron are filled.
    QCOMPARE(alphaAt((3.2482 * 2 + 4.47266) / 3, (3.43474 + 1.445 + 2.44838) / 3), 0);
    QCOMPARE(alphaAt((3.2482 * 2 + 4.47266) / 3, (7.55877 + 5.56903 + 6.5554) / 3), 0);
    QCOMPARE(alphaAt(2.7, 4.5), 255);
    QCOMPARE(alphaAt(5.2, 2.5), 255);
    // Beside the stem, between the arms: empty.
    QCOMPARE(alphaAt(0.5, 4.5), 0);
  }

  void theTridentsParts() {
    const QRectF rect(0, 0, 240, 240);  // 20 pixels per design unit
    const QPainterPath trident = usbTridentPath(rect);
    const QRectF bounds = trident.boundingRect();
    QVERIFY(qAbs(bounds.left()) < 0.5);
    QVERIFY(qAbs(bounds.right() - 11.8125 * 20) < 0.5);
    QVERIFY(qAbs(bounds.top() - 1.6875 * 20) < 0.5);
    QVERIFY(qAbs(bounds.bottom() - 10.3125 * 20) < 0.5);
    const QImage image = filled(trident, QSize(241, 241));
    const auto alphaAt = [&](double x, double y) {
      return image.pixelColor(QPointF(x * 20, y * 20).toPoint()).alpha();
    };
    const struct {
      double x, y;
      int alpha;
    } points[] = {
        {1.0, 6.0, 255},    // the shaft
        {10.0, 6.0, 255},   // the arrowhead
        {6.375, 3.0, 255},  // the circle
        {7.5, 3.0, 255},    // the circle's far side, the long way round
        {0.1, 6.0, 255},    // the shaft's round end
        {6.375, 9.0, 255},  // the square
        {3.0, 4.5, 255},    // the upper branch's stem
        {6.0, 6.9, 0},      // between the shaft and the square
        {6.0, 5.0, 0},      // between the shaft and the circle
        {0.05, 5.65, 0},    // outside the shaft's round end
        {11.0, 4.8, 0},     // outside the arrowhead's slope
    };
    for (const auto& p : points) {
      QVERIFY2(
          alphaAt(p.x, p.y) == p.alpha,
          qPrintable(QStringLiteral("at %1, %2: %3").arg(p.x).arg(p.y).arg(alphaAt(p.x, p.y))));
    }
  }

  void glyphItemsDrawInTheirColourInTheirFrame_data() {
    QTest::addColumn<int>("connectivity");
    QTest::addColumn<bool>("badge");
    QTest::addColumn<QSizeF>("frame");
    const double w = 5.68011 / 9;
    QTest::newRow("on screen") << 0 << false << QSizeF(24, 24);
    QTest::newRow("on screen, badge") << 0 << true << QSizeF(24, 24);
    QTest::newRow("wifi") << 1 << false << QSizeF(24, 24);
    QTest::newRow("wifi, badge") << 1 << true << QSizeF(24, 24);
    QTest::newRow("bluetooth") << 2 << false << QSizeF(24, 24);
    QTest::newRow("bluetooth, badge") << 2 << true << QSizeF(24 * w, 24);
    QTest::newRow("usb") << 3 << false << QSizeF(24, 24);
    QTest::newRow("usb, badge") << 3 << true << QSizeF(30, 30);
    QTest::newRow("unknown: usb, badge") << 9 << true << QSizeF(30, 30);
  }
  void glyphItemsDrawInTheirColourInTheirFrame() {
    QFETCH(int, connectivity);
    QFETCH(bool, badge);
    QFETCH(QSizeF, frame);
    const QColor colour(200, 30, 60);
    ConnectivityGlyphItem item;
    item.setConnectivity(connectivity);
    item.setBadge(badge);
    item.setGlyphSize(24);
    item.setColor(colour);
    QCOMPARE(QSizeF(item.implicitWidth(), item.implicitHeight()), frame);
    item.setSize(frame);
    const Ink ink = inkOf(painted(item), colour);
    // Something is drawn, within the frame, and only in the colour given.
    QVERIFY(ink.bounds.width() > frame.width() / 3);
    QVERIFY(ink.bounds.height() > frame.height() / 3);
    QVERIFY(ink.opaqueInColour);
  }

  void theBluetoothGlyphIsCentredInItsFrame() {
    ConnectivityGlyphItem item;
    item.setConnectivity(2);
    item.setGlyphSize(24);
    item.setSize(QSizeF(24, 24));
    const QRect bounds = inkOf(painted(item), Qt::black).bounds;
    // 19 high and about 12 wide, in the middle of 24 by 24.
    QVERIFY2(qAbs(bounds.height() - 19) <= 1, qPrintable(QString::number(bounds.height())));
    QVERIFY2(qAbs(bounds.width() - 12) <= 1, qPrintable(QString::number(bounds.width())));
    QVERIFY(qAbs(bounds.center().x() - 11.5) <= 1 && qAbs(bounds.center().y() - 11.5) <= 1);
  }

  void theSymbolsAreDrawnInTheColourGiven_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("bold");
    for (const char* name :
         {"display", "wifi", "cable.connector", "chevron.right", "chevron.down",
          "exclamationmark.triangle.fill", "waveform", "folder.badge.plus", "folder.badge.minus",
          "arrow.up.arrow.down", "chevron.up.chevron.down"}) {
      QTest::newRow(name) << QString::fromLatin1(name) << false;
      QTest::newRow(qPrintable(QStringLiteral("%1, bold").arg(QLatin1String(name))))
          << QString::fromLatin1(name) << true;
    }
  }
  void theSymbolsAreDrawnInTheColourGiven() {
    QFETCH(QString, name);
    QFETCH(bool, bold);
    const QColor colour(20, 120, 220);
    SymbolIconItem item;
    item.setName(name);
    item.setBold(bold);
    item.setColor(colour);
    QVERIFY(item.valid());
    item.setSize(QSizeF(32, 32));
    const Ink ink = inkOf(painted(item), colour);
    QVERIFY(ink.bounds.width() >= 8 && ink.bounds.height() >= 8);
    QVERIFY(ink.opaqueInColour);
  }

  void theWarningsMarkIsCutOutOfItsTriangle() {
    SymbolIconItem item;
    item.setName(QStringLiteral("exclamationmark.triangle.fill"));
    item.setSize(QSizeF(64, 64));
    const QImage image = painted(item);
    // The bar and the dot of the mark are holes; the triangle beside them is filled.
    QCOMPARE(image.pixelColor(32, 30).alpha(), 0);
    QCOMPARE(image.pixelColor(32, 49).alpha(), 0);
    QCOMPARE(image.pixelColor(20, 50).alpha(), 255);
  }

  void theFolderBadgesSignIsCutOutOfItsDisc_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("plus");
    QTest::newRow("plus") << "folder.badge.plus" << true;
    QTest::newRow("minus") << "folder.badge.minus" << false;
  }
  void theFolderBadgesSignIsCutOutOfItsDisc() {
    QFETCH(QString, name);
    QFETCH(bool, plus);
    SymbolIconItem item;
    item.setName(name);
    item.setSize(QSizeF(64, 64));
    const QImage image = painted(item);
    // The disc's centre is the sign's, a hole; above it the disc, or the plus's upright.
    QCOMPARE(image.pixelColor(48, 47).alpha(), 0);
    QCOMPARE(image.pixelColor(48, 34).alpha(), 255);
    QCOMPARE(image.pixelColor(48, 41).alpha(), plus ? 0 : 255);
  }

  void anUnknownSymbolDrawsNothing() {
    SymbolIconItem item;
    item.setName(QStringLiteral("no.such.symbol"));
    QVERIFY(!item.valid());
    item.setSize(QSizeF(16, 16));
    QVERIFY(inkOf(painted(item), Qt::black).bounds.isEmpty());
    // A name that is found again draws again.
    item.setName(QStringLiteral("wifi"));
    QVERIFY(item.valid());
  }
};

QTEST_MAIN(ConnectivityGlyphTest)
#include "connectivity_glyph_test.moc"
