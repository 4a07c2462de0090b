// The Looks camera picture on the offscreen platform over a scripted frame source: a frame is
// read only when the capture's time stamp moved, bad frames are skipped, and the crop fills the
// view keeping the aspect.
#include <QQuickWindow>
#include <QtTest>
#include <memory>

#include "app/flyout/looks/camera_preview.h"

using namespace lumora::app;

// The polling test drives the preview by hand, while the window test lets it fetch frames by
// itself. In both, the source's lambdas hold references to the test's locals, so assigning a local
// changes what the next poll sees.
class CameraPreviewTest : public QObject {
  Q_OBJECT

 private slots:
  void aspectFill_data() {
    QTest::addColumn<QSizeF>("frame");
    QTest::addColumn<QSizeF>("view");
    QTest::addColumn<QRectF>("source");
    // The height decides the scale: a square view takes 720 of the 1280 columns, and the other 560
    // are split into 280 on each side.
    QTest::newRow("wide frame, square view")
        << QSizeF(1280, 720) << QSizeF(300, 300) << QRectF(280, 0, 720, 720);
    QTest::newRow("same aspect") << QSizeF(1280, 720) << QSizeF(640, 360)
                                 << QRectF(0, 0, 1280, 720);
    // The frame is drawn at half size to fill the height of 200, so the width of 100 shows 200
    // columns, starting at (400 - 200) / 2 = 100.
    QTest::newRow("tall view") << QSizeF(400, 400) << QSizeF(100, 200)
                               << QRectF(100, 0, 200, 400);
    // An empty view has no aspect to crop to, so the whole frame is expected.
    QTest::newRow("no view") << QSizeF(400, 400) << QSizeF(0, 0) << QRectF(0, 0, 400, 400);
  }
  void aspectFill() {
    QFETCH(QSizeF, frame);
    QFETCH(QSizeF, view);
    QFETCH(QRectF, source);
    QCOMPARE(AspectFillSource(frame, view), source);
  }

  void aFrameIsReadOnlyWhenTheStampMoved() {
    double stamp = 1;
    int reads = 0;
    int width = 4;
    CameraPreview preview;
    preview.setSource(
        {[&] { return std::optional(lumora::app::camera::CameraFrameInfo{"cam", width, 2, stamp}); },
         [&] {
           ++reads;
           lumora::app::camera::CameraPicture picture{width, 2, width * 4, {}};
           picture.bgra.assign(static_cast<size_t>(width) * 4 * 2, 0x80);
           // Two rows of three pixels need 24 bytes, but only 4 are left.
           if (width == 3) picture.bgra.resize(4);  // short of its rows
           return std::optional(picture);
         }});
    preview.poll();
    preview.poll();
    QCOMPARE(reads, 1);
    QCOMPARE(preview.picture().size(), QSize(4, 2));
    // Every byte is 0x80, so this checks that the pixels arrived but says nothing about channel
    // order.
    QCOMPARE(preview.picture().pixel(1, 1), qRgba(0x80, 0x80, 0x80, 0x80));
    stamp = 2;
    width = 3;
    preview.poll();
    // The bad frame is fetched before it can be rejected, so it counts as a read although the old
    // picture stays.
    QCOMPARE(reads, 2);
    QCOMPARE(preview.picture().size(), QSize(4, 2));  // the bad frame is skipped
    width = 6;
    // The stamp is still 2, yet a read is expected: a skipped frame must not count as seen, or the
    // picture would stay stale until the stamp moved again.
    preview.poll();
    QCOMPARE(reads, 3);
    QCOMPARE(preview.picture().size(), QSize(6, 2));
  }

  void theWindowShowsTheFrames() {
    QQuickWindow window;
    window.resize(160, 90);
    double stamp = 1;
    auto preview = std::make_unique<CameraPreview>();
    preview->setSource(
        {[&] { return std::optional(lumora::app::camera::CameraFrameInfo{"cam", 16, 9, stamp}); },
         [&] {
           lumora::app::camera::CameraPicture picture{16, 9, 64, {}};
           picture.bgra.assign(16 * 9 * 4, 0xFF);
           return std::optional(picture);
         }});
    preview->setSize(QSizeF(160, 90));
    // This sets only the visual parent; the unique_ptr remains the owner.
    preview->setParentItem(window.contentItem());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Nothing here calls poll(), so the count rises only if the shown item polls and draws on its
    // own.
    QTRY_COMPARE(preview->framesShown(), 1);
    stamp = 2;
    QTRY_COMPARE(preview->framesShown(), 2);
    QVERIFY(!preview->acceptedMouseButtons());
    // The item goes while the window it hangs in and the stamp its source refers to both still
    // exist.
    preview.reset();
  }
};

QTEST_MAIN(CameraPreviewTest)
#include "camera_preview_test.moc"
