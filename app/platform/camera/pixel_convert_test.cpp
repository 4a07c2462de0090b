// The capture's pixel conversions against the BT.601 limited-range formulas in floating point.
#include "app/platform/camera/pixel_convert.h"

#include <QtTest>
#include <array>
#include <cmath>
#include <vector>

using namespace lumora::app::camera;

namespace {

// Clamps before rounding, so the cast never receives a number outside 0 to 255.
uint8_t Ref(double v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, 255.0))); }

// B, G, R from the textbook BT.601 limited-range equations.
std::array<uint8_t, 3> Bt601(int y, int u, int v) {
  // The factor is 255 / 219, which stretches the limited range: y = 16 becomes 0 and y = 235
  // becomes 255.
  const double c = 1.164383 * (y - 16);
  return {Ref(c + 2.017232 * (u - 128)), Ref(c - 0.391762 * (u - 128) - 0.812968 * (v - 128)),
          Ref(c + 1.596027 * (v - 128))};
}

}  // namespace

class PixelConvertTest : public QObject {
  Q_OBJECT

 private slots:
  void yuyvTriples_data() {
    QTest::addColumn<int>("y");
    QTest::addColumn<int>("u");
    QTest::addColumn<int>("v");
    // Besides ordinary colours, the rows hold samples outside the limited range, such as 0 and
    // 255, which push channels past both ends and exercise the clamping.
    const int rows[][3] = {{16, 128, 128},  {235, 128, 128}, {126, 128, 128}, {81, 90, 240},
                           {145, 54, 34},   {41, 240, 110},  {210, 16, 146},  {170, 166, 16},
                           {106, 202, 222}, {0, 0, 0},       {255, 255, 255}, {255, 0, 255},
                           {0, 255, 0},     {128, 17, 239},  {64, 200, 60}};
    for (const auto& r : rows) {
      QTest::addRow("Y%d U%d V%d", r[0], r[1], r[2]) << r[0] << r[1] << r[2];
    }
  }
  void yuyvTriples() {
    QFETCH(int, y);
    QFETCH(int, u);
    QFETCH(int, v);
    // Two pixels sharing U and V; the second is one step brighter.
    const int y2 = std::min(255, y + 1);
    const uint8_t src[4] = {uint8_t(y), uint8_t(u), uint8_t(y2), uint8_t(v)};
    uint8_t dst[8] = {};
    YuyvToBgra(src, 4, 2, 1, dst, 8);
    for (int p = 0; p < 2; ++p) {
      const auto want = Bt601(p == 0 ? y : y2, u, v);
      for (int c = 0; c < 3; ++c) {
        // One step of difference is allowed because the integer coefficients are rounded and the
        // shift does not round as `lround` does. For Y 81, U 90, V 240 the red channel is 65306 >>
        // 8 = 255, while the reference gives 254.44, rounded to 254.
        QVERIFY2(std::abs(dst[p * 4 + c] - want[c]) <= 1,
                 qPrintable(QStringLiteral("pixel %1 channel %2: %3, want %4")
                                .arg(p)
                                .arg(c)
                                .arg(dst[p * 4 + c])
                                .arg(want[c])));
      }
      QCOMPARE(dst[p * 4 + 3], uint8_t(255));
    }
  }

  void yuyvEverySample() {
    // Every Y against a coarse grid of chroma: no value drifts past one step.
    std::vector<uint8_t> src;
    for (int y = 0; y < 256; ++y) {
      // A step of 15 reaches both 0 and 255, giving 18 values for each of U and V.
      for (int u = 0; u < 256; u += 15) {
        for (int v = 0; v < 256; v += 15) {
          src.insert(src.end(), {uint8_t(y), uint8_t(u), uint8_t(y), uint8_t(v)});
        }
      }
    }
    // Four source bytes hold two pixels, so the whole grid becomes a single row with half as many
    // pixels as bytes.
    const int width = static_cast<int>(src.size() / 2);
    std::vector<uint8_t> dst(static_cast<size_t>(width) * 4);
    YuyvToBgra(src.data(), static_cast<int>(src.size()), width, 1, dst.data(), width * 4);
    for (size_t i = 0; i < src.size(); i += 4) {
      const auto want = Bt601(src[i], src[i + 1], src[i + 3]);
      // Four source bytes become eight output bytes, hence the factor 2. This compares the first
      // pixel of each pair; the second has the same Y.
      for (int c = 0; c < 3; ++c) QVERIFY(std::abs(dst[i * 2 + c] - want[c]) <= 1);
    }
  }

  void bgr24Widening() {
    // The channels differ within each pixel, so a swapped order would show.
    const uint8_t src[6] = {1, 2, 3, 250, 128, 0};
    uint8_t dst[8] = {};
    Bgr24ToBgra(src, 6, 2, 1, dst, 8);
    const uint8_t want[8] = {1, 2, 3, 255, 250, 128, 0, 255};
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(dst), 8),
             QByteArray(reinterpret_cast<const char*>(want), 8));
  }

  void paddedRows_data() {
    QTest::addColumn<bool>("yuyv");
    QTest::newRow("YUYV") << true;
    QTest::newRow("BGR24") << false;
  }
  void paddedRows() {
    QFETCH(bool, yuyv);
    // Two rows of two pixels; source rows padded with 0xEE, destination rows with room after.
    const int srcLine = yuyv ? 4 + 6 : 6 + 5;
    // Two BGRA pixels take 8 bytes, which leaves 4 spare bytes in each row.
    const int dstLine = 8 + 4;
    std::vector<uint8_t> src(static_cast<size_t>(srcLine) * 2, 0xEE);
    for (int row = 0; row < 2; ++row) {
      uint8_t* s = src.data() + row * srcLine;
      // These are the ends of the limited range, which convert to 0 and 255. Both formats can
      // therefore share the expected values below.
      const uint8_t grey = row == 0 ? 16 : 235;
      if (yuyv) {
        s[0] = grey, s[1] = 128, s[2] = grey, s[3] = 128;
      } else {
        for (int i = 0; i < 6; ++i) s[i] = row == 0 ? 0 : 255;
      }
    }
    // The marker value differs from each expected output byte, so a write into the spare bytes is
    // noticed.
    std::vector<uint8_t> dst(static_cast<size_t>(dstLine) * 2, 0x55);
    if (yuyv) {
      YuyvToBgra(src.data(), srcLine, 2, 2, dst.data(), dstLine);
    } else {
      Bgr24ToBgra(src.data(), srcLine, 2, 2, dst.data(), dstLine);
    }
    // The second row is the one that proves the strides: with a wrong source step it would start
    // in the padding or the wrong row, and not give 255 throughout.
    for (int row = 0; row < 2; ++row) {
      const uint8_t* d = dst.data() + row * dstLine;
      const uint8_t want = row == 0 ? 0 : 255;
      for (int p = 0; p < 2; ++p) {
        for (int c = 0; c < 3; ++c) QCOMPARE(d[p * 4 + c], want);
        QCOMPARE(d[p * 4 + 3], uint8_t(255));
      }
      // The destination's own padding is left alone.
      for (int i = 8; i < dstLine; ++i) QCOMPARE(d[i], uint8_t(0x55));
    }
  }
};

QTEST_APPLESS_MAIN(PixelConvertTest)
#include "pixel_convert_test.moc"
