// The rounded picture drawn into an image: a look's picture and a dimmed half stay inside the
// rounded corners they are given, the picture cropped to fill keeping its aspect and mirrored
// on request.
#include "app/flyout/looks/rounded_picture.h"

#include <QPainter>
#include <QtTest>
#include <algorithm>
#include <cstdlib>

using namespace lumora::app;

namespace {

constexpr int kTopLeft = 1 << Qt::TopLeftCorner;
constexpr int kBottomLeft = 1 << Qt::BottomLeftCorner;

QImage drawn(RoundedPicture& picture, QSize size) {
  picture.setSize(size);
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  picture.paint(&painter);
  return image;
}

// The largest difference of one colour channel or alpha between two images of one size.
int largestDifference(const QImage& a, const QImage& b) {
  int largest = 0;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y);
      const QRgb q = b.pixel(x, y);
      largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                          std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
    }
  }
  return largest;
}

}  // namespace

class RoundedPictureTest : public QObject {
  Q_OBJECT

 private slots:
  void aFillStaysInsideItsRoundCorners_data() {
    QTest::addColumn<int>("corners");
    QTest::addColumn<bool>("topLeftDrawn");
    QTest::addColumn<bool>("topRightDrawn");
    QTest::newRow("all round") << RoundedPicture::kAllCorners << false << false;
    QTest::newRow("the left half of a card") << (kTopLeft | kBottomLeft) << false << true;
  }
  void aFillStaysInsideItsRoundCorners() {
    QFETCH(int, corners);
    QFETCH(bool, topLeftDrawn);
    QFETCH(bool, topRightDrawn);
    RoundedPicture half;
    half.setFill(Qt::black);
    half.setRadius(8);
    half.setRoundCorners(corners);
    const QImage image = drawn(half, QSize(56, 63));
    QCOMPARE(qAlpha(image.pixel(0, 0)) > 0, topLeftDrawn);
    QCOMPARE(qAlpha(image.pixel(55, 0)) > 0, topRightDrawn);
    QCOMPARE(qAlpha(image.pixel(28, 31)), 255);
  }

  void aPictureIsCroppedAndClipped() {
    RoundedPicture picture;
    picture.setSource(QUrl(QStringLiteral("qrc:/lumora/looks/LooksDaylight.svg")));
    QVERIFY(picture.loaded());
    const QImage image = drawn(picture, QSize(112, 63));
    QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
    QCOMPARE(qAlpha(image.pixel(111, 62)), 0);
    QCOMPARE(qAlpha(image.pixel(56, 31)), 255);
    // Filled to the edges between the corners.
    QCOMPARE(qAlpha(image.pixel(56, 0)), 255);
    QCOMPARE(qAlpha(image.pixel(0, 31)), 255);
  }

  // A look lit from the right shows its picture flipped left to right.
  void aMirroredPictureIsTheSameFlipped() {
    RoundedPicture picture;
    picture.setSource(QUrl(QStringLiteral("qrc:/lumora/looks/LooksDaylight.svg")));
    QVERIFY(picture.loaded());
    const QImage plain = drawn(picture, QSize(112, 63));
    picture.setMirror(true);
    const QImage mirrored = drawn(picture, QSize(112, 63));
    // The picture is lit from one side, so flipping it shows; flipped back it is the same, but
    // for a step of edge smoothing.
    QVERIFY(largestDifference(plain, mirrored) > 32);
    QVERIFY(largestDifference(plain.mirrored(true, false), mirrored) <= 2);
  }

  void theCropKeepsTheAspect_data() {
    QTest::addColumn<QSizeF>("picture");
    QTest::addColumn<QSizeF>("view");
    QTest::addColumn<QRectF>("target");
    QTest::newRow("wider view") << QSizeF(100, 100) << QSizeF(200, 100) << QRectF(0, -50, 200, 200);
    QTest::newRow("taller view") << QSizeF(160, 90) << QSizeF(90, 90) << QRectF(-35, 0, 160, 90);
    QTest::newRow("same aspect") << QSizeF(16, 9) << QSizeF(112, 63) << QRectF(0, 0, 112, 63);
  }
  void theCropKeepsTheAspect() {
    QFETCH(QSizeF, picture);
    QFETCH(QSizeF, view);
    QFETCH(QRectF, target);
    QCOMPARE(RoundedPicture::cropTarget(picture, view), target);
  }
};

QTEST_MAIN(RoundedPictureTest)
#include "rounded_picture_test.moc"
