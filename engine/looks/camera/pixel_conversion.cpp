/*
 * Turns camera frames into packed BGRA rows, either by copying them or by converting YUV with
 * integer arithmetic. The frame functions refuse negative sizes, then go row by row: work out
 * 64-bit offsets, check the spans with CheckRow, and only then touch the bytes through raw
 * pointers or iterators. The YUV paths and the single-pixel Write share WritePixel, which checks
 * nothing itself, so its callers must have proved that four bytes are there. A throw on a later
 * row leaves the earlier rows already written.
 */
#include "engine/looks/camera/pixel_conversion.h"

#include <algorithm>
#include <stdexcept>

namespace lumora::looks {
namespace {

// Zero is let through: with a height of 0 the row loops do not run and the buffers are never
// looked at.
void CheckSize(std::int32_t width, std::int32_t height) {
  if (width < 0 || height < 0) throw std::out_of_range("Negative frame size");
}

// Checks [offset, offset + length) lies inside a span of `size` bytes, in 64 bits.
void CheckRow(std::size_t size, std::int64_t offset, std::int64_t length) {
  // The sum is compared as signed 64-bit, so a large stride times a large row cannot wrap into a
  // small offset. A negative stride passes on row 0 and is refused on row 1, where its offset
  // falls below zero.
  if (offset < 0 || length < 0 || offset + length > static_cast<std::int64_t>(size)) {
    throw std::out_of_range("Pixel buffer too short for the frame");
  }
}

std::uint8_t Channel(std::int32_t value) {
  return static_cast<std::uint8_t>(std::clamp(value, 0, 255));
}

// The row loops check their bounds once a row, then write pixels through this.
inline void WritePixel(std::uint8_t* p, std::int32_t y, std::int32_t u, std::int32_t v,
                       bool full_range) {
  // Luma is scaled by 256, so the final >> 8 brings it back to a byte. Video range first takes off
  // the black level of 16 and stretches by 298/256: luma 235 gives 219 * 298 = 65262, and (65262 +
  // 128) >> 8 = 255.
  const std::int32_t c = full_range ? y * 256 : (y - 16) * 298;
  // Chroma gets its own stretch in video range, applied as k / 256 after the colour weights. Full
  // range leaves it unchanged with 256 / 256.
  const std::int32_t k = full_range ? 256 : 291;
  // Chroma is centred on 128, so 128 means no colour. Video-range y 16, u 240, v 128 gives c = 0
  // and uu = 112, so blue is (57799 + 128) >> 8 = 226, while green comes out negative and Channel
  // lifts it to 0.
  const std::int32_t uu = u - 128;
  const std::int32_t vv = v - 128;
  // C++ division truncates toward zero and >> on a negative int is arithmetic (C++20).
  p[0] = Channel((c + uu * 454 * k / 256 + 128) >> 8);
  p[1] = Channel((c - (uu * 88 + vv * 183) * k / 256 + 128) >> 8);
  p[2] = Channel((c + vv * 359 * k / 256 + 128) >> 8);
  p[3] = 255;
}

}  // namespace

void PixelConversion::CopyBgra(std::span<const std::uint8_t> source, std::int32_t width,
                               std::int32_t height, std::int32_t source_stride,
                               std::span<std::uint8_t> destination) {
  CheckSize(width, height);
  const std::int64_t row_bytes = static_cast<std::int64_t>(width) * 4;
  for (std::int32_t row = 0; row < height; ++row) {
    const std::int64_t from = static_cast<std::int64_t>(row) * source_stride;
    const std::int64_t to = row * row_bytes;
    CheckRow(source.size(), from, row_bytes);
    CheckRow(destination.size(), to, row_bytes);
    std::copy_n(source.begin() + from, row_bytes, destination.begin() + to);
  }
}

void PixelConversion::YuyvToBgra(std::span<const std::uint8_t> source, std::int32_t width,
                                 std::int32_t height, std::int32_t source_stride, bool full_range,
                                 std::span<std::uint8_t> destination) {
  CheckSize(width, height);
  const std::int64_t row_bytes = static_cast<std::int64_t>(width) * 4;
  const std::int64_t pairs = width / 2;
  for (std::int32_t row = 0; row < height; ++row) {
    const std::int64_t from = static_cast<std::int64_t>(row) * source_stride;
    const std::int64_t to = row * row_bytes;
    // Only whole pairs are demanded of the source: a width of 3 needs 4 bytes a row. The
    // destination must still hold all 12 bytes, although the last 4 are not written.
    CheckRow(source.size(), from, pairs * 4);
    CheckRow(destination.size(), to, row_bytes);
    const std::uint8_t* s = source.data() + from;
    std::uint8_t* out = destination.data() + to;
    for (std::int32_t j = 0; j + 1 < width; j += 2) {
      // Two pixels share four bytes, so column j starts at byte j * 2; both writes below take the
      // same U and V.
      const std::uint8_t* p = s + static_cast<std::ptrdiff_t>(j) * 2;
      WritePixel(out + static_cast<std::ptrdiff_t>(j) * 4, p[0], p[1], p[3], full_range);
      WritePixel(out + static_cast<std::ptrdiff_t>(j) * 4 + 4, p[2], p[1], p[3], full_range);
    }
  }
}

void PixelConversion::Nv12ToBgra(std::span<const std::uint8_t> luma, std::int32_t luma_stride,
                                 std::span<const std::uint8_t> chroma, std::int32_t chroma_stride,
                                 std::int32_t width, std::int32_t height, bool full_range,
                                 std::span<std::uint8_t> destination) {
  CheckSize(width, height);
  const std::int64_t row_bytes = static_cast<std::int64_t>(width) * 4;
  // Chroma pairs cover two columns each, so an odd width still reads its last pair.
  const std::int64_t chroma_bytes = (static_cast<std::int64_t>(width) + 1) / 2 * 2;
  for (std::int32_t row = 0; row < height; ++row) {
    const std::int64_t y_from = static_cast<std::int64_t>(row) * luma_stride;
    // Two picture rows share one chroma row: rows 0 and 1 read chroma row 0, and row 2 reads row
    // 1. An odd height therefore needs (height + 1) / 2 chroma rows.
    const std::int64_t c_from = static_cast<std::int64_t>(row / 2) * chroma_stride;
    const std::int64_t to = row * row_bytes;
    CheckRow(luma.size(), y_from, width);
    CheckRow(chroma.size(), c_from, chroma_bytes);
    CheckRow(destination.size(), to, row_bytes);
    const std::uint8_t* y = luma.data() + y_from;
    const std::uint8_t* c = chroma.data() + c_from;
    std::uint8_t* out = destination.data() + to;
    for (std::int32_t col = 0; col < width; ++col) {
      // Dividing before multiplying rounds down to the start of a pair, so columns 2 and 3 both
      // read bytes 2 and 3.
      const std::uint8_t* uv = c + static_cast<std::ptrdiff_t>(col / 2) * 2;
      WritePixel(out + static_cast<std::ptrdiff_t>(col) * 4, y[col], uv[0], uv[1], full_range);
    }
  }
}

void PixelConversion::Write(std::span<std::uint8_t> destination_row, std::int32_t pixel_index,
                            std::int32_t y, std::int32_t u, std::int32_t v, bool full_range) {
  // The end of the pixel is what must fit: in an 8-byte row index 1 ends at 8 and passes, index 2
  // ends at 12 and throws. Widening before the + 1 keeps the largest index from overflowing.
  if (pixel_index < 0 || (static_cast<std::int64_t>(pixel_index) + 1) * 4 >
                             static_cast<std::int64_t>(destination_row.size())) {
    throw std::out_of_range("Pixel index beyond the destination row");
  }
  WritePixel(destination_row.data() + static_cast<std::ptrdiff_t>(pixel_index) * 4, y, u, v,
             full_range);
}

}  // namespace lumora::looks
