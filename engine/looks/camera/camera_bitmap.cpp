/*
 * Takes a shared pixel buffer without copying it and refuses, by throwing, one whose size does not
 * fit the claimed dimensions.
 */
#include "engine/looks/camera/camera_bitmap.h"

#include <stdexcept>

namespace lumora::looks {

CameraBitmap::CameraBitmap(std::shared_ptr<const std::vector<std::uint8_t>> bitmap,
                           std::int32_t pixel_width, std::int32_t pixel_height,
                           core::WallTime time_stamp)
    : bitmap_(std::move(bitmap)),
      pixel_width_(pixel_width),
      pixel_height_(pixel_height),
      time_stamp_(time_stamp) {
  // 64-bit product so that a huge claimed size cannot wrap into a match.
  const std::int64_t expected =
      static_cast<std::int64_t>(pixel_width) * static_cast<std::int64_t>(pixel_height) * 4;
  const std::size_t size = bitmap_ ? bitmap_->size() : 0;
  // Null is tested by itself because its size of 0 would fit a 0 × 0 bitmap. So are the signs: -2
  // × -2 × 4 gives a plausible 16.
  if (!bitmap_ || pixel_width < 0 || pixel_height < 0 || size % 4 != 0 ||
      static_cast<std::int64_t>(size) != expected) {
    throw std::invalid_argument("Bitmap is not in BGRA8 format");
  }
}

}  // namespace lumora::looks
