// The face-mesh landmark model seam and its input: a square crop of the frame scaled to
// 192 × 192, red, green, blue in 0 … 1.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "engine/looks/camera/area_resampler.h"
#include "engine/looks/camera/camera_bitmap.h"

namespace lumora::looks {

class ILandmarkModel {
 public:
  static constexpr std::size_t kOutputFloats = 468 * 3;
  virtual ~ILandmarkModel() = default;
  // Writes 468 × (x, y, z) in input pixels into `landmarks` (at least 1,404 floats) and answers
  // the raw face-presence confidence.
  virtual float Run(const CameraBitmap& bitmap, std::int32_t crop_x, std::int32_t crop_y,
                    std::int32_t crop_size, std::span<float> landmarks) = 0;
};

class LandmarkInput {
 public:
  static constexpr int kSize = 192;
  LandmarkInput() : buffer_(static_cast<std::size_t>(kSize) * kSize * 3) {}

  void Fill(std::span<const std::uint8_t> frame, std::int32_t stride, std::int32_t x,
            std::int32_t y, std::int32_t size);
  std::span<const float> Buffer() const { return buffer_; }

 private:
  std::vector<float> buffer_;
  AreaResampler resampler_;
};

}  // namespace lumora::looks
