/*
 * Checks the path from raw camera bytes to resampled pixels with small buffers whose results can
 * be worked out by hand. The conversion tests cover arithmetic, row padding, chroma sharing and
 * bounds; the later ones cover the bitmap's size rule and identity, buffer reuse when a native
 * frame is copied, and area averaging. Destinations are often prefilled with a marker value, so a
 * byte that should have stayed untouched shows up when it changes.
 */
#include "engine/looks/camera/pixel_conversion.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <stdexcept>
#include <vector>

#include "engine/looks/camera/area_resampler.h"
#include "engine/looks/camera/camera_bitmap.h"
#include "engine/looks/camera/camera_service.h"
#include "testing/virtual_clock.h"

namespace lumora::looks {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Channels are held as int, in blue, green, red, alpha order, so that a failure prints numbers
// rather than characters.
struct PixelCase {
  const char* name;
  int y, u, v;
  bool full_range;
  std::array<int, 4> bgra;
};

// The pixel is written at index 1 of a two-pixel row, which tests the offset along with the
// colour. In the clamped blue case luma gives 112 * 298 = 33376 and chroma adds 57799, so blue
// would be 356 and is cut to 255, while green is 87 and red 130.
TEST(PixelConversionTest, WritesOnePixelInIntegerArithmetic) {
  const PixelCase cases[] = {
      {"full-range black", 0, 128, 128, true, {0, 0, 0, 255}},
      {"video-range black", 16, 128, 128, false, {0, 0, 0, 255}},
      {"video-range white", 235, 128, 128, false, {255, 255, 255, 255}},
      {"video-range blue, green clamped up", 16, 240, 128, false, {226, 0, 0, 255}},
      {"video-range blue clamped down", 128, 240, 128, false, {255, 87, 130, 255}},
      {"full-range white", 255, 128, 128, true, {255, 255, 255, 255}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes row(8, 7);
    PixelConversion::Write(row, 1, c.y, c.u, c.v, c.full_range);
    EXPECT_EQ((std::array<int, 4>{row[4], row[5], row[6], row[7]}), c.bgra);
    EXPECT_EQ(row[0], 7);  // pixel 0 untouched
  }
}

// Index 2 is the first one past an 8-byte row, so this pins the exact limit as well as the
// negative side.
TEST(PixelConversionTest, PixelIndexBeyondTheRowIsRejected) {
  Bytes row(8, 0);
  EXPECT_THROW(PixelConversion::Write(row, 2, 0, 128, 128, true), std::out_of_range);
  EXPECT_THROW(PixelConversion::Write(row, -1, 0, 128, 128, true), std::out_of_range);
}

TEST(PixelConversionTest, BgraCopyDropsRowPadding) {
  // 2 × 2 pixels, stride 12 (4 bytes of padding a row).
  Bytes src;
  // Byte values equal their positions, so the expected list shows directly which offsets were
  // copied: 0 to 7 and 12 to 19.
  for (int i = 0; i < 24; ++i) src.push_back(static_cast<std::uint8_t>(i));
  Bytes dst(16, 0);
  PixelConversion::CopyBgra(src, 2, 2, 12, dst);
  const Bytes expected{0, 1, 2, 3, 4, 5, 6, 7, 12, 13, 14, 15, 16, 17, 18, 19};
  EXPECT_EQ(dst, expected);
}

// The second row needs bytes 12 to 19 but the source ends after 19 bytes, so the copy throws
// between rows. The marker 9 at dst[8] shows that not even the available part of that row was
// copied.
TEST(PixelConversionTest, ShortBuffersFailBeforeTheRowIsWritten) {
  Bytes dst(16, 9);
  Bytes src(12 + 7, 1);  // second row one byte short
  EXPECT_THROW(PixelConversion::CopyBgra(src, 2, 2, 12, dst), std::out_of_range);
  EXPECT_EQ(dst[8], 9);  // nothing of the short row written
  EXPECT_EQ(dst[0], 1);  // the whole first row was
  // Here the source is long enough and the destination is the short one: row 1 ends at byte 16 of
  // 15.
  Bytes small_dst(15, 0);
  Bytes full_src(24, 1);
  EXPECT_THROW(PixelConversion::CopyBgra(full_src, 2, 2, 12, small_dst), std::out_of_range);
  // One YUYV row of two pixels is present where two are asked for, so row 1 fails at offset 4.
  Bytes yuyv(4, 128);
  Bytes yuyv_dst(8 * 2, 0);
  EXPECT_THROW(PixelConversion::YuyvToBgra(yuyv, 2, 2, 4, true, yuyv_dst), std::out_of_range);
}

TEST(PixelConversionTest, YuyvSharesChromaAcrossAPairAndLeavesAnOddLastColumn) {
  // One row of 3 pixels: pair (Y0 0, Y1 255) over neutral chroma, then a lone column.
  const Bytes src{0, 128, 255, 128, 50, 128, 0, 0};
  // The marker 7 must survive in the last four bytes, as the lone third column has no partner and
  // is skipped, even though the source holds a luma of 50 for it.
  Bytes dst(12, 7);
  PixelConversion::YuyvToBgra(src, 3, 1, 8, true, dst);
  const Bytes expected{0, 0, 0, 255, 255, 255, 255, 255, 7, 7, 7, 7};
  EXPECT_EQ(dst, expected);
}

TEST(PixelConversionTest, Nv12OfHeightThreeUsesChromaRowOneForTheLastRow) {
  // 2 × 3 luma all 128; chroma row 0 neutral, row 1 strongly blue.
  const Bytes luma(6, 128);
  const Bytes chroma{128, 128, 240, 128};
  Bytes dst(2 * 3 * 4, 0);
  PixelConversion::Nv12ToBgra(luma, 2, chroma, 2, 2, 3, false, dst);
  // The expected pixels come from Write, so this test judges only which chroma row is read, not
  // the colour arithmetic.
  Bytes neutral(4);
  PixelConversion::Write(neutral, 0, 128, 128, 128, false);
  Bytes blue(4);
  PixelConversion::Write(blue, 0, 128, 240, 128, false);
  for (int px = 0; px < 6; ++px) {
    SCOPED_TRACE(px);
    // Pixels 0 to 3 are rows 0 and 1 and take neutral chroma; pixels 4 and 5 are row 2 and take
    // the blue pair.
    const Bytes& want = px < 4 ? neutral : blue;
    EXPECT_EQ(Bytes(dst.begin() + px * 4, dst.begin() + px * 4 + 4), want);
  }
}

TEST(CameraBitmapTest, AcceptsOnlyThePackedBgraSize) {
  struct Case {
    std::size_t bytes;
    bool ok;
  };
  // A 10 x 10 picture needs exactly 400 bytes. 396 and 404 are a whole pixel off, so a check for
  // divisibility by four alone would wrongly accept them.
  const Case cases[] = {{400, true}, {399, false}, {404, false}, {396, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    auto bytes = std::make_shared<const Bytes>(c.bytes);
    if (c.ok) {
      EXPECT_NO_THROW(CameraBitmap(bytes, 10, 10, {}));
    } else {
      // The message is compared too, which EXPECT_THROW cannot do; ADD_FAILURE catches the case
      // where the constructor returns normally.
      try {
        CameraBitmap(bytes, 10, 10, {});
        ADD_FAILURE() << "accepted";
      } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Bitmap is not in BGRA8 format");
      }
    }
  }
  // A null buffer is refused even for a 0 x 0 picture, where no bytes would be needed.
  EXPECT_THROW(CameraBitmap(nullptr, 0, 0, {}), std::invalid_argument);
}

// The two buffers hold equal bytes, so only their addresses tell them apart. 4 x 1 needs the same
// 16 bytes as 2 x 2, which shows that the dimensions count as well.
TEST(CameraBitmapTest, EqualityComparesTheBufferByIdentity) {
  auto a = std::make_shared<const Bytes>(16, 0);
  auto b = std::make_shared<const Bytes>(16, 0);
  EXPECT_EQ(CameraBitmap(a, 2, 2, {}), CameraBitmap(a, 2, 2, {}));
  EXPECT_NE(CameraBitmap(a, 2, 2, {}), CameraBitmap(b, 2, 2, {}));
  EXPECT_NE(CameraBitmap(a, 2, 2, {}), CameraBitmap(a, 4, 1, {}));
}

TEST(NativeCameraFrameTest, CopiesByFormatAndReusesABufferOfTheSameLength) {
  testing::VirtualClock clock;
  const Bytes bgra{1, 2, 3, 4, 0, 0, 5, 6, 7, 8, 0, 0};  // 1 × 2, stride 6
  NativeCameraFrame frame{1, 2, CameraPixelFormat::Bgra, true, bgra, 6, {}, 0};
  // Starts out null, so the first copy has to allocate the buffer and hand it back through this
  // pointer.
  std::shared_ptr<Bytes> buffer;
  const CameraBitmap first = frame.CopyBgra8(buffer, clock);
  ASSERT_TRUE(buffer);
  EXPECT_EQ(*first.Bitmap(), (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(first.TimeStamp(), clock.WallNow());
  const Bytes* kept = buffer.get();

  const Bytes yuyv{0, 128, 255, 128, 0, 128, 255, 128};  // 2 × 2
  NativeCameraFrame yuyv_frame{2, 2, CameraPixelFormat::Yuyv, true, yuyv, 4, {}, 0};
  // 16 bytes is just what 2 x 2 pixels need, so the copy must keep this allocation.
  std::shared_ptr<Bytes> same_length = std::make_shared<Bytes>(16);
  const Bytes* same = same_length.get();
  yuyv_frame.CopyBgra8(same_length, clock);
  EXPECT_EQ(same_length.get(), same);
  // The buffer began as zeros, so 255 in the second pixel's blue proves it was rewritten and not
  // merely kept.
  EXPECT_EQ((*same_length)[4], 255);

  yuyv_frame.CopyBgra8(buffer, clock);  // 8 bytes → 16: replaced
  EXPECT_NE(buffer.get(), kept);
  EXPECT_EQ(buffer->size(), 16u);

  // Luma 16 is black only in video range; read as full range it would come out as grey 16.
  const Bytes luma(4, 16), chroma{128, 128};
  NativeCameraFrame nv12{2, 2, CameraPixelFormat::Nv12, false, luma, 2, chroma, 2};
  const CameraBitmap black = nv12.CopyBgra8(buffer, clock);
  EXPECT_EQ(*black.Bitmap(), (Bytes{0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255}));
}

// Builds opaque pixels with equal colour channels, so one expected number serves for every colour
// of a pixel.
Bytes Gray(std::initializer_list<int> values) {
  Bytes out;
  for (int v : values) {
    const auto b = static_cast<std::uint8_t>(v);
    out.insert(out.end(), {b, b, b, 255});
  }
  return out;
}

// When three pixels become two, an output pixel covers 1.5 inputs: (0 + 90 * 0.5) / 1.5 = 30 and
// (90 * 0.5 + 180) / 1.5 = 150. Enlarging follows the same rule, so the middle of two to three
// takes half of each neighbour, 45.
TEST(AreaResamplerTest, AveragesTheCoveredAreaByFraction) {
  struct Case {
    const char* name;
    Bytes row;
    int in, out;
    std::vector<float> want;  // first channel per output pixel
  };
  const Case cases[] = {
      {"three to two", Gray({0, 90, 180}), 3, 2, {30, 150}},
      {"two to one", Gray({10, 30}), 2, 1, {20}},
      {"one to three enlarges", Gray({60}), 1, 3, {60, 60, 60}},
      {"two to three", Gray({0, 90}), 2, 3, {0, 45, 90}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AreaResampler resampler;
    const auto out = resampler.Resample(c.row, c.in * 4, 0, 0, c.in, 1, c.out, 1);
    // The result holds three floats per pixel, without alpha, so pixel i starts at i * 3.
    ASSERT_EQ(out.size(), c.want.size() * 3);
    for (std::size_t i = 0; i < c.want.size(); ++i) {
      EXPECT_NEAR(out[i * 3], c.want[i], 1e-4f) << i;
      EXPECT_NEAR(out[i * 3 + 2], c.want[i], 1e-4f) << i;
    }
  }
}

TEST(AreaResamplerTest, KeepsChannelsApartAndAveragesRowsOfARegion) {
  // 3 × 2 frame; the region is the right 2 × 2, scaled to one pixel.
  Bytes frame = {0, 0, 0, 0, 10, 20, 30, 0, 30, 40, 50, 0,
                 0, 0, 0, 0, 50, 60, 70, 0, 70, 80, 90, 0};
  AreaResampler resampler;
  // The four pixels of the region start with 10, 30, 50 and 70, which average to 40. The zero
  // column left of the region would pull that down if it were included.
  const auto out = resampler.Resample(frame, 12, 1, 0, 2, 2, 1, 1);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_NEAR(out[0], 40, 1e-4f);
  EXPECT_NEAR(out[1], 50, 1e-4f);
  EXPECT_NEAR(out[2], 60, 1e-4f);
  // Reused on a second call of other sizes.
  const auto again = resampler.Resample(frame, 12, 0, 1, 3, 1, 3, 1);
  ASSERT_EQ(again.size(), 9u);
  EXPECT_NEAR(again[3], 50, 1e-4f);
}

TEST(AreaResamplerTest, RejectsRegionsOutsideTheFrame) {
  const Bytes frame(2 * 2 * 4, 0);
  struct Case {
    const char* name;
    std::size_t bytes;
    int x, y, w, h, ow, oh;
  };
  // Rows are 8 bytes, so the frame is two pixels wide. The last case reads bytes 4 to 11, inside
  // the 16 available but across a row end, so a check on total length alone would miss it.
  const Case cases[] = {
      {"one byte beyond the source", 15, 0, 0, 2, 2, 1, 1},
      {"negative x", 16, -1, 0, 1, 1, 1, 1},
      {"empty region", 16, 0, 0, 0, 1, 1, 1},
      {"empty output", 16, 0, 0, 1, 1, 1, 0},
      {"past the right edge", 16, 1, 1, 2, 1, 1, 1},
      {"wider than a row, inside the bytes", 16, 1, 0, 2, 1, 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AreaResampler resampler;
    try {
      resampler.Resample(std::span(frame.data(), c.bytes), 8, c.x, c.y, c.w, c.h, c.ow, c.oh);
      ADD_FAILURE() << "accepted";
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), "The region lies outside the frame.");
    }
  }
  // Huge sizes are judged in 64 bits, never wrapped into an accepted region.
  AreaResampler resampler;
  // Top plus height is 4,000,000,000, more than a 32-bit int can hold.
  EXPECT_THROW(resampler.Resample(frame, 2'000'000'000, 0, 2'000'000'000, 1, 2'000'000'000, 1, 1),
               std::invalid_argument);
}

}  // namespace
}  // namespace lumora::looks
