// One camera frame as every face measurement sees it: 8-bit BGRA, rows packed without padding.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/base/runtime/task.h"

namespace lumora::looks {

class CameraBitmap {
 public:
  // Throws std::invalid_argument unless `bitmap` holds exactly width × height × 4 bytes.
  CameraBitmap(std::shared_ptr<const std::vector<std::uint8_t>> bitmap, std::int32_t pixel_width,
               std::int32_t pixel_height, core::WallTime time_stamp);

  const std::shared_ptr<const std::vector<std::uint8_t>>& Bitmap() const { return bitmap_; }
  std::int32_t PixelWidth() const { return pixel_width_; }
  std::int32_t PixelHeight() const { return pixel_height_; }
  core::WallTime TimeStamp() const { return time_stamp_; }

  // The buffer compares by identity: a bitmap over a reused buffer is the same bitmap only while
  // it is the very same buffer.
  friend bool operator==(const CameraBitmap& a, const CameraBitmap& b) {
    return a.bitmap_ == b.bitmap_ && a.pixel_width_ == b.pixel_width_ &&
           a.pixel_height_ == b.pixel_height_ && a.time_stamp_ == b.time_stamp_;
  }

 private:
  std::shared_ptr<const std::vector<std::uint8_t>> bitmap_;
  std::int32_t pixel_width_;
  std::int32_t pixel_height_;
  core::WallTime time_stamp_;
};

}  // namespace lumora::looks
