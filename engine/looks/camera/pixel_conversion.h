// Fills a packed BGRA8 buffer from the formats the app's camera capture delivers. Stateless and
// allocation-free; the destination is width × height × 4 bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace lumora::looks {

class PixelConversion {
 public:
  // A span too short for a row is std::out_of_range before anything of that row is written.
  static void CopyBgra(std::span<const std::uint8_t> source, std::int32_t width,
                       std::int32_t height, std::int32_t source_stride,
                       std::span<std::uint8_t> destination);
  // Pixel pairs Y0 U Y1 V; with an odd width the last column is left as it was.
  static void YuyvToBgra(std::span<const std::uint8_t> source, std::int32_t width,
                         std::int32_t height, std::int32_t source_stride, bool full_range,
                         std::span<std::uint8_t> destination);
  static void Nv12ToBgra(std::span<const std::uint8_t> luma, std::int32_t luma_stride,
                         std::span<const std::uint8_t> chroma, std::int32_t chroma_stride,
                         std::int32_t width, std::int32_t height, bool full_range,
                         std::span<std::uint8_t> destination);
  // One pixel at `pixel_index` of a destination row; beyond the row is std::out_of_range.
  static void Write(std::span<std::uint8_t> destination_row, std::int32_t pixel_index,
                    std::int32_t y, std::int32_t u, std::int32_t v, bool full_range);
};

}  // namespace lumora::looks
